/* Compiled as C: the public headers must stay C. Calls one function of each module. */
#include <stdio.h>
#include <string.h>

#include "libnukmisc/libnukmisc.h"

int main(void) {
  char text[] = "0,5";
  unsigned char b[4] = {0, 1, 2, 3};
  FILE *f = tmpfile();
  if (f == NULL) return 1;
  if (libnukmisc_print_build(f) <= 0) return 2;
  fclose(f);
  if (atof_dpi(text) != 0.5) return 3;
  if (temp_roundf(2.5f) != 3) return 4;
  swawbip(b, 4);
  if (b[0] != 3 || b[3] != 0) return 5;
  (void)little_endian();
  return 0;
}
