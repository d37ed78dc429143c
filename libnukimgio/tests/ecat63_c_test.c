/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The ECAT 6.3 reading headers compile as C and their functions link from C. */
#include <stdio.h>
#include <string.h>

#include "libnukimgio/ecat63.h"
#include "libnukimgio/ecat63ml.h"
#include "libnukimgio/ecat63r.h"
#include "libnukmisc/swap.h"

int main(void) {
  const unsigned char one_vax[4] = {0x80, 0x40, 0x00, 0x00};
  Ecat63Matlist list;
  Ecat63Matval val;
  ecat63InitMatlist(&list);
  mat_numdoc(mat_numcod(1, 2, 0, 0, 0), &val);
  ecat63EmptyMatlist(&list);
  if (ecat63rFloat(one_vax, 1, little_endian()) != 1.0f) return 1;
  if (ecat63pxlbytes(ECAT63_VAX_I2) != 2 || val.plane != 2 || val.frame != 1) return 1;
  if (ecat63ReadMainheader(NULL, NULL) != 1 || ECAT63_TEST != 0) return 1;
  if (sizeof ecat63errmsg != 128) return 1;
  puts("ok");
  return 0;
}
