#ifndef LIBNUKCURVEIO_LIBNUKCURVEIOV_H
#define LIBNUKCURVEIO_LIBNUKCURVEIOV_H
/* Information texts of libnukcurveio: readme, history and build line, plain or wrapped for Doxygen.
 */
#include <stdio.h>
#ifdef __cplusplus
extern "C" {
#endif

/* Writes the readme text to fp and flushes it; returns the result of the flush. */
int libnukcurveio_print_readme(FILE* fp);
/* Writes the history text to fp and flushes it; returns the result of the flush. */
int libnukcurveio_print_history(FILE* fp);
/* The readme text wrapped in a Doxygen comment block as the main page; returns the count of
   the closing write. */
int libnukcurveio_print_dreadme(FILE* fp);
/* The history text wrapped in a Doxygen comment block as the History page; returns the count
   of the closing write. */
int libnukcurveio_print_dhistory(FILE* fp);
/* Writes the name, version and notice line and the build date and time; returns the result of
   the second write. */
int libnukcurveio_print_build(FILE* fp);
/* The same as libnukcurveio_print_build. */
int libnukcurveio_printdate(FILE* fp);

#ifdef __cplusplus
}
#endif
#endif
