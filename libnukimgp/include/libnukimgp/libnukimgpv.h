/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGP_LIBNUKIMGPV_H
#define LIBNUKIMGP_LIBNUKIMGPV_H
/* Information texts of libnukimgp: readme, history and build line, plain or wrapped for Doxygen. */
#include <stdio.h>

#include "libnukimgp/libnukimgp_export.h"

/* The version of libnukimgp, defined here only: the information texts print it, and the build
   takes it from here for the pkg-config file, the CMake package and the shared library's
   version (its SOVERSION is the major number). */
#define LIBNUKIMGP_VERSION_MAJOR 1
#define LIBNUKIMGP_VERSION_MINOR 2
#define LIBNUKIMGP_VERSION_PATCH 0
/* One number that compares in order: major * 10000 + minor * 100 + patch. */
#define LIBNUKIMGP_VERSION \
  (LIBNUKIMGP_VERSION_MAJOR * 10000 + LIBNUKIMGP_VERSION_MINOR * 100 + LIBNUKIMGP_VERSION_PATCH)
#define LIBNUKIMGP_VERSION_TEXT_(x) #x
#define LIBNUKIMGP_VERSION_TEXT(x) LIBNUKIMGP_VERSION_TEXT_(x)
/* "major.minor.patch" */
#define LIBNUKIMGP_VERSION_STRING                                                    \
  LIBNUKIMGP_VERSION_TEXT(LIBNUKIMGP_VERSION_MAJOR)                                  \
  "." LIBNUKIMGP_VERSION_TEXT(LIBNUKIMGP_VERSION_MINOR) "." LIBNUKIMGP_VERSION_TEXT( \
      LIBNUKIMGP_VERSION_PATCH)
#ifdef __cplusplus
extern "C" {
#endif

/* Writes the readme text to fp and flushes it; returns the result of the flush. */
LIBNUKIMGP_API int libnukimgp_print_readme(FILE *fp);
/* Writes the history text to fp and flushes it; returns the result of the flush. */
LIBNUKIMGP_API int libnukimgp_print_history(FILE *fp);
/* The readme text wrapped in a Doxygen comment block as the main page; returns the count of
   the closing write. */
LIBNUKIMGP_API int libnukimgp_print_dreadme(FILE *fp);
/* The history text wrapped in a Doxygen comment block as the History page; returns the count
   of the closing write. */
LIBNUKIMGP_API int libnukimgp_print_dhistory(FILE *fp);
/* Writes the name, version and notice line and the build date and time; returns the result of
   the second write. */
LIBNUKIMGP_API int libnukimgp_print_build(FILE *fp);

#ifdef __cplusplus
}
#endif
#endif
