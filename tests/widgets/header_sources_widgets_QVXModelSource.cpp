// sources/widgets/QVXModelSource.h includes everything it needs: it is the only include here.
#include "sources/widgets/QVXModelSource.h"
