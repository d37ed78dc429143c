// SPDX-License-Identifier: LGPL-2.1-or-later
// Every robust estimator on a sample taken from the input, checked against the plain reference
// forms (exact where the sample has no NaN) and against their range guarantees.
//
// Input: byte 0 chooses the iteration count of mEstim (low four bits, 15 meaning -1) and the
// sample form (bit 4: small integers, one signed byte each, so ties abound; else raw 8-byte
// doubles); byte 1 the cutoff (0 means a raw double from the next 8 bytes, else byte / 16);
// byte 2 the order statistic k (as a fraction of n); the rest is the sample.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../tests/robust_reference.hpp"
#include "libnukmodel/lms.h"
#include "libnukmodel/lts.h"
#include "libnukmodel/median.h"
#include "libnukmodel/mestim.h"

namespace {

void require(bool ok) {
  if (!ok) __builtin_trap();
}

// The same values, compared as bit patterns (NaN included).
bool samePermutation(std::vector<double> a, std::vector<double> b) {
  auto bits = [](std::vector<double>& v) {
    std::vector<std::uint64_t> out;
    for (const double x : v) out.push_back(std::bit_cast<std::uint64_t>(x));
    std::sort(out.begin(), out.end());
    return out;
  };
  return bits(a) == bits(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int iterCode = data[0] & 0x0f;
  const int iterNr = iterCode == 15 ? -1 : iterCode;
  const bool smallInts = (data[0] & 0x10) != 0;
  std::size_t pos = 3;
  double cutoff = data[1] / 16.0;
  if (data[1] == 0) {
    if (size < pos + 8) return 0;
    std::memcpy(&cutoff, data + pos, 8);
    pos += 8;
  }
  std::vector<double> sample;
  if (smallInts) {
    for (; pos < size && sample.size() < 4096; ++pos) {
      sample.push_back(static_cast<std::int8_t>(data[pos]));
    }
  } else {
    for (; pos + 8 <= size && sample.size() < 4096; pos += 8) {
      double x;
      std::memcpy(&x, data + pos, 8);
      sample.push_back(x);
    }
  }
  const int n = static_cast<int>(sample.size());
  const bool anyNan =
      std::any_of(sample.begin(), sample.end(), [](double x) { return std::isnan(x); });
  const bool allFinite =
      std::all_of(sample.begin(), sample.end(), [](double x) { return std::isfinite(x); });

  // huber on the cutoff and each value: limited as documented.
  for (const double x : sample) {
    const double h = huber(x, cutoff);
    if (cutoff > 0 && !std::isnan(x)) require(h >= -cutoff && h <= cutoff);
    if (std::fabs(x) < cutoff) require(h == x);
  }

  if (n == 0) {
    double one = 1.0, mean = 5, variance = 5;
    require(dmedian(&one, 0) == 0.0 && dSelectKth(&one, 0, 0) == 0.0);
    require(mEstim(&one, 0, iterNr, cutoff) == 0.0 && least_median_of_squares(&one, 0) == 0.0);
    require(least_trimmed_square(&one, 0, &mean, &variance) == 2 && mean == 0 && variance == 0);
    require(one == 1.0);
    return 0;
  }
  const auto sorted = nuk::test::sorted(sample);
  double lowest = 0, highest = 0;
  if (!anyNan) {
    lowest = sorted.front();
    highest = sorted.back();
  }

  {  // dSelectKth: the order statistic, the array partitioned around it
    const int k = static_cast<int>(static_cast<long>(data[2]) * (n - 1) / 255);
    auto v = sample;
    const double x = dSelectKth(v.data(), n, k);
    require(samePermutation(v, sample));
    if (!anyNan) {
      require(x == sorted[static_cast<std::size_t>(k)]);
      for (int i = 0; i < k; ++i) require(v[static_cast<std::size_t>(i)] <= x);
      for (int i = k + 1; i < n; ++i) require(v[static_cast<std::size_t>(i)] >= x);
    }
    auto w = sample;
    require(dSelectKth(w.data(), n, n) == 0.0 && dSelectKth(w.data(), n, -1) == 0.0);
  }
  {  // dmedian
    auto v = sample;
    const double m = dmedian(v.data(), n);
    require(samePermutation(v, sample));
    if (!anyNan) require(m == nuk::test::refMedian(sample));
    if (allFinite) require(std::isfinite(m) && m >= lowest && m <= highest);
  }
  {  // least_median_of_squares: the first shortest half, the array sorted
    auto v = sample;
    const double m = least_median_of_squares(v.data(), n);
    require(samePermutation(v, sample));
    if (!anyNan) {
      require(v == sorted);
      require(m == nuk::test::refShortestHalf(sample).mid);
    }
    if (allFinite) require(std::isfinite(m) && m >= lowest && m <= highest);
  }
  {  // least_trimmed_square
    auto v = sample;
    double mean = 0, variance = 0;
    require(least_trimmed_square(v.data(), n, &mean, &variance) == 0);
    require(samePermutation(v, sample));
    if (!anyNan) require(v == sorted);
    if (smallInts && n <= 300) {
      const auto ref = nuk::test::refTrimmed(sample);
      require(mean == ref.mean && variance == ref.variance);
    }
    if (allFinite) {
      // Within the range up to the rounding of the window sums.
      const double tol = 1e-9 * std::max(std::fabs(lowest), std::fabs(highest));
      require(std::isfinite(mean) && mean >= lowest - tol && mean <= highest + tol);
      require(!std::isnan(variance) && variance >= 0);
    }
  }
  {  // mEstim: finite and within the range for finite samples
    auto v = sample;
    const double m = mEstim(v.data(), n, iterNr, cutoff);
    require(samePermutation(v, sample));
    if (allFinite) require(std::isfinite(m) && m >= lowest && m <= highest);
    if (!anyNan && (iterNr <= 0 || !(cutoff > 0))) require(m == nuk::test::refMedian(sample));
    if (!anyNan && lowest == highest) require(m == lowest);
  }
  return 0;
}
