// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmodel/median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "robust_reference.hpp"

namespace {

using nuk::test::refMedian;
using nuk::test::sorted;

// Checks dmedian and dSelectKth, which reorder the caller's array while selecting. Beyond the
// returned value, the tests look at the array left behind: it must hold the same values as before
// and be split around the selected position. Expected values come from a hand-worked table or from
// a fully sorted copy, and the remaining tests cover refused calls and NaN input.
struct MedianCase {
  const char* name;
  std::vector<double> data;
  double median;
};

// Two kinds of row pull against each other. For huge_pair the plain sum overflows, so the values
// must be halved before adding; for smallest_subnormals halving first would round each value to 0,
// so the sum must come first.
const MedianCase kMedians[] = {
    {"one", {4.5}, 4.5},
    {"two", {3.0, 1.0}, 2.0},
    {"three", {9.0, -1.0, 2.0}, 2.0},
    {"zeros", {0.0, 0.0}, 0.0},
    {"one_to_ten", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 5.5},
    {"skewed", {2.1, 3.1, 3.3, 3.5, 3.6, 3.7, 4.5, 5.2, 6.0, 7.4}, (3.6 + 3.7) * 0.5},
    {"reversed_odd", {5, 4, 3, 2, 1}, 3.0},
    {"ties_even", {2, 7, 2, 7, 2, 7}, 4.5},
    {"ties_at_middle", {1, 3, 3, 3, 9, 3}, 3.0},
    {"all_equal_even", {-2.5, -2.5, -2.5, -2.5}, -2.5},
    {"outlier", {1, 1, 1, 1, 10}, 1.0},
    {"negative", {-3, -10, -1, -7}, -5.0},
    {"huge_pair", {DBL_MAX, DBL_MAX}, DBL_MAX},
    {"huge_negative_pair", {-DBL_MAX, -0.5 * DBL_MAX}, -0.75 * DBL_MAX},
    {"smallest_subnormals",
     {4.9406564584124654e-324, 4.9406564584124654e-324},
     4.9406564584124654e-324},
};

void PrintTo(const MedianCase& c, std::ostream* os) { *os << c.name; }

class Median : public testing::TestWithParam<MedianCase> {};

TEST_P(Median, MatchesSortedMiddle) {
  auto v = GetParam().data;
  EXPECT_EQ(dmedian(v.data(), static_cast<int>(v.size())), GetParam().median);
  EXPECT_EQ(refMedian(GetParam().data), GetParam().median);  // the table itself is right
  EXPECT_EQ(sorted(v), sorted(GetParam().data));             // a permutation of the sample
}

INSTANTIATE_TEST_SUITE_P(Robust, Median, testing::ValuesIn(kMedians),
                         [](const auto& i) { return std::string(i.param.name); });

// The array afterwards is split at the middle: nothing before it larger, nothing after smaller.
void expectPartitioned(const std::vector<double>& v, std::size_t at) {
  // Equality is allowed on both sides, since values tied with v[at] may end up before or after it.
  for (std::size_t i = 0; i < at; ++i) EXPECT_LE(v[i], v[at]) << i;
  for (std::size_t i = at + 1; i < v.size(); ++i) EXPECT_GE(v[i], v[at]) << i;
}

TEST(Median, SelectsEveryOrderStatistic) {
  std::mt19937 rng(7);
  for (int n = 1; n <= 40; ++n) {
    // For n = 40 the values run from 0 to 20, so at least 19 places hold a repeat.
    std::uniform_int_distribution<int> pick(0, n / 2);  // plenty of ties
    std::vector<double> sample(static_cast<std::size_t>(n));
    for (auto& x : sample) x = pick(rng);
    const auto s = sorted(sample);
    for (int k = 0; k < n; ++k) {
      SCOPED_TRACE("n=" + std::to_string(n) + " k=" + std::to_string(k));
      // Selection reorders the array, so each k starts from a fresh copy; otherwise later ranks
      // would meet an already partly sorted one.
      auto v = sample;
      EXPECT_EQ(dSelectKth(v.data(), n, k), s[static_cast<std::size_t>(k)]);
      // The selected value must also stand at index k, not just be returned.
      EXPECT_EQ(v[static_cast<std::size_t>(k)], s[static_cast<std::size_t>(k)]);
      expectPartitioned(v, static_cast<std::size_t>(k));
      // Catches a value lost or duplicated by a swap, which the split check alone would miss.
      EXPECT_EQ(sorted(v), s);
    }
  }
}

TEST(Median, EvenSampleStaysPartitionedAroundBothMiddles) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-100.0, 100.0);
  for (int n : {2, 4, 10, 1000, 1001}) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (auto& x : v) x = u(rng);
    const double expected = refMedian(v);
    EXPECT_EQ(dmedian(v.data(), n), expected) << n;
    // For n = 10 this is index 5, the upper middle; the median is the mean of indexes 4 and 5, so
    // the split must hold at both.
    const auto mid = static_cast<std::size_t>(n / 2);
    expectPartitioned(v, mid);
    if (n % 2 == 0) expectPartitioned(v, mid - 1);
  }
}

TEST(Median, InvalidCallsReadNothing) {
  // A null array with a positive count proves nothing is touched.
  EXPECT_EQ(dmedian(nullptr, 5), 0.0);
  EXPECT_EQ(dSelectKth(nullptr, 5, 2), 0.0);
  double one[1] = {3.0};
  EXPECT_EQ(dmedian(one, 0), 0.0);
  EXPECT_EQ(dmedian(one, -4), 0.0);
  std::vector<double> v{5, 1, 3};
  const auto before = v;
  // One below the range, the first index past the end of three values, and one far outside.
  for (int k : {-1, 3, 100}) {
    EXPECT_EQ(dSelectKth(v.data(), 3, k), 0.0) << k;
    EXPECT_EQ(v, before);
  }
  // With a count of 0 even rank 0 is out of range.
  EXPECT_EQ(dSelectKth(v.data(), 0, 0), 0.0);
  EXPECT_EQ(v, before);
}

TEST(Median, NanStaysInsideTheArray) {
  // The result is unspecified; the scans must stay within the values (sanitizers watch).
  const double nan = std::nan("");
  for (std::vector<double> v : {std::vector<double>{nan},
                                {nan, nan},
                                {nan, 1.0, nan},
                                std::vector<double>{2.0, nan, 1.0, nan, 0.0, nan}}) {
    const int n = static_cast<int>(v.size());
    for (int k = 0; k < n; ++k) {
      auto w = v;
      (void)dSelectKth(w.data(), n, k);
    }
    (void)dmedian(v.data(), n);
  }
}

}  // namespace
