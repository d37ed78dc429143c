/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The ECAT 7 reading headers compile as C and their functions link from C. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "libnukimgio/ecat7.h"
#include "libnukimgio/ecat7ml.h"
#include "libnukimgio/ecat7p.h"
#include "libnukimgio/ecat7r.h"
#include "libnukmisc/swap.h"

/* Runs a few reading calls from plain C against an empty temporary file and returns 1 at the first
   result that differs, so the exit status is the verdict. */
int main(void) {
  /* Little-endian word 0x4080 comes first: exponent field 129, excess 128, fraction 0.5, hence
     1.0. */
  const unsigned char one_vax[4] = {0x80, 0x40, 0x00, 0x00};
  Ecat7Matlist list;
  Ecat7Matval val;
  Ecat7Imageheader ih;
  float* data = NULL;
  FILE* f = tmpfile();
  if (f == NULL) return 1;
  ecat7InitMatlist(&list);
  /* Plane 600 and data 5 overflow their low fields (8 and 2 bits), so the split high bits are
     tested too. */
  ecat7_mat_numdoc(ecat7_mat_numcod(3, 600, 2, 5, 1), &val);
  if (val.frame != 3 || val.plane != 600 || val.gate != 2 || val.data != 5 || val.bed != 1)
    return 1;
  if (ecat7rFloat(one_vax, 1, little_endian()) != 1.0f) return 1;
  if (ecat7ReadMatlist(f, &list) != 3 || list.matrix_nr != 0) return 1;
  if (ecat7ReadImageMatrix(f, 3, 4, &ih, &data) != 5 || data != NULL) return 1;
  if (strcmp(ecat7errmsg, "cannot read subheader (3).\n") != 0 || ECAT7_TEST != 0) return 1;
  if (sizeof ecat7errmsg != 128) return 1;
  ecat7EmptyMatlist(&list);
  fclose(f);
  puts("ok");
  return 0;
}
