/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKMODEL_LIBNUKMODELV_H
#define LIBNUKMODEL_LIBNUKMODELV_H
/* Information texts of libnukmodel: readme, history and build line, plain or wrapped for
   Doxygen; the library's version. */
#include <stdio.h>

#include "libnukmodel/libnukmodel_export.h"

/* The version of libnukmodel, defined here only: the information texts print it, and the build
   takes it from here for the pkg-config file, the CMake package and the shared library's
   version (its SOVERSION is the major number). */
#define LIBNUKMODEL_VERSION_MAJOR 1
#define LIBNUKMODEL_VERSION_MINOR 2
#define LIBNUKMODEL_VERSION_PATCH 1
/* One number that compares in order: major * 10000 + minor * 100 + patch. */
#define LIBNUKMODEL_VERSION \
  (LIBNUKMODEL_VERSION_MAJOR * 10000 + LIBNUKMODEL_VERSION_MINOR * 100 + LIBNUKMODEL_VERSION_PATCH)
#define LIBNUKMODEL_VERSION_TEXT_(x) #x
#define LIBNUKMODEL_VERSION_TEXT(x) LIBNUKMODEL_VERSION_TEXT_(x)
/* "major.minor.patch" */
#define LIBNUKMODEL_VERSION_STRING                                                      \
  LIBNUKMODEL_VERSION_TEXT(LIBNUKMODEL_VERSION_MAJOR)                                   \
  "." LIBNUKMODEL_VERSION_TEXT(LIBNUKMODEL_VERSION_MINOR) "." LIBNUKMODEL_VERSION_TEXT( \
      LIBNUKMODEL_VERSION_PATCH)
#ifdef __cplusplus
extern "C" {
#endif

/* Writes the readme text to fp and flushes it; returns the result of the flush. */
LIBNUKMODEL_API int libnukmodel_print_readme(FILE *fp);
/* Writes the history text to fp and flushes it; returns the result of the flush. */
LIBNUKMODEL_API int libnukmodel_print_history(FILE *fp);
/* The readme text wrapped in a Doxygen comment block as the main page; returns the count of
   the closing write. */
LIBNUKMODEL_API int libnukmodel_print_dreadme(FILE *fp);
/* The history text wrapped in a Doxygen comment block as the History page; returns the count
   of the closing write. */
LIBNUKMODEL_API int libnukmodel_print_dhistory(FILE *fp);
/* Writes the name, version and notice line and the build date and time; returns the result of
   the second write. */
LIBNUKMODEL_API int libnukmodel_print_build(FILE *fp);
/* The same as libnukmodel_print_build. */
LIBNUKMODEL_API int libnukmodel_printdate(FILE *fp);

#ifdef __cplusplus
}
#endif
#endif
