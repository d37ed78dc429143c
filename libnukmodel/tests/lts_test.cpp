// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmodel/lts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "robust_reference.hpp"

namespace {

using nuk::test::refTrimmed;
using nuk::test::sorted;

constexpr double kChi2Median = 0.45493642311957;

struct LtsCase {
  const char* name;
  std::vector<double> data;
  double mean;
  double variance;
};

const LtsCase kLts[] = {
    // Window of three equal values, SS 0: the scaled form of the variance would be 0 / 0.
    {"outlier_zero_ss", {1, 1, 1, 1, 10}, 1.0, 0.0},
    {"zeros", {0.0, 0.0}, 0.0, 0.0},
    {"one", {-4.0}, -4.0, 0.0},
    // Windows of one value all have SS 0: the first wins; residuals 0 and 25.
    {"two", {5.0, 0.0}, 0.0, 12.5 / kChi2Median},
    // Windows {1, 2} (SS 0.5) and {2, 10}; residuals 0.25, 0.25, 72.25.
    {"three", {10.0, 2.0, 1.0}, 1.5, 0.25 / kChi2Median},
    // Window {1, 1}, SS 0; residuals 0, 0, 16, 64: median 8.
    {"even_zero_ss", {9, 5, 1, 1}, 1.0, 8.0 / kChi2Median},
    // {1, 2, 3} and {5, 6, 7} have SS 2 each, {2, 3, 5} more: the first stays; residuals
    // 1 0 1 9 16 25.
    {"tie_first_wins", {7, 6, 5, 3, 2, 1}, 2.0, 5.0 / kChi2Median},
    {"all_equal", {2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5}, 2.5, 0.0},
    {"all_equal_negative", {-0.1, -0.1, -0.1}, -0.1, 0.0},
    // A far outlier leaves bits in running sums that do not come back when it leaves.
    {"far_outlier_first", {-1e30, 1, 1, 1, 1}, 1.0, 0.0},
    // Window {1, 2, 3, 4}: squared residuals 0.25 0.25 2.25 2.25 6.25 12.25 and the outlier's.
    {"far_outlier_then_spread", {-1e10, 1, 2, 3, 4, 5, 6}, 2.5, 2.25 / kChi2Median},
};

void PrintTo(const LtsCase& c, std::ostream* os) { *os << c.name; }

class Lts : public testing::TestWithParam<LtsCase> {};

TEST_P(Lts, MeanAndVariance) {
  const auto& c = GetParam();
  auto v = c.data;
  double mean = -1, variance = -1;
  ASSERT_EQ(least_trimmed_square(v.data(), static_cast<int>(v.size()), &mean, &variance), 0);
  EXPECT_EQ(mean, c.mean);
  EXPECT_DOUBLE_EQ(variance, c.variance);
  EXPECT_EQ(v, sorted(c.data));
  const auto ref = refTrimmed(c.data);
  EXPECT_EQ(ref.mean, c.mean);
  EXPECT_DOUBLE_EQ(ref.variance, c.variance);
}

INSTANTIATE_TEST_SUITE_P(Robust, Lts, testing::ValuesIn(kLts),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Lts, EveryTrimmedWindowOfTiedSamples) {
  // Integers keep every sum exact, so the chosen window must be the reference's exactly.
  std::mt19937 rng(9);
  for (int n = 1; n <= 60; ++n) {
    std::uniform_int_distribution<int> pick(-6, 6);
    std::uniform_int_distribution<int> rare(0, 15);
    for (int rep = 0; rep < 20; ++rep) {
      std::vector<double> v(static_cast<std::size_t>(n));
      for (auto& x : v) x = pick(rng) + (rare(rng) == 0 ? 1000 : 0);
      const auto ref = refTrimmed(v);
      double mean = 0, variance = 0;
      ASSERT_EQ(least_trimmed_square(v.data(), n, &mean, &variance), 0);
      EXPECT_EQ(mean, ref.mean) << n;
      EXPECT_EQ(variance, ref.variance) << n;
    }
  }
}

TEST(Lts, LongContaminatedSamples) {
  // Sums of real values round, so the results match the reference up to rounding.
  std::mt19937 rng(13);
  std::normal_distribution<double> normal(50.0, 4.0);
  std::uniform_int_distribution<int> rare(0, 9);
  for (int n : {999, 1000, 1001}) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (auto& x : v) x = normal(rng) + (rare(rng) == 0 ? 300.0 : 0.0);
    const auto ref = refTrimmed(v);
    double mean = 0, variance = 0;
    ASSERT_EQ(least_trimmed_square(v.data(), n, &mean, &variance), 0);
    EXPECT_NEAR(mean, ref.mean, 1e-12 * ref.mean) << n;
    EXPECT_NEAR(variance, ref.variance, 1e-9 * ref.variance) << n;
  }
}

TEST(Lts, LongSampleWithDecayingOutliers) {
  // Magnitudes falling by large factors make the window sums recompute; the result must still
  // match the reference, and the work stays bounded (a few hundred recomputations at most).
  std::vector<double> v;
  for (int e = 300; e >= 0; e -= 3) v.push_back(-std::pow(10.0, e));
  for (int i = 0; i < 400; ++i) v.push_back(i % 7);
  const auto ref = refTrimmed(v);
  double mean = 0, variance = 0;
  ASSERT_EQ(least_trimmed_square(v.data(), static_cast<int>(v.size()), &mean, &variance), 0);
  EXPECT_EQ(mean, ref.mean);
  EXPECT_EQ(variance, ref.variance);
}

TEST(Lts, NoSample) {
  double mean = 5, variance = 5;
  EXPECT_EQ(least_trimmed_square(nullptr, 3, &mean, &variance), 2);
  EXPECT_EQ(mean, 0.0);
  EXPECT_EQ(variance, 0.0);
  double one[1] = {3.0};
  mean = variance = 5;
  EXPECT_EQ(least_trimmed_square(one, 0, &mean, &variance), 2);
  EXPECT_EQ(mean, 0.0);
  EXPECT_EQ(variance, 0.0);
  EXPECT_EQ(least_trimmed_square(one, -1, &mean, &variance), 2);
  mean = 5;
  EXPECT_EQ(least_trimmed_square(one, 1, &mean, nullptr), 2);
  EXPECT_EQ(mean, 0.0);
  variance = 5;
  EXPECT_EQ(least_trimmed_square(one, 1, nullptr, &variance), 2);
  EXPECT_EQ(variance, 0.0);
  EXPECT_EQ(one[0], 3.0);
}

TEST(Lts, NanSortsLastAndIsNeverChosen) {
  const double nan = std::nan("");
  std::vector<double> v{nan, 4, 4, 4, nan};
  double mean = 0, variance = 0;
  ASSERT_EQ(least_trimmed_square(v.data(), 5, &mean, &variance), 0);
  EXPECT_EQ(mean, 4.0);  // window {4, 4, 4}; the windows reaching a NaN never win
  EXPECT_EQ(variance, 0.0);
  EXPECT_TRUE(std::isnan(v[3]) && std::isnan(v[4]));
}

}  // namespace
