#ifndef LIBNUKMODEL_LIBNUKMODEL_H
#define LIBNUKMODEL_LIBNUKMODEL_H
/* All public headers of libnukmodel. */
#include "libnukmodel/libnukmodelv.h"
#endif
