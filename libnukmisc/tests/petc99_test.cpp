// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmisc/petc99.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

TEST(TempRoundf, HalvesAwayFromZero) {
  // nextafter yields the largest float below 0.5, just short of the tie: it must give 0 where 0.5
  // itself gives 1.
  const float belowHalf = std::nextafter(0.5f, 0.0f);
  const struct {
    float in;
    int out;
  } cases[] = {
      {0.0f, 0},
      {0.5f, 1},
      {-0.5f, -1},
      {1.5f, 2},
      {-1.5f, -2},
      {2.5f, 3},
      {-2.5f, -3},
      {2.4f, 2},
      {-2.6f, -3},
      {32767.4f, 32767},
      {belowHalf, 0},
      {-belowHalf, 0},  // a float sum would round these up to 1
      {std::nextafter(1.5f, 0.0f), 1},
      {std::nextafter(2.5f, 0.0f), 2},
  };
  for (const auto& c : cases) EXPECT_EQ(temp_roundf(c.in), c.out) << c.in;
}

// In C++ a plain cast of such a float to int is undefined, so these results are the function's own
// contract: the nearer int limit for huge values, 0 for a NaN.
TEST(TempRoundf, SaturatesOutsideIntRange) {
  EXPECT_EQ(temp_roundf(1e20f), INT_MAX);
  EXPECT_EQ(temp_roundf(-1e20f), INT_MIN);
  EXPECT_EQ(temp_roundf(std::numeric_limits<float>::infinity()), INT_MAX);
  EXPECT_EQ(temp_roundf(std::numeric_limits<float>::quiet_NaN()), 0);
}

}  // namespace
