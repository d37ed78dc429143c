/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKMODEL_LTS_H
#define LIBNUKMODEL_LTS_H
/* Least trimmed squares estimate of location and variance.

   The n values are sorted ascending in place. Of the windows of h = n - n/2 consecutive sorted
   values (n/2 rounded toward zero), the one with the least sum of squared deviations from its
   mean wins (the earliest of equal windows); its mean is the location. The variance is the
   median of the squared residuals of all n values from that mean, divided by 0.45493642311957
   (the median of the chi-square distribution with one degree of freedom).

   Choices made here:
   - The variance is computed as that median divided by the constant directly, never by scaling
     with the window's sum of squares and back, so it is 0 and not NaN when that sum is 0 (more
     than half the values equal the mean gives variance 0; n of 1 or 2 gives a window of one
     value).
   - The window sums are kept in extended precision and slid in constant time; when the window
     has left behind values much larger in magnitude than its own, its sums are recomputed
     from its values, so a far outlier does not spoil the sums of later windows.
   - The median of the squared residuals is taken without a work array (the residuals of a
     sorted sample fall and then rise), so the function needs no memory and never returns 1.
   - NaN values sort after all numbers and are never read outside the n values; results for a
     sample that holds NaN are unspecified. */
#include "libnukmodel/libnukmodel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Stores the location in *mean and the variance in *variance.
   Returns 0 done; 1 work array not obtained (kept for callers; never returned here, as no work
   array is needed); 2 no sample (data, mean or variance null, or n < 1): nothing is read from
   data, and 0.0 is stored in *mean and *variance where they are not null. */
LIBNUKMODEL_API int least_trimmed_square(double *data, int n, double *mean, double *variance);

#ifdef __cplusplus
}
#endif
#endif
