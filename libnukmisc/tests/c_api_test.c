/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Compiled as C: the public headers must stay C. Calls one function of each module. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "libnukmisc/libnukmisc.h"

/* Calls the library from C and gives each check its own non-zero exit code, so that the exit
   status alone tells which step failed. The checks run in order and the first failure ends the
   program. */
int main(void) {
  /* A writable array, because atof_dpi replaces the comma in the text itself. */
  char text[] = "0,5";
  char list_text[] = "1-3, 5";
  char studynr[256];
  char scrambled[16], plain[16];
  unsigned char b[4] = {0, 1, 2, 3};
  IntList list = {0, NULL};
  IFT ift;
  FILE* f = tmpfile();
  if (f == NULL) return 1;
  if (libnukmisc_print_build(f) <= 0) return 2;
  fclose(f);
  if (atof_dpi(text) != 0.5) return 3;
  if (temp_roundf(2.5f) != 3) return 4;
  swawbip(b, 4);
  if (b[0] != 3 || b[3] != 0) return 5;
  (void)little_endian();
  /* The range 1-3 gives 1, 2, 3 and the single 5 follows, hence four values with 5 at index 3. */
  if (intExpand(list_text, &list) != 0 || list.count != 4 || list.values[3] != 5) return 6;
  free(list.values);
  if (studynr_from_fname("/data/ab1234dy1.img", studynr) != 0 || strcmp(studynr, "ab1234dy1") != 0)
    return 7;
  if (!fnmatch("a*.img", "ab.img") || !fncasematch("A*", "abc")) return 8;
  if (id_crypt("abc", "key", scrambled, 0) != 0 || id_crypt(scrambled, "key", plain, 1) != 0 ||
      strcmp(plain, "abc") != 0)
    return 9;
  iftInit(&ift);
  if (iftPut(&ift, "k", "v", NULL) != 0 || iftGet(&ift, "k") != 0) return 10;
  iftEmpty(&ift);
  return 0;
}
