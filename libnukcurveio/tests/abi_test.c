/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The layout of the public records of libnukcurveio on LP64 hosts (x86_64, s390x): size
   and offset of every field. A record that changes fails this test at compile time;
   after a deliberate change run scripts/abi-layout.py and commit the new table. */
#include <stddef.h>

#include "libnukcurveio/libnukcurveio.h"

#if defined(__LP64__)
#define SIZE(type, n) _Static_assert(sizeof(type) == (n), "sizeof " #type);
#define FIELD(type, field, n) \
  _Static_assert(offsetof(type, field) == (n), "offsetof " #type " " #field);

/* libnukcurveio/dft.h */
SIZE(Curve, 64)
FIELD(Curve, full_name, 0)
FIELD(Curve, region_name, 21)
FIELD(Curve, side_name, 28)
FIELD(Curve, plane_name, 35)
FIELD(Curve, roi_size, 48)
FIELD(Curve, value, 56)

/* libnukcurveio/dft.h */
SIZE(DFT, 104)
FIELD(DFT, frame_count, 0)
FIELD(DFT, curve_count, 4)
FIELD(DFT, study_nr, 8)
FIELD(DFT, unit, 19)
FIELD(DFT, time_unit, 36)
FIELD(DFT, time_type, 40)
FIELD(DFT, time_mid, 48)
FIELD(DFT, time_start, 56)
FIELD(DFT, time_end, 64)
FIELD(DFT, curve, 72)
FIELD(DFT, weight, 80)
FIELD(DFT, has_weights, 88)
FIELD(DFT, type_code, 92)
FIELD(DFT, frame_space, 96)
FIELD(DFT, curve_space, 100)
#endif

int main(void) { return 0; }
