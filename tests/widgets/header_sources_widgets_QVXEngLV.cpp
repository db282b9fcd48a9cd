// sources/widgets/QVXEngLV.h includes everything it needs: it is the only include here.
#include "sources/widgets/QVXEngLV.h"
