// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmodel/mestim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "robust_reference.hpp"

namespace {

using nuk::test::refMedian;
using nuk::test::refMEstim;

// Checks huber and mEstim, an estimate that starts from the median and is refined by repeated
// weighted means in which far values count less. Single passes are worked out by hand in a table,
// and longer runs are compared with refMEstim, which recomputes each weight directly. The other
// tests hold the estimate to properties that rounding or overflow could break: exactness for equal
// values, staying within the sample's range, and settling under a huge iteration count.
TEST(Huber, LimitsToCutoff) {
  struct {
    double x, cutoff, expected;
  } const cases[] = {
      {-3, 1, -1},   {0.2, 1, 0.2}, {1, 1, 1},         {-1, 1, -1},
      {5, 2.5, 2.5}, {0, 0.5, 0},   {-0.4, 0.5, -0.4},
  };
  for (const auto& c : cases) EXPECT_EQ(huber(c.x, c.cutoff), c.expected) << c.x << " " << c.cutoff;
}

struct MEstimCase {
  const char* name;
  std::vector<double> data;
  int iterNr;
  double cutoff;
  double expected;
  double tolerance;
};

// In outlier_one_pass the start is the median 1, and the pass gives (2 + 0.5556) / 2.0556, about
// 1.243. In negative_with_zero_residuals the weights add up to 3 + 0.125 and the result is -1.16.
// one_to_ten_stays is symmetric about 5.5, so the pulls from both sides cancel in each pass.
const MEstimCase kMEstim[] = {
    {"one_to_ten_stays", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, 0.5, 5.5, 1e-12},
    // Four values at the median weigh 0.5 each, the outlier 0.5 / 9.
    {"outlier_one_pass",
     {1, 1, 1, 1, 10},
     1,
     0.5,
     (4 * 0.5 * 1 + (0.5 / 9) * 10) / (4 * 0.5 + 0.5 / 9),
     1e-12},
    {"no_iterations_is_median", {1, 1, 1, 1, 10}, 0, 0.5, 1.0, 0},
    {"negative_iterations_is_median", {4, 8, 1}, -3, 0.5, 4.0, 0},
    {"one_value", {-7.5}, 5, 1.0, -7.5, 0},
    {"zeros", {0.0, 0.0}, 10, 0.5, 0.0, 0},
    // Negative estimate: no window, the values equal to it weigh 1 and the outlier 0.5 / 4.
    {"negative_with_zero_residuals", {-1, -1, -1, -5}, 1, 0.5, -1 + (0.125 * -4) / 3.125, 1e-12},
    // Zero estimate: the window is just 0 and holds the zeros (weight cutoff).
    {"zero_estimate", {0, 0, 0, 3}, 1, 1.0, (1.0 / 3 * 3) / (3 + 1.0 / 3), 1e-12},
    // No positive cutoff gives no usable weights: the median.
    {"zero_cutoff", {1, 2, 3, 100}, 5, 0.0, 2.5, 0},
    {"negative_cutoff", {1, 2, 3, 100}, 5, -1.0, 2.5, 0},
    {"nan_cutoff", {1, 2, 3, 100}, 5, std::numeric_limits<double>::quiet_NaN(), 2.5, 0},
};

void PrintTo(const MEstimCase& c, std::ostream* os) { *os << c.name; }

class MEstim : public testing::TestWithParam<MEstimCase> {};

TEST_P(MEstim, MatchesHandValue) {
  const auto& c = GetParam();
  auto v = c.data;
  const double m = mEstim(v.data(), static_cast<int>(v.size()), c.iterNr, c.cutoff);
  EXPECT_NEAR(m, c.expected, c.tolerance);
  // A tolerance of 0 marks rows whose result must be exact.
  if (c.tolerance == 0) EXPECT_EQ(m, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Robust, MEstim, testing::ValuesIn(kMEstim),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(MEstim, AllEqualSampleIsExact) {
  // Summed as S / W these drift (ten times 0.1 is not 1); the estimate must not.
  for (double x : {0.1, -0.1, 0.0, 1e300, -3.3, 7.0}) {
    for (int n : {1, 2, 3, 10, 101}) {
      std::vector<double> v(static_cast<std::size_t>(n), x);
      EXPECT_EQ(mEstim(v.data(), n, 25, 0.5), x) << x << " n=" << n;
    }
  }
}

TEST(MEstim, AgreesWithWeightedMeansAndStaysInRange) {
  std::mt19937 rng(5);
  std::normal_distribution<double> normal(0.0, 2.0);
  std::uniform_int_distribution<int> coin(0, 9);
  for (int n = 1; n <= 50; ++n) {
    // Negative centres matter: there the range from 0.9999 to 1.0001 times the estimate is empty,
    // so values near the estimate get their weight another way than for positive centres.
    for (double shift : {-20.0, 0.0, 20.0}) {
      std::vector<double> v(static_cast<std::size_t>(n));
      for (auto& x : v) x = shift + normal(rng) + (coin(rng) == 0 ? 500.0 : 0.0);
      const double expected = refMEstim(v, 8, 1.0);
      const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
      const double low = *lo, high = *hi;
      auto w = v;
      const double m = mEstim(w.data(), n, 8, 1.0);
      // Relative for large estimates, absolute near 0: an expected value of 20 allows 2.1e-8.
      EXPECT_NEAR(m, expected, 1e-9 * (1 + std::fabs(expected))) << n << " " << shift;
      // A mean with non-negative weights cannot leave the sample's range, whatever the rounding of
      // the weights.
      EXPECT_GE(m, low);
      EXPECT_LE(m, high);
    }
  }
}

TEST(MEstim, FiniteForExtremeValues) {
  // Residuals that overflow or weights that underflow to 0 must not give NaN or Inf.
  const double big = std::numeric_limits<double>::max();
  // The distance between -big and big is twice the largest double and overflows to infinity.
  std::vector<std::vector<double>> samples{
      {-big, big}, {-big, big, big}, {-big, -big, big, big}, {big, big, -big, 0.0}};
  for (auto v : samples) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    const double low = *lo, high = *hi;
    // With 1e-300, the weight cutoff / residual underflows to 0 for residuals this large.
    for (double cutoff : {1e-300, 1.0, 1e300}) {
      auto w = v;
      const double m = mEstim(w.data(), static_cast<int>(w.size()), 20, cutoff);
      EXPECT_TRUE(std::isfinite(m)) << cutoff;
      EXPECT_GE(m, low);
      EXPECT_LE(m, high);
    }
  }
}

TEST(MEstim, NoSample) {
  EXPECT_EQ(mEstim(nullptr, 4, 10, 0.5), 0.0);
  double one[1] = {9.0};
  EXPECT_EQ(mEstim(one, 0, 10, 0.5), 0.0);
  EXPECT_EQ(mEstim(one, -2, 10, 0.5), 0.0);
  EXPECT_EQ(one[0], 9.0);
}

TEST(MEstim, ManyIterationsEndOnceSettled) {
  std::vector<double> v{1, 2, 3, 4, 50};
  auto w = v;
  const double few = mEstim(w.data(), 5, 200, 1.0);
  // Refilled so that both calls start from the same order of values.
  w = v;
  // This many passes would take far too long if each were run, so the test also depends on the
  // loop ending once the estimate stops moving.
  EXPECT_EQ(mEstim(w.data(), 5, std::numeric_limits<int>::max(), 1.0), few);
  EXPECT_NEAR(few, refMEstim(v, 200, 1.0), 1e-12);
}

}  // namespace
