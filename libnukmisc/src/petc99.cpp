// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmisc/petc99.h"

#include <climits>
#include <cmath>

extern "C" int temp_roundf(float x) {
  const double d = static_cast<double>(x);
  // Converting an out-of-range double to int is undefined: saturate instead.
  if (std::isnan(d)) return 0;
  const double r = d < 0.0 ? std::trunc(d - 0.5) : std::trunc(d + 0.5);
  if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(r);
}
