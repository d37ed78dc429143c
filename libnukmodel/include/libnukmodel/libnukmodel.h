/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKMODEL_LIBNUKMODEL_H
#define LIBNUKMODEL_LIBNUKMODEL_H
/* All public headers of libnukmodel. */
#include "libnukmodel/libnukmodel_export.h"
#include "libnukmodel/libnukmodelv.h"
#include "libnukmodel/lms.h"
#include "libnukmodel/lts.h"
#include "libnukmodel/median.h"
#include "libnukmodel/mestim.h"
#endif
