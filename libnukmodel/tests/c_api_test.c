/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Compiled as C: the public headers must stay C. Calls one function of each module. */
#include <stdio.h>

#include "libnukmodel/libnukmodel.h"
#include "libnukmodel/lms.h"
#include "libnukmodel/lts.h"
#include "libnukmodel/median.h"
#include "libnukmodel/mestim.h"

int main(void) {
  FILE* f = tmpfile();
  double a[3] = {3.0, 1.0, 2.0};
  double mean = 0.0, variance = 0.0;
  int rc;
  if (f == NULL) return 1;
  rc = libnukmodel_print_build(f) > 0 ? 0 : 2;
  fclose(f);
  if (dmedian(a, 3) != 2.0 || dSelectKth(a, 3, 0) != 1.0) rc = 3;
  if (huber(-3.0, 1.0) != -1.0 || mEstim(a, 3, 0, 0.5) != 2.0) rc = 4;
  if (least_median_of_squares(a, 3) != 1.5) rc = 5;
  if (least_trimmed_square(a, 3, &mean, &variance) != 0 || mean != 1.5) rc = 6;
  return rc;
}
