#ifndef LIBNUKMODEL_LIBNUKMODEL_H
#define LIBNUKMODEL_LIBNUKMODEL_H
/* All public headers of libnukmodel. */
#include "libnukmodel/libnukmodelv.h"
#include "libnukmodel/lms.h"
#include "libnukmodel/lts.h"
#include "libnukmodel/median.h"
#include "libnukmodel/mestim.h"
#endif
