/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKMISC_LIBNUKMISCV_H
#define LIBNUKMISC_LIBNUKMISCV_H
/* Information texts of libnukmisc: readme, history and build line, plain or wrapped for Doxygen. */
#include <stdio.h>

#include "libnukmisc/libnukmisc_export.h"

/* The version of libnukmisc, defined here only: the information texts print it, and the build
   takes it from here for the pkg-config file, the CMake package and the shared library's
   version (its SOVERSION is the major number). */
#define LIBNUKMISC_VERSION_MAJOR 1
#define LIBNUKMISC_VERSION_MINOR 1
#define LIBNUKMISC_VERSION_PATCH 2
/* One number that compares in order: major * 10000 + minor * 100 + patch. */
#define LIBNUKMISC_VERSION \
  (LIBNUKMISC_VERSION_MAJOR * 10000 + LIBNUKMISC_VERSION_MINOR * 100 + LIBNUKMISC_VERSION_PATCH)
#define LIBNUKMISC_VERSION_TEXT_(x) #x
#define LIBNUKMISC_VERSION_TEXT(x) LIBNUKMISC_VERSION_TEXT_(x)
/* "major.minor.patch" */
#define LIBNUKMISC_VERSION_STRING                                                    \
  LIBNUKMISC_VERSION_TEXT(LIBNUKMISC_VERSION_MAJOR)                                  \
  "." LIBNUKMISC_VERSION_TEXT(LIBNUKMISC_VERSION_MINOR) "." LIBNUKMISC_VERSION_TEXT( \
      LIBNUKMISC_VERSION_PATCH)
#ifdef __cplusplus
extern "C" {
#endif

/* Writes the readme text to fp and flushes it; returns the result of the flush. */
LIBNUKMISC_API int libnukmisc_print_readme(FILE *fp);
/* Writes the history text to fp and flushes it; returns the result of the flush. */
LIBNUKMISC_API int libnukmisc_print_history(FILE *fp);
/* The readme text wrapped in a Doxygen comment block as the main page; returns the count of
   the closing write. */
LIBNUKMISC_API int libnukmisc_print_dreadme(FILE *fp);
/* The history text wrapped in a Doxygen comment block as the History page; returns the count
   of the closing write. */
LIBNUKMISC_API int libnukmisc_print_dhistory(FILE *fp);
/* Writes the name, version and notice line and the build date and time; returns the result of
   the second write. */
LIBNUKMISC_API int libnukmisc_print_build(FILE *fp);
/* The same as libnukmisc_print_build. */
LIBNUKMISC_API int libnukmisc_printdate(FILE *fp);

#ifdef __cplusplus
}
#endif
#endif
