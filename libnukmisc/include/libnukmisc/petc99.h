/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKMISC_PETC99_H
#define LIBNUKMISC_PETC99_H
/* Replacements for standard numeric functions. */
#include "libnukmisc/libnukmisc_export.h"
#ifdef __cplusplus
extern "C" {
#endif

/* x rounded to the nearest integer, halves away from zero (2.5 gives 3, -2.5 gives -3).
   The sum is formed in double precision, so the largest float below 0.5 gives 0.
   Values outside the int range and NaN give INT_MIN or INT_MAX (NaN gives 0). */
LIBNUKMISC_API int temp_roundf(float x);

#ifdef __cplusplus
}
#endif
#endif
