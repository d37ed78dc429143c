// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmodel/lms.h"

#include <cstddef>
#include <span>

#include "robust.hpp"

extern "C" double least_median_of_squares(double* data, int n) {
  if (data == nullptr || n < 1) return 0.0;
  const std::span v(data, static_cast<std::size_t>(n));
  nuk::robust::sortAscending(v);
  // h values past i end the half that starts at i; n - h halves fit (h + 1 for odd n, h for
  // even n).
  const auto h = static_cast<std::size_t>(n / 2);
  const std::size_t halves = v.size() - h;
  std::size_t best = 0;
  double bestSpan = v[h] - v[0];
  for (std::size_t i = 1; i < halves; ++i) {
    const double span = v[i + h] - v[i];
    if (span < bestSpan) {
      bestSpan = span;
      best = i;
    }
  }
  return nuk::robust::midpoint(v[best], v[best + h]);
}
