/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_LIBNUKIMGIO_H
#define LIBNUKIMGIO_LIBNUKIMGIO_H
/* All public headers of libnukimgio. */
#include "libnukimgio/analyze.h"
#include "libnukimgio/ecat63.h"
#include "libnukimgio/ecat63ml.h"
#include "libnukimgio/ecat63p.h"
#include "libnukimgio/ecat63r.h"
#include "libnukimgio/ecat63w.h"
#include "libnukimgio/ecat7.h"
#include "libnukimgio/ecat7ml.h"
#include "libnukimgio/ecat7p.h"
#include "libnukimgio/ecat7r.h"
#include "libnukimgio/ecat7w.h"
#include "libnukimgio/halflife.h"
#include "libnukimgio/img.h"
#include "libnukimgio/imgfile.h"
#include "libnukimgio/imggeom.h"
#include "libnukimgio/libnukimgio_export.h"
#include "libnukimgio/libnukimgiov.h"
#include "libnukimgio/sif.h"
#include "libnukimgio/sifio.h"
#endif
