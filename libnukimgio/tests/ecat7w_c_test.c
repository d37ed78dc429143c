/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The ECAT 7 writing header compiles as C and its functions link from C: a file created,
   one image matrix written and read back. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "libnukimgio/ecat7.h"
#include "libnukimgio/ecat7ml.h"
#include "libnukimgio/ecat7r.h"
#include "libnukimgio/ecat7w.h"

/* Each step that goes wrong gives its own exit code, 1 to 8. Later steps run just while rc is 0,
   but the cleanup at the end is reached from all of them after the file is created. */
int main(void) {
  char name[] = "/tmp/nukecat7wcXXXXXX";
  /* sizeof name already counts the ending NUL, so one more byte makes room for the percent sign. */
  char backup[sizeof name + 1];
  Ecat7Mainheader mh;
  Ecat7Imageheader ih, back;
  Ecat7Matlist list;
  float data[6] = {0.0f, 1.5f, -3.0f, 2.25f, 7.0f, -0.5f};
  float* read = NULL;
  FILE* fp;
  int i, rc = 0;
  FILE* tmp = fdopen(mkstemp(name), "w");
  if (tmp == NULL) return 1;
  fclose(tmp);
  snprintf(backup, sizeof backup, "%s%%", name);
  memset(&mh, 0, sizeof mh);
  memcpy(mh.magic_number, "MATRIX72v", 9);
  mh.file_type = ECAT7_VOLUME16;
  mh.num_frames = 1;
  mh.num_planes = 1;
  memset(&ih, 0, sizeof ih);
  ih.data_type = ECAT7_SUN_I2;
  ih.num_dimensions = 2;
  ih.x_dimension = 3;
  ih.y_dimension = 2;
  if (ecat7WriteMainheader(NULL, &mh) != 1 || ecat7WriteImageheader(NULL, 3, &ih) != 1) rc = 2;
  fp = ecat7Create(name, &mh);
  if (fp == NULL) return 3;
  if (ecat7WriteImageMatrix(fp, ecat7_mat_numcod(1, 1, 0, 0, 0), &ih, data) != 0) rc = 4;
  ecat7InitMatlist(&list);
  if (rc == 0 && (ecat7ReadMatlist(fp, &list) != 0 || list.matrix_nr != 1)) rc = 5;
  if (rc == 0 &&
      ecat7ReadImageMatrix(fp, list.entries[0].startblk, list.entries[0].endblk, &back, &read) != 0)
    rc = 6;
  /* Pixels are stored as 16-bit integers, so rounding may move a value by up to half a scale step.
     ih started zeroed; its scale_factor is what the write call left there. */
  for (i = 0; rc == 0 && i < 6; ++i)
    if (read[i] - data[i] > 0.5f * ih.scale_factor || data[i] - read[i] > 0.5f * ih.scale_factor)
      rc = 7;
  /* Matrix number 0 must be refused. */
  if (ecat7WriteImageMatrix(fp, 0, &ih, data) != 1 ||
      strcmp(ecat7errmsg, "invalid function parameter.\n") != 0)
    rc = 8;
  /* Still NULL if the reading step was skipped, which free() accepts. */
  free(read);
  ecat7EmptyMatlist(&list);
  fclose(fp);
  remove(name);
  remove(backup);
  if (rc == 0) puts("ok");
  return rc;
}
