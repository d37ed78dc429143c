// SPDX-License-Identifier: LGPL-2.1-or-later
// Plain reference forms of the robust estimators for the tests and the fuzz target: sort a
// copy and look at every candidate, with none of the library's shortcuts (selection, sliding
// sums, the walk over residuals, early stopping).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace nuk::test {

inline std::vector<double> sorted(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Mean of two values, halving first where the sum would overflow.
inline double mean2(double a, double b) {
  const double s = a + b;
  return std::isinf(s) ? a / 2 + b / 2 : s / 2;
}

inline double refMedian(const std::vector<double>& v) {
  if (v.empty()) return 0.0;
  const auto s = sorted(v);
  const std::size_t n = s.size();
  return n % 2 != 0 ? s[n / 2] : mean2(s[n / 2 - 1], s[n / 2]);
}

// The first shortest half of the sorted sample and its midpoint.
struct RefHalf {
  std::size_t first;
  double mid;
};
inline RefHalf refShortestHalf(const std::vector<double>& v) {
  const auto s = sorted(v);
  const std::size_t h = s.size() / 2;
  std::size_t best = 0;
  for (std::size_t i = 0; i + h < s.size(); ++i) {
    if (s[i + h] - s[i] < s[best + h] - s[best]) best = i;
  }
  return {best, mean2(s[best], s[best + h])};
}

// Each window of h = n - n/2 sorted values summed afresh: the first with the least sum of
// squared deviations (two passes, extended precision), and the median of all squared
// residuals from its mean divided by the chi-square median.
struct RefTrimmed {
  std::size_t first;
  double mean;
  double variance;
};
inline RefTrimmed refTrimmed(const std::vector<double>& v) {
  const auto s = sorted(v);
  const std::size_t n = s.size();
  const std::size_t h = n - n / 2;
  std::size_t best = 0;
  long double bestSs = 0;
  double bestMean = 0;
  for (std::size_t j = 0; j + h <= n; ++j) {
    long double sum = 0;
    for (std::size_t i = j; i < j + h; ++i) sum += s[i];
    const long double m = sum / static_cast<long double>(h);
    // h times the window's sum of squared deviations: exact in integers where the window holds
    // small integers only, else by two passes.
    long double ss = 0;
    const auto first = s.begin() + static_cast<std::ptrdiff_t>(j);
    const bool smallIntegers =
        std::all_of(first, first + static_cast<std::ptrdiff_t>(h),
                    [](double x) { return std::fabs(x) < 1e6 && x == std::floor(x); });
    if (smallIntegers) {
      long long s1 = 0, s2 = 0;
      for (std::size_t i = j; i < j + h; ++i) {
        const auto x = static_cast<long long>(s[i]);
        s1 += x;
        s2 += x * x;
      }
      ss = static_cast<long double>(static_cast<long long>(h) * s2 - s1 * s1);
    } else {
      for (std::size_t i = j; i < j + h; ++i) ss += (s[i] - m) * (s[i] - m);
      ss *= static_cast<long double>(h);
    }
    if (j == 0 || ss < bestSs) {
      best = j;
      bestSs = ss;
      bestMean = static_cast<double>(m);
    }
  }
  std::vector<double> r;
  for (const double x : s) r.push_back((x - bestMean) * (x - bestMean));
  return {best, bestMean, refMedian(r) / 0.45493642311957};
}

// The estimator as weighted means S / W over the values, weight 1 where the residual is 0.
inline double refMEstim(const std::vector<double>& v, int iterNr, double cutoff) {
  double theta = refMedian(v);
  for (int it = 0; it < iterNr; ++it) {
    double s = 0, w = 0;
    for (const double x : v) {
      double wx;
      if (x >= 0.9999 * theta && x <= 1.0001 * theta) {
        wx = cutoff;
      } else {
        const double d = x - theta;
        const double psi = d < -cutoff ? -cutoff : (d < cutoff ? d : cutoff);
        wx = d == 0 ? 1.0 : psi / d;
      }
      s += wx * x;
      w += wx;
    }
    theta = s / w;
  }
  return theta;
}

}  // namespace nuk::test
