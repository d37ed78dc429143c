/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef LIBNUKIMGIO_HALFLIFE_H
#define LIBNUKIMGIO_HALFLIFE_H
/* Isotopes of an IMG record and physical decay correction of its voxel values.

   Isotopes known (half-life in minutes): "O-15" 2.05, "N-13" 10.0, "C-11" 20.4,
   "F-18" 109.8, "Ge-68" 396000.0, "Ga-68" 68.0, "Br-76" 978.33, "Rb-82" 1.25, "Cu-62" 9.7.
   The decay-correction state is IMG.decayCorrected (0 or 1) with IMG.decayCorrFactor, the
   factor each frame's values were multiplied by (1.0 after removal). Trace lines go to
   stdout when IMG_TEST is nonzero. */
#include "libnukimgio/img.h"
#include "libnukimgio/libnukimgio_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Name of the first isotope (in the order above) whose half-life is within 5 % of
   isotopeHalflife (seconds, taken in minutes as a float); "unknown" when none is, or when the
   half-life is 0.01 min or less. The 5 % windows of N-13 and Cu-62 overlap: from above 9.5 to
   below 10.5 minutes gives "N-13". The text is constant; never free it. */
LIBNUKIMGIO_API const char *imgIsotopeName(IMG *img);

/* Half-life in seconds of the isotope of that name in the list above, or 0 when it is not
   there. The name is compared without case and may be written without the hyphen or with the
   mass number first ("F-18", "F18", "18F", "f-18"). A null name gives 0. */
LIBNUKIMGIO_API double imgIsotopeHalflife(const char *name);

/* Applies (mode nonzero) or removes (mode 0) decay correction to the scan start and over each
   frame, for every frame whose frameEnd is above 0 (others keep their values and factor).
   With lambda = ln 2 / isotopeHalflife, a frame from t0 lasting dt has the factor
   exp(lambda*t0) (if t0 > 0.001 s) times lambda*dt / (1 - exp(-lambda*dt)) (if dt > 0.001 s).
   Applying stores the factor in decayCorrFactor and multiplies the frame's voxels by it;
   removing divides by the stored factor (by the one computed from the half-life when the
   stored one is not above 1.000001) and stores 1.0. Any nonzero mode sets decayCorrected to 1,
   mode 0 sets it to 0, once a frame was processed.
   Returns 0; 1 record not occupied (status not 2) or half-life not above 0; 2 already in the
   requested state. Nothing changes on 1 and 2. */
LIBNUKIMGIO_API int imgDecayCorrect(IMG *image, int mode);

#ifdef __cplusplus
}
#endif
#endif
