/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The IFT headers compile as C and their functions link from C. */
#include <stdio.h>

#include "libnukmisc/ift.h"
#include "libnukmisc/iftfile.h"
#include "libnukmisc/iftsrch.h"

int main(void) {
  IFT ift;
  char key[] = "KEY";
  int rc = 0;
  iftInit(&ift);
  if (iftPut(&ift, "key", "value", NULL) != 0) rc = 1;
  if (iftGet(&ift, key) != 0 || key[0] != 'k') rc = 2;
  if (iftWriteItem(&ift, 0, NULL) != 2) rc = 3;
  if (iftFindNthValue(&ift, "al", 1) != 0) rc = 4;
  iftEmpty(&ift);
  if (ift.item_nr != 0) rc = 5;
  if (rc != 0) printf("failed: %d\n", rc);
  return rc;
}
