// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmodel/lms.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "robust_reference.hpp"

namespace {

using nuk::test::refShortestHalf;
using nuk::test::sorted;

// Checks least_median_of_squares on hand-worked samples and against refShortestHalf, which tries
// each half of a sorted copy. A table row feeds one parameterised run that checks the library and
// the reference against the same number, so a disagreement shows which of the two is off. Seeded
// random samples with many ties, calls without a sample and samples holding NaN follow.
struct LmsCase {
  const char* name;
  std::vector<double> data;
  double estimate;
};

// The estimate is the midpoint of two sorted values n / 2 places apart. For skewed, n = 10 gives 5
// places: 3.1..4.5 spans 1.4, while 2.1..3.7 spans 1.6 and the later halves are longer still.
const LmsCase kLms[] = {
    {"one", {7.25}, 7.25},
    {"two", {1.0, 4.0}, 2.5},
    {"three", {10.0, 1.0, 2.0}, 1.5},  // halves {1, 2} and {2, 10}
    {"zeros", {0.0, 0.0}, 0.0},
    {"skewed", {2.1, 3.1, 3.3, 3.5, 3.6, 3.7, 4.5, 5.2, 6.0, 7.4}, (3.1 + 4.5) * 0.5},
    {"unsorted_skewed", {7.4, 3.6, 2.1, 6.0, 3.3, 4.5, 3.1, 5.2, 3.7, 3.5}, (3.1 + 4.5) * 0.5},
    // Equal spans 1..3 and 3..5: the first wins.
    {"tie_first_wins", {1, 2, 3, 4, 5}, 2.0},
    {"tie_even", {0, 2, 4, 6}, 2.0},  // halves 0..4 and 2..6 are equally long
    {"all_equal", {-3, -3, -3, -3, -3}, -3.0},
    {"outliers", {-1000, 5, 5.5, 6, 1000, 2000, 5.25}, 5.5},
    {"huge_half", {DBL_MAX, DBL_MAX, 0.0}, DBL_MAX},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of LmsCase.
void PrintTo(const LmsCase& c, std::ostream* os) { *os << c.name; }

class Lms : public testing::TestWithParam<LmsCase> {};

TEST_P(Lms, MidpointOfFirstShortestHalf) {
  auto v = GetParam().data;
  EXPECT_EQ(least_median_of_squares(v.data(), static_cast<int>(v.size())), GetParam().estimate);
  EXPECT_EQ(v, sorted(GetParam().data));  // sorted in place
  EXPECT_EQ(refShortestHalf(GetParam().data).mid, GetParam().estimate);
}

INSTANTIATE_TEST_SUITE_P(Robust, Lms, testing::ValuesIn(kLms),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Lms, EveryShortestHalfOfTiedSamples) {
  // Small integers make many halves equally short, so the first-wins rule is exercised.
  std::mt19937 rng(3);
  for (int n = 1; n <= 60; ++n) {
    // Eleven possible values for up to 60 places force repeats.
    std::uniform_int_distribution<int> pick(-5, 5);
    for (int rep = 0; rep < 20; ++rep) {
      std::vector<double> v(static_cast<std::size_t>(n));
      for (auto& x : v) x = pick(rng);
      const double expected = refShortestHalf(v).mid;
      EXPECT_EQ(least_median_of_squares(v.data(), n), expected) << n;
    }
  }
}

TEST(Lms, NoSample) {
  EXPECT_EQ(least_median_of_squares(nullptr, 3), 0.0);
  double one[1] = {2.0};
  EXPECT_EQ(least_median_of_squares(one, 0), 0.0);
  EXPECT_EQ(least_median_of_squares(one, -1), 0.0);
  EXPECT_EQ(one[0], 2.0);
}

TEST(Lms, NanSortsLast) {
  const double nan = std::nan("");
  std::vector<double> v{nan, 3.0, 1.0, nan, 2.0, 2.0, 2.0};
  // Sorted 1 2 2 2 3 NaN NaN: halves 1..2 and 2..3 span 1, those reaching a NaN never win.
  EXPECT_EQ(least_median_of_squares(v.data(), 7), 1.5);
  // With two NaN among seven values, the numbers fill indexes 0 to 4.
  EXPECT_EQ(v[0], 1.0);
  EXPECT_TRUE(std::isnan(v[5]) && std::isnan(v[6]));
}

}  // namespace
