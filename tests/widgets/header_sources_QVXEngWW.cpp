// sources/QVXEngWW.h includes everything it needs: it is the only include here.
#include "sources/QVXEngWW.h"
