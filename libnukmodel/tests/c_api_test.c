/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Compiled as C: the public headers must stay C. Calls one function of each module. */
#include <stdio.h>

#include "libnukmodel/libnukmodel.h"

int main(void) {
  FILE *f = tmpfile();
  int rc;
  if (f == NULL) return 1;
  rc = libnukmodel_print_build(f) > 0 ? 0 : 2;
  fclose(f);
  return rc;
}
