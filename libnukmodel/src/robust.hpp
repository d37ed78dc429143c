// SPDX-License-Identifier: LGPL-2.1-or-later
// Helpers shared by the robust estimators.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>

namespace nuk::robust {

// (a + b) * 0.5, the mean of two values; when the sum overflows although both are finite,
// each is halved first (exact unless one is subnormal), so the mean of finite values stays
// finite and between them.
inline double midpoint(double a, double b) noexcept {
  const double sum = a + b;
  if (std::isinf(sum) && std::isfinite(a) && std::isfinite(b)) return a * 0.5 + b * 0.5;
  return sum * 0.5;
}

// Sorts ascending (-1 for a smaller first value, 1 for a larger, 0 otherwise). The ascending
// comparison alone is no ordering once NaN is present, and a sort given such a comparison may
// run past the array; NaN values are therefore moved behind all numbers first. Returns the
// count of values that are numbers (they come first).
inline std::size_t sortAscending(std::span<double> v) noexcept {
  const auto numbersEnd =
      std::partition(v.begin(), v.end(), [](double x) { return !std::isnan(x); });
  std::sort(v.begin(), numbersEnd);
  return static_cast<std::size_t>(numbersEnd - v.begin());
}

}  // namespace nuk::robust
