/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The layout of the public records of libnukmisc on LP64 hosts (x86_64, s390x): size
   and offset of every field. A record that changes fails this test at compile time;
   after a deliberate change run scripts/abi-layout.py and commit the new table. */
#include <stddef.h>

#include "libnukmisc/libnukmisc.h"

#if defined(__LP64__)
#define SIZE(type, n) _Static_assert(sizeof(type) == (n), "sizeof " #type);
#define FIELD(type, field, n) \
  _Static_assert(offsetof(type, field) == (n), "offsetof " #type " " #field);

/* libnukmisc/ift.h */
SIZE(IFT_ITEM, 24)
FIELD(IFT_ITEM, type, 0)
FIELD(IFT_ITEM, key, 8)
FIELD(IFT_ITEM, value, 16)

/* libnukmisc/ift.h */
SIZE(IFT, 32)
FIELD(IFT, item_space, 0)
FIELD(IFT, item_nr, 4)
FIELD(IFT, eq_type, 8)
FIELD(IFT, status, 16)
FIELD(IFT, item, 24)

/* libnukmisc/intex.h */
SIZE(IntList, 16)
FIELD(IntList, count, 0)
FIELD(IntList, values, 8)
#endif

int main(void) { return 0; }
