#ifndef LIBNUKIMGIO_LIBNUKIMGIO_H
#define LIBNUKIMGIO_LIBNUKIMGIO_H
/* All public headers of libnukimgio. */
#include "libnukimgio/libnukimgiov.h"
#endif
