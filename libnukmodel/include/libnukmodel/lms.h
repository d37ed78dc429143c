/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKMODEL_LMS_H
#define LIBNUKMODEL_LMS_H
/* Least median of squares estimate of location: the midpoint of the shortest half.

   The n values are sorted ascending in place. With h = n/2 (rounded toward zero), the spans
   data[i + h] - data[i] for i = 0 .. n - h - 1 are compared; the smallest wins, the first
   (lowest i) among equal spans. The result is the midpoint of the winning span (each end
   halved first when their sum would overflow, so the result for finite values is finite).

   Choices made here:
   - The shortest span is found in one pass without a work array, so the function needs no
     memory and has no failure to report.
   - data null or n < 1 returns 0.0 without reading data.
   - NaN values sort after all numbers and are never read outside the n values; results for a
     sample that holds NaN are unspecified. */
#include "libnukmodel/libnukmodel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The least median of squares estimate of location of the n values at data (see above): the
   value itself for n = 1, the mean of both for n = 2; 0.0 for no sample. */
LIBNUKMODEL_API double least_median_of_squares(double *data, int n);

#ifdef __cplusplus
}
#endif
#endif
