/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Compiled as C: the public headers must stay C. Calls one function of each module. */
#include <stdio.h>

#include "libnukimgio/libnukimgio.h"

/* Runs the checks in order and returns a nonzero code at the first one that fails, so exit code 0
   means that they all held and that the build print returned a positive count. IMG, SIF and matrix
   list values each go through init, use and empty. */
int main(void) {
  FILE* f = tmpfile();
  int rc;
  IMG img;
  imgInit(&img);
  /* With sizes 1, 2, 2, 1 the pixels lie in one run, so m[0][1][1] points 1*2 + 1 = 3 floats past
     the start. */
  if (imgAllocate(&img, 1, 2, 2, 1) != 0 || img.m[0][1][1] != img.pixel + 3) return 3;
  img.isotopeHalflife = 1223.4f;
  img.frameEnd[0] = 60.0f;
  if (imgDecayCorrect(&img, 1) != 0 || imgIsotopeName(&img)[0] != 'C') return 4;
  if (imgUnitName(3)[0] != 'k') return 5;
  imgEmpty(&img);
  if (imgRead(NULL, &img) != IMGFILE_FAULT || imgWrite("x.v", &img) != IMGFILE_FAULT) return 9;
  if (img.status != IMG_STATUS_INITIALIZED) return 10;
  if (imgReadAnalyze(NULL, &img) != IMGFILE_FAULT || anaIsAnalyze(NULL) != 0) return 11;
  if (imgIsotopeHalflife("18F") < 6587.9 || imgIsotopeHalflife("18F") > 6588.1) return 12;
  {
    SIF sif;
    sifInit(&sif);
    if (sifSetmem(&sif, 2) != 0 || sif.frameCount != 2) return 6;
    if (sifRead(NULL, &sif) != 1) return 7;
    if (sifWrite(&sif, NULL) != 2) return 8;
    sifEmpty(&sif);
    sifPrint(&sif);
  }
  {
    Ecat7Matlist list;
    ecat7InitMatlist(&list);
    ecat7EmptyMatlist(&list);
    if (ecat7pxlbytes(ECAT7_SUN_I2) != 2 || ecat7ReadMainheader(NULL, NULL) != 1) return 9;
    /* Frame 1 sits in the low bits and plane 2 starts at bit 16: 2 * 65536 + 1 = 0x00020001. */
    if (ecat7_mat_numcod(1, 2, 0, 0, 0) != 0x00020001 || ecat7datatype(5)[0] != 'I') return 9;
    if (ecat7WriteMainheader(NULL, NULL) != 1 || ecat7Matenter(NULL, 1, 1) != 0) return 10;
  }
  if (f == NULL) return 1;
  rc = libnukimgio_print_build(f) > 0 ? 0 : 2;
  fclose(f);
  return rc;
}
