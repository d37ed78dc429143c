/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKMODEL_MESTIM_H
#define LIBNUKMODEL_MESTIM_H
/* Huber's M-estimate of location: an iteratively reweighted mean that starts from the median.

   Each of iterNr passes gives every value a weight: cutoff when the value lies within 0.01 %
   of the current estimate (0.9999 to 1.0001 times it, inclusive; empty for a negative
   estimate), otherwise huber(d, cutoff) / d with d the value minus the estimate, which is 1
   for |d| up to cutoff and cutoff / |d| beyond. The new estimate is the weighted mean.

   Choices made here:
   - A value exactly equal to the estimate outside the window (d = 0, which happens when the
     estimate is zero or negative) takes weight 1, the limit of huber(d, cutoff) / d, instead
     of 0 / 0.
   - The weighted mean is formed as the estimate plus the weighted mean of the residuals d,
     which is the same mean but keeps an all-equal sample exactly at its value; it is then
     limited to the sample's smallest and largest value. For a sample of finite values the
     estimate is therefore finite and within the sample's range.
   - A pass whose weights sum to no positive finite number, or whose mean is not finite, ends
     the iteration with the estimate of the pass before.
   - A cutoff that is not a positive number (zero, negative or NaN) gives no usable weights:
     the median is returned.
   - data null or n < 1 returns 0.0 without reading data. */
#include "libnukmodel/libnukmodel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* x limited to the interval -cutoff .. cutoff: -cutoff when x < -cutoff, else x when
   x < cutoff, else cutoff. */
LIBNUKMODEL_API double huber(double x, double cutoff);

/* The M-estimate of location of the n values at data after iterNr passes (no other stopping
   rule); the median itself when iterNr <= 0. The array is reordered by the median
   (see median.h). */
LIBNUKMODEL_API double mEstim(double *data, int n, int iterNr, double cutoff);

#ifdef __cplusplus
}
#endif
#endif
