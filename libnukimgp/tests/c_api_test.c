/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Compiled as C: the public headers must stay C. Calls one function of each module. */
#include <stdio.h>

#include "libnukimgp/imgproc.h"
#include "libnukimgp/imgtransform.h"
#include "libnukimgp/libnukimgp.h"

int main(void) {
  FILE* f = tmpfile();
  IMG img;
  float curve[2];
  int rc;
  if (f == NULL) return 1;
  rc = libnukimgp_print_build(f) > 0 ? 0 : 2;
  fclose(f);
  imgInit(&img);
  if (imgAllocate(&img, 1, 2, 3, 2) != 0) return 3;
  img.m[0][1][2][1] = 12.0f;
  if (imgArithmConst(&img, 2.0f, '+', 0.0f) != 0) rc = 4;
  if (imgMeanCurve(&img, curve) != 0 || curve[0] != 2.0f || curve[1] != 4.0f) rc = 5;
  imgMirrorX(&img);
  if (img.m[0][1][0][1] != 14.0f) rc = 6;
  if (imgScannerGeometry(&img, 7) != 2 || img.scanner != 7) rc = 7;
  imgEmpty(&img);
  return rc;
}
