// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmodel/lts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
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

// The squared residuals of the sorted values from a mean fall up to the first value not below
// the mean and rise from there: read outward from that value they form two ascending runs,
// `falling` (leftward) and `rising` (rightward, NaN values last, counted as the largest). The
// median of all of them is found by bisection over how many the two runs give to the lower
// half, with no work array and no pass over the values.
struct Residuals {
  std::span<const double> v;
  std::size_t numbers;  // values before the NaN values
  double mean;
  std::size_t split;  // the first value not below the mean

  static constexpr double kInf = std::numeric_limits<double>::infinity();
  double square(std::size_t i) const noexcept {
    const double d = v[i] - mean;
    return d * d;
  }
  std::size_t fallingCount() const noexcept { return split; }
  std::size_t risingCount() const noexcept { return v.size() - split; }
  double falling(std::size_t t) const noexcept { return square(split - 1 - t); }
  double rising(std::size_t t) const noexcept {
    return split + t < numbers ? square(split + t) : kInf;
  }
};

// The (k + 1) smallest residuals take i from the falling run and k + 1 - i from the rising run;
// returns that i. Every index read lies inside its run.
std::size_t lowerPart(const Residuals& r, std::size_t k) noexcept {
  const std::size_t a = r.fallingCount();
  const std::size_t b = r.risingCount();
  std::size_t lo = k + 1 > b ? k + 1 - b : 0;
  std::size_t hi = std::min(k + 1, a);
  while (lo < hi) {
    const std::size_t i = lo + (hi - lo) / 2;  // i < hi <= a, and j = k + 1 - i >= 1
    const std::size_t j = k + 1 - i;
    if (r.rising(j - 1) > r.falling(i)) {
      lo = i + 1;  // the falling run gives more
    } else {
      hi = i;
    }
  }
  return lo;
}

double medianSquaredResidual(std::span<const double> v, std::size_t numbers, double mean) {
  const auto nums = v.first(numbers);
  const auto split =
      static_cast<std::size_t>(std::lower_bound(nums.begin(), nums.end(), mean) - nums.begin());
  const Residuals r{v, numbers, mean, split};
  const std::size_t n = v.size();
  const std::size_t k = (n % 2 != 0) ? (n - 1) / 2 : n / 2 - 1;
  const std::size_t i = lowerPart(r, k);
  const std::size_t j = k + 1 - i;
  // The k-th is the larger of the last values taken from each run, the one after it the
  // smaller of the first values left in each.
  const double kth = std::max(i > 0 ? r.falling(i - 1) : -Residuals::kInf,
                              j > 0 ? r.rising(j - 1) : -Residuals::kInf);
  if (n % 2 != 0) return kth;
  const double next = std::min(i < r.fallingCount() ? r.falling(i) : Residuals::kInf,
                               j < r.risingCount() ? r.rising(j) : Residuals::kInf);
  return nuk::robust::midpoint(kth, next);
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
