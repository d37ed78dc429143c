/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKCURVEIO_LIBNUKCURVEIO_H
#define LIBNUKCURVEIO_LIBNUKCURVEIO_H
/* All public headers of libnukcurveio. */
#include "libnukcurveio/dft.h"
#include "libnukcurveio/idwc.h"
#include "libnukcurveio/libnukcurveio_export.h"
#include "libnukcurveio/libnukcurveiov.h"
#include "libnukcurveio/ncifile.h"
#endif
