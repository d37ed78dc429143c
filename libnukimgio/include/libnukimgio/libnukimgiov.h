/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_LIBNUKIMGIOV_H
#define LIBNUKIMGIO_LIBNUKIMGIOV_H
/* Information texts of libnukimgio: readme, history and build line, plain or wrapped for
   Doxygen; the library's version. */
#include <stdio.h>

#include "libnukimgio/libnukimgio_export.h"

/* The version of libnukimgio, defined here only: the information texts print it, and the build
   takes it from here for the pkg-config file, the CMake package and the shared library's
   version (its SOVERSION is the major number). */
#define LIBNUKIMGIO_VERSION_MAJOR 1
#define LIBNUKIMGIO_VERSION_MINOR 2
#define LIBNUKIMGIO_VERSION_PATCH 0
/* One number that compares in order: major * 10000 + minor * 100 + patch. */
#define LIBNUKIMGIO_VERSION \
  (LIBNUKIMGIO_VERSION_MAJOR * 10000 + LIBNUKIMGIO_VERSION_MINOR * 100 + LIBNUKIMGIO_VERSION_PATCH)
#define LIBNUKIMGIO_VERSION_TEXT_(x) #x
#define LIBNUKIMGIO_VERSION_TEXT(x) LIBNUKIMGIO_VERSION_TEXT_(x)
/* "major.minor.patch" */
#define LIBNUKIMGIO_VERSION_STRING                                                      \
  LIBNUKIMGIO_VERSION_TEXT(LIBNUKIMGIO_VERSION_MAJOR)                                   \
  "." LIBNUKIMGIO_VERSION_TEXT(LIBNUKIMGIO_VERSION_MINOR) "." LIBNUKIMGIO_VERSION_TEXT( \
      LIBNUKIMGIO_VERSION_PATCH)
#ifdef __cplusplus
extern "C" {
#endif

/* Writes the readme text to fp and flushes it; returns the result of the flush. */
LIBNUKIMGIO_API int libnukimgio_print_readme(FILE *fp);
/* Writes the history text to fp and flushes it; returns the result of the flush. */
LIBNUKIMGIO_API int libnukimgio_print_history(FILE *fp);
/* The readme text wrapped in a Doxygen comment block as the main page; returns the count of
   the closing write. */
LIBNUKIMGIO_API int libnukimgio_print_dreadme(FILE *fp);
/* The history text wrapped in a Doxygen comment block as the History page; returns the count
   of the closing write. */
LIBNUKIMGIO_API int libnukimgio_print_dhistory(FILE *fp);
/* Writes the name, version and notice line and the build date and time; returns the result of
   the second write. */
LIBNUKIMGIO_API int libnukimgio_print_build(FILE *fp);
/* The same as libnukimgio_print_build. */
LIBNUKIMGIO_API int libnukimgio_printdate(FILE *fp);

#ifdef __cplusplus
}
#endif
#endif
