// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmodel/lts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

#include "robust.hpp"

namespace {

// Codes of least_trimmed_square; callers depend on the numbers.
struct LtsRc {
  enum : int { ok = 0, noWorkArray = 1, noSample = 2 };
};

// The median of the chi-square distribution with one degree of freedom: turns the median of
// squared residuals into a variance.
constexpr double kChi2Median = 0.45493642311957;

// Running sums of a window of the sorted values, in extended precision.
struct WindowSums {
  long double s1 = 0.0L;
  long double s2 = 0.0L;

  void recompute(std::span<const double> w) noexcept {
    s1 = 0.0L;
    s2 = 0.0L;
    for (const double x : w) {
      const long double e = x;
      s1 += e;
      s2 += e * e;
    }
  }
};

// The largest magnitude in a window of sorted values is at one of its ends.
double windowScale(std::span<const double> w) noexcept {
  return std::max(std::fabs(w.front()), std::fabs(w.back()));
}

// A window's sums are recomputed once they have carried values this much larger in magnitude
// than the window's own: the bits such values pushed out of the sums do not come back when they
// leave. Magnitudes can fall by this factor only a few hundred times within the range of
// double, which bounds the extra work.
constexpr double kRecomputeRatio = 256.0;

struct Best {
  double mean;
  long double ss;
};

Best bestWindow(std::span<const double> v) noexcept {
  const std::size_t half = v.size() / 2;
  const std::size_t h = v.size() - half;
  const auto hl = static_cast<long double>(h);
  WindowSums sums;
  sums.recompute(v.first(h));
  double carried = windowScale(v.first(h));
  // Windows are compared by h times their sum of squares, h * S2 - S1 * S1: with no division
  // before the comparison, windows whose sums are exact (integer samples) and equal compare
  // equal, so the earliest of equal windows does stay.
  long double bestMean = sums.s1 / hl;
  long double bestSs = hl * sums.s2 - sums.s1 * sums.s1;
  for (std::size_t j = 1; j <= half; ++j) {
    const auto window = v.subspan(j, h);
    const double out = v[j - 1];
    const double in = window.back();
    const double scale = windowScale(window);
    carried = std::max(carried, std::fabs(in));
    if (carried > kRecomputeRatio * scale) {
      sums.recompute(window);
      carried = scale;
    } else {
      const long double lo = out;
      const long double li = in;
      sums.s1 = sums.s1 - lo + li;
      sums.s2 = sums.s2 - lo * lo + li * li;
    }
    const long double ss = hl * sums.s2 - sums.s1 * sums.s1;
    if (ss < bestSs) {
      bestSs = ss;
      bestMean = sums.s1 / hl;
    }
  }
  return {static_cast<double>(bestMean), bestSs};
}

// The k-th smallest (from 0) squared residual of the sorted values v from mean, and the one
// after it when next is set (k + 1 < size). The residuals fall up to the first value not below
// the mean and rise from there, so walking outward from it meets them in ascending order; NaN
// values (at the end) count as the largest.
struct ResidualWalk {
  std::span<const double> v;
  std::size_t numbers;  // values before the NaN values
  double mean;
  std::size_t left;   // the next residual on the left is at left - 1
  std::size_t right;  // the next on the right is at right

  double residual(std::size_t i) const noexcept {
    const double d = v[i] - mean;
    return d * d;
  }

  double next() noexcept {
    const bool haveLeft = left > 0;
    const bool haveRight = right < v.size();
    bool takeLeft = haveLeft;
    if (haveLeft && haveRight && right < numbers) {
      takeLeft = residual(left - 1) <= residual(right);
    }
    if (takeLeft) return residual(--left);
    return residual(right++);
  }
};

double medianSquaredResidual(std::span<const double> v, std::size_t numbers, double mean) {
  const auto nums = v.first(numbers);
  const auto split =
      static_cast<std::size_t>(std::lower_bound(nums.begin(), nums.end(), mean) - nums.begin());
  ResidualWalk walk{v, numbers, mean, split, split};
  const std::size_t n = v.size();
  const std::size_t k = (n % 2 != 0) ? (n - 1) / 2 : n / 2 - 1;
  double r = 0.0;
  for (std::size_t i = 0; i <= k; ++i) r = walk.next();
  if (n % 2 != 0) return r;
  return nuk::robust::midpoint(r, walk.next());
}

}  // namespace

extern "C" int least_trimmed_square(double* data, int n, double* mean, double* variance) {
  if (data == nullptr || n < 1 || mean == nullptr || variance == nullptr) {
    if (mean != nullptr) *mean = 0.0;
    if (variance != nullptr) *variance = 0.0;
    return LtsRc::noSample;
  }
  const std::span v(data, static_cast<std::size_t>(n));
  const std::size_t numbers = nuk::robust::sortAscending(v);
  const Best best = bestWindow(v);
  *mean = best.mean;
  *variance = medianSquaredResidual(v, numbers, best.mean) / kChi2Median;
  return LtsRc::ok;
}
