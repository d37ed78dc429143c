#ifndef LIBNUKIMGP_LIBNUKIMGP_H
#define LIBNUKIMGP_LIBNUKIMGP_H
/* All public headers of libnukimgp. */
#include "libnukimgp/libnukimgpv.h"
#include "libnukimgp/imgproc.h"
#include "libnukimgp/imgtransform.h"
#endif
