/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* A C program that uses the modules' headers alone: fnmatch(pattern, name) is the library's
   matcher, and the headers are plain C. */
#include <stdio.h>
#include <stdlib.h>

#include "libnukmisc/idcrypt.h"
#include "libnukmisc/intex.h"
#include "libnukmisc/studynr.h"

int main(void) {
  int failed = 0;
  char text[] = "1-3,7";
  char out[6];
  IntList list = {0, NULL};
  if (fnmatch("*.img", "a.b.img") != 1) failed++;
  if (fnmatch("a*c", "abcd") != 0) failed++;
  if (intExpand(text, &list) != 0 || list.count != 4 || list.values[3] != 7) failed++;
  free(list.values);
  if (id_crypt("A", "B", out, 0) != 0 || out[0] != 'c' || out[1] != '\0') failed++;
  if (rnameMatch("put dx pl01", 3, "03") != 1) failed++;
  printf("%d passed, %d failed\n", 5 - failed, failed);
  return failed != 0;
}
