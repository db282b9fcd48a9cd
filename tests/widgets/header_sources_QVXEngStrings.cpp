// sources/QVXEngStrings.h includes everything it needs: it is the only include here.
#include "sources/QVXEngStrings.h"
