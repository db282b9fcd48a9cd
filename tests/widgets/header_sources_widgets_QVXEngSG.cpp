// sources/widgets/QVXEngSG.h includes everything it needs: it is the only include here.
#include "sources/widgets/QVXEngSG.h"
