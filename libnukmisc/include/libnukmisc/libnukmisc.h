/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKMISC_LIBNUKMISC_H
#define LIBNUKMISC_LIBNUKMISC_H
/* All public headers of libnukmisc. */
#include "libnukmisc/decpoint.h"
#include "libnukmisc/idcrypt.h"
#include "libnukmisc/ift.h"
#include "libnukmisc/iftfile.h"
#include "libnukmisc/iftsrch.h"
#include "libnukmisc/intex.h"
#include "libnukmisc/libnukmisc_export.h"
#include "libnukmisc/libnukmiscv.h"
#include "libnukmisc/petc99.h"
#include "libnukmisc/studynr.h"
#include "libnukmisc/swap.h"
#endif
