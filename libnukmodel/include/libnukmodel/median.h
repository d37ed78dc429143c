/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKMODEL_MEDIAN_H
#define LIBNUKMODEL_MEDIAN_H
/* Median of a sample of doubles by selection (expected linear time), not by sorting.

   Both functions reorder the caller's array in place: afterwards no value before the selected
   position is larger than the selected value and none after it is smaller. Callers that need
   the order kept pass a copy.

   Choices made here:
   - An invalid call (data null, n < 1, or k outside 0 .. n - 1) returns 0.0 and neither reads
     nor writes the array.
   - NaN values never make the functions read or write outside the n values, but the result of
     a sample that holds NaN is unspecified (it may be NaN).
   - The median of an even sample is the mean of its two middle values; when their sum would
     overflow, each is halved first, so the median of finite values is always finite. */
#include "libnukmodel/libnukmodel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The k-th smallest (k from 0) of the n values at data, by Wirth's selection with Hoare
   partitioning; the array is partitioned around it. 0.0 for an invalid call (see above). */
LIBNUKMODEL_API double dSelectKth(double *data, int n, int k);

/* The median of the n values at data: the middle value for odd n, the mean of the two middle
   values for even n. 0.0 when n <= 0 or data is null. The array is partitioned around the
   middle position(s). */
LIBNUKMODEL_API double dmedian(double *data, int n);

#ifdef __cplusplus
}
#endif
#endif
