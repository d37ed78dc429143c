/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKCURVEIO_LIBNUKCURVEIOV_H
#define LIBNUKCURVEIO_LIBNUKCURVEIOV_H
/* Information texts of libnukcurveio: readme, history and build line, plain or wrapped for
   Doxygen; the library's version. */
#include <stdio.h>

#include "libnukcurveio/libnukcurveio_export.h"

/* The version of libnukcurveio, defined here only: the information texts print it, and the build
   takes it from here for the pkg-config file, the CMake package and the shared library's
   version (its SOVERSION is the major number). */
#define LIBNUKCURVEIO_VERSION_MAJOR 1
#define LIBNUKCURVEIO_VERSION_MINOR 2
#define LIBNUKCURVEIO_VERSION_PATCH 6
/* One number that compares in order: major * 10000 + minor * 100 + patch. */
#define LIBNUKCURVEIO_VERSION                                                \
  (LIBNUKCURVEIO_VERSION_MAJOR * 10000 + LIBNUKCURVEIO_VERSION_MINOR * 100 + \
   LIBNUKCURVEIO_VERSION_PATCH)
#define LIBNUKCURVEIO_VERSION_TEXT_(x) #x
#define LIBNUKCURVEIO_VERSION_TEXT(x) LIBNUKCURVEIO_VERSION_TEXT_(x)
/* "major.minor.patch" */
#define LIBNUKCURVEIO_VERSION_STRING                                                          \
  LIBNUKCURVEIO_VERSION_TEXT(LIBNUKCURVEIO_VERSION_MAJOR)                                     \
  "." LIBNUKCURVEIO_VERSION_TEXT(LIBNUKCURVEIO_VERSION_MINOR) "." LIBNUKCURVEIO_VERSION_TEXT( \
      LIBNUKCURVEIO_VERSION_PATCH)
#ifdef __cplusplus
extern "C" {
#endif

/* Writes the readme text to fp and flushes it; returns the result of the flush. */
LIBNUKCURVEIO_API int libnukcurveio_print_readme(FILE *fp);
/* Writes the history text to fp and flushes it; returns the result of the flush. */
LIBNUKCURVEIO_API int libnukcurveio_print_history(FILE *fp);
/* The readme text wrapped in a Doxygen comment block as the main page; returns the count of
   the closing write. */
LIBNUKCURVEIO_API int libnukcurveio_print_dreadme(FILE *fp);
/* The history text wrapped in a Doxygen comment block as the History page; returns the count
   of the closing write. */
LIBNUKCURVEIO_API int libnukcurveio_print_dhistory(FILE *fp);
/* Writes the name, version and notice line and the build date and time; returns the result of
   the second write. */
LIBNUKCURVEIO_API int libnukcurveio_print_build(FILE *fp);
/* The same as libnukcurveio_print_build. */
LIBNUKCURVEIO_API int libnukcurveio_printdate(FILE *fp);

#ifdef __cplusplus
}
#endif
#endif
