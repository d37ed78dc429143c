/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* A lab's C program: links every library of the installed package. */
#include <libnukcurveio/libnukcurveio.h>
#include <libnukimgio/libnukimgio.h>
#include <libnukimgp/libnukimgp.h>
#include <libnukmisc/libnukmisc.h>
#include <libnukmodel/libnukmodel.h>
#include <stdio.h>
#include <string.h>

/* Calls into all five libraries to show that they link from C and work; each check has its own
   exit code, 1 to 8, so the status alone tells which one failed. */
int main(void) {
  char text[] = "3,75";
  unsigned char b[2] = {1, 2};
  /* The comma is replaced in place, so text must be a writable array. */
  if (atof_dpi(text) != 3.75 || strcmp(text, "3.75") != 0) return 1;
  if (temp_roundf(-2.5f) != -3) return 2;
  swabip(b, 2);
  if (b[0] != 2 || b[1] != 1) return 3;
  if (libnukmisc_print_build(stdout) <= 0) return 4;
  if (libnukimgio_print_build(stdout) <= 0) return 5;
  if (libnukimgp_print_build(stdout) <= 0) return 6;
  if (libnukmodel_print_build(stdout) <= 0) return 7;
  if (libnukcurveio_print_build(stdout) <= 0) return 8;
  printf("\nconsumer: ok\n");
  return 0;
}
