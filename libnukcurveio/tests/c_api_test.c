/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Compiled as C: the public headers must stay C. Calls one function of each module. */
#include <stdio.h>
#include <string.h>

#include "libnukcurveio/libnukcurveio.h"

int main(void) {
  FILE* f = tmpfile();
  DFT dft;
  char text[8];
  int rc;
  if (f == NULL) return 1;
  rc = libnukcurveio_print_build(f) > 0 ? 0 : 2;
  fclose(f);
  dftInit(&dft);
  if (dftSetmem(&dft, 2, 1) != 0) return 3;
  dftEmpty(&dft);
  if (idwcRead(NULL, &dft) != 1 || strcmp(dfterrmsg, "program error") != 0) return 4;
  if (roikbqRead(NULL, &dft) != 1 || strcmp(dfterrmsg, "program fault") != 0) return 5;
  strcpy(text, "  x ");
  roikbq_strip_spaces(text);
  if (strcmp(text, "x") != 0) return 6;
  return rc;
}
