/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The ECAT 6.3 writing header compiles as C and its functions link from C. */
#include <stdio.h>
#include <string.h>

#include "libnukimgio/ecat63.h"
#include "libnukimgio/ecat63w.h"
#include "libnukmisc/swap.h"

int main(void) {
  const unsigned char one_vax[4] = {0x80, 0x40, 0x00, 0x00};
  const float one = 1.0f;
  const float values[3] = {0.0f, 2.0f, 100.0f};
  unsigned char out[4];
  Ecat63Mainheader h;
  memset(&h, 0, sizeof h);
  ecat63wFloat(&one, out, 1, little_endian());
  if (memcmp(out, one_vax, 4) != 0) return 1;
  if (ecat63_is_scaling_needed(100.0f, values, 3) != 0) return 1;
  if (ecat63Create(NULL, &h) != NULL || ecat63WriteMainheader(NULL, &h) != 1) return 1;
  puts("ok");
  return 0;
}
