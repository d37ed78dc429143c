/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGP_LIBNUKIMGP_H
#define LIBNUKIMGP_LIBNUKIMGP_H
/* All public headers of libnukimgp. */
#include "libnukimgp/imgproc.h"
#include "libnukimgp/imgtransform.h"
#include "libnukimgp/libnukimgp_export.h"
#include "libnukimgp/libnukimgpv.h"
#endif
