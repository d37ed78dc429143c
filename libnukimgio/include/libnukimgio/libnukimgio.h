#ifndef LIBNUKIMGIO_LIBNUKIMGIO_H
#define LIBNUKIMGIO_LIBNUKIMGIO_H
/* All public headers of libnukimgio. */
#include "libnukimgio/libnukimgiov.h"
#include "libnukimgio/ecat63.h"
#include "libnukimgio/ecat63ml.h"
#include "libnukimgio/ecat63r.h"
#include "libnukimgio/ecat63p.h"
#include "libnukimgio/ecat63w.h"
#include "libnukimgio/ecat7.h"
#include "libnukimgio/ecat7ml.h"
#include "libnukimgio/ecat7r.h"
#include "libnukimgio/ecat7p.h"
#endif
