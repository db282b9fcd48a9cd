// sources/widgets/QVXEngDBGrid.h includes everything it needs: it is the only include here.
#include "sources/widgets/QVXEngDBGrid.h"
