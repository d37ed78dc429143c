/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* A C program that includes the C library's <fnmatch.h> before ours, calls both matchers and
   links the library: the three-argument calls must reach the C library (0 means a match
   there), the library's matcher answers under studynr_fnmatch. */
#include <fnmatch.h>
#include <stdio.h>

#include "libnukmisc/libnukmisc.h"

int main(void) {
  int failed = 0;
  char nr[11];
  if (fnmatch("a*", "abc", 0) != 0) failed++;
  if (fnmatch("x*", "abc", 0) != FNM_NOMATCH) failed++;
  if (fnmatch("a[bc]c", "abc", 0) != 0) failed++;
  if (studynr_fnmatch("a*", "abc") != 1) failed++;
  if (studynr_fnmatch("x*", "abc") != 0) failed++;
  if (fncasematch("A*", "abc") != 1) failed++;
  if (studynr_from_fname("ab1234dy1.img", nr) != 0) failed++;
  printf("%d passed, %d failed\n", 7 - failed, failed);
  return failed != 0;
}
