// SPDX-License-Identifier: LGPL-2.1-or-later
// An invented example study (no real patient, site or scanner): a small dynamic image of a
// few bright spheres whose activity rises and washes out, for the README demo and the tests.
#pragma once

#include "libnukimgio/img.h"

namespace nukcmd {

// Fills img (initialised) with dimX x dimY x dimZ x frames voxels, 2 x 2 x 3.125 mm voxels,
// C-11 half-life, kBq/mL, frames of 30 s then 60 s, study code "DEMO01", tracer "Example
// tracer", scan start 2026-01-15 10:30:00 UTC, decay corrected. Voxel (z, y, x, t) is a
// distinct value so axis mix-ups show. Returns 0 or the imgAllocate code.
int makeExampleStudy(IMG& img, int dimX, int dimY, int dimZ, int frames);

}  // namespace nukcmd
