#ifndef LIBNUKCURVEIO_LIBNUKCURVEIO_H
#define LIBNUKCURVEIO_LIBNUKCURVEIO_H
/* All public headers of libnukcurveio. */
#include "libnukcurveio/libnukcurveiov.h"
#endif
