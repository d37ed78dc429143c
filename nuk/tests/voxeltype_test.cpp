// SPDX-License-Identifier: LGPL-2.1-or-later
// The NIfTI voxel type rule: int16 only where every voxel reads back as the library's reader
// gives it (checked here for every stored integer of the range), float32 otherwise, and the
// requantization of --int16.
#include "voxeltype.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using nukcmd::MatrixScale;
using nukcmd::planVoxels;
using nukcmd::VoxelChoice;
using nukcmd::VoxelPlan;

// The reader's voxel: the stored integer as a float, times the scale, in float.
float reader(std::int64_t q, float s) { return float(q) * s; }

// Every stored integer of every matrix reads back from the plan's int16 as the reader's float,
// with the NIfTI reader computing in float and in double; and the int16 is in range.
void expectExact(const std::vector<MatrixScale>& ms, const VoxelPlan& p) {
  ASSERT_TRUE(p.int16 && p.exact);
  ASSERT_EQ(p.factor.size(), ms.size());
  ASSERT_TRUE(std::isnormal(p.slope));
  for (std::size_t i = 0; i < ms.size(); ++i)
    for (std::int64_t q = ms[i].min; q <= ms[i].max; ++q) {
      const std::int64_t out = std::int64_t(p.factor[i]) * q;
      ASSERT_GE(out, -32768);
      ASSERT_LE(out, 32767);
      const float want = reader(q, ms[i].scale);
      ASSERT_EQ(float(out) * p.slope, want) << "matrix " << i << " stored " << q;
      ASSERT_EQ(float(double(p.slope) * double(out)), want) << "matrix " << i << " stored " << q;
    }
}

TEST(VoxelType, Int16WhereEveryVoxelIsExact) {
  const float s = 0.0123f;
  struct Case {
    const char* what;
    std::vector<MatrixScale> ms;
    float slope;  // expected; 0: float32 by default
  };
  const Case cases[] = {
      {"frames sharing one scale, the whole int16 range", {{-32768, 32767, s}, {-5, 300, s}}, s},
      {"scales 1 and 3 (a multiple of the other)",
       {{-10000, 10000, 1.0f}, {-10000, 10000, 3.0f}},
       1.0f},
      {"scales 2 and 3: the common slope is 1", {{0, 16000, 2.0f}, {0, 10000, 3.0f}}, 1.0f},
      {"scales 0.5 and 1.5", {{-1000, 1000, 0.5f}, {-1000, 1000, 1.5f}}, 0.5f},
      {"0.1f and 0.2f: one is exactly twice the other", {{0, 100, 0.1f}, {0, 100, 0.2f}}, 0.1f},
      {"a factor too large for the range", {{-10000, 10000, 1.0f}, {-11000, 11000, 3.0f}}, 0},
      {"0.1f and 0.3f: no common slope within 32767", {{0, 100, 0.1f}, {0, 100, 0.3f}}, 0},
      {"a negative scale: the factor is -1", {{-32767, 32767, -0.25f}, {0, 5, 0.25f}}, 0.25f},
      {"a negative scale and -32768, which has no negation", {{-32768, 0, -0.25f}}, 0},
      {"8-bit data", {{0, 255, 0.125f}}, 0.125f},
      {"32-bit data within int16", {{-20000, 20000, 7.5f}}, 7.5f},
      {"32-bit data beyond int16", {{0, 40000, 1.0f}}, 0},
      {"scale 0 and a range that holds only 0 take any slope",
       {{-7, 9, 0.0f}, {0, 0, 123.0f}, {1, 0, NAN}, {-3, 3, 0.75f}},
       0.75f},
      {"every voxel 0: slope 1", {{-9, 9, 0.0f}, {0, 0, 5.0f}}, 1.0f},
      {"no matrix: slope 1", {}, 1.0f},
      {"scales 2^20 apart are too far", {{0, 1, 1.0f}, {0, 1, std::ldexp(1.0f, 20)}}, 0},
      {"a factor of 32768 on a stored -1", {{0, 1, 1.0f}, {-1, 0, 32768.0f}}, 1.0f},
      {"a factor of 32768 on a stored 1", {{0, 1, 1.0f}, {0, 1, 32768.0f}}, 0},
      {"a NaN scale", {{0, 10, NAN}}, 0},
      {"an infinite scale on a range of only 0 (0 * inf is NaN)", {{0, 0, INFINITY}}, 0},
      {"a product beyond the float range", {{-32767, 32767, 1e35f}}, 0},
      {"a denormal slope", {{0, 100, 1e-40f}}, 0},
      {"the smallest normal slope", {{0, 100, FLT_MIN}}, FLT_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VoxelPlan p;
    ASSERT_EQ(planVoxels(c.ms, VoxelChoice::automatic, p), "");
    if (c.slope == 0) {
      EXPECT_FALSE(p.int16);
      EXPECT_TRUE(p.exact);
      continue;
    }
    EXPECT_EQ(p.slope, c.slope);
    expectExact(c.ms, p);
    // Forced int16 takes the same exact plan; forced float32 is float32.
    VoxelPlan forced;
    ASSERT_EQ(planVoxels(c.ms, VoxelChoice::int16, forced), "");
    EXPECT_TRUE(forced.exact && forced.slope == p.slope && forced.factor == p.factor);
    ASSERT_EQ(planVoxels(c.ms, VoxelChoice::float32, forced), "");
    EXPECT_FALSE(forced.int16);
  }
}

// Random scales and small integer multiples of them (the product representable), as frames
// rescaled by a scanner would have: every one is found exact, with every voxel checked.
TEST(VoxelType, RandomMultiplesAreExact) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> base(1e-6f, 1e3f);
  std::uniform_int_distribution<int> mult(1, 7);
  for (int round = 0; round < 40; ++round) {
    const float s = base(rng);
    std::vector<MatrixScale> ms;
    for (int t = 0; t < 3; ++t) {
      const int k = mult(rng);
      const float sk = s * float(k);
      if (double(sk) != double(s) * k) continue;  // rounded: not a multiple
      ms.push_back({-32767 / 7, 32767 / 7, sk});
    }
    VoxelPlan p;
    ASSERT_EQ(planVoxels(ms, VoxelChoice::automatic, p), "");
    SCOPED_TRACE(s);
    expectExact(ms, p);
  }
}

TEST(VoxelType, ForcedInt16Requantizes) {
  VoxelPlan p;
  // Scales with no common slope: one slope from the largest magnitude, no float pass.
  const std::vector<MatrixScale> ms = {{-1000, 20000, 0.1f}, {-30000, 5, 0.3f}};
  ASSERT_EQ(planVoxels(ms, VoxelChoice::int16, p), "");
  EXPECT_TRUE(p.int16);
  EXPECT_FALSE(p.exact);
  EXPECT_TRUE(p.factor.empty());
  const float amax = std::fabs(reader(-30000, 0.3f));
  // amax / 32767 as a float, one step up where rounding went below it.
  const float base = float(double(amax) / 32767.0);
  EXPECT_TRUE(p.slope == base || p.slope == std::nextafter(base, INFINITY)) << p.slope;
  EXPECT_LE(double(amax) / double(p.slope), 32767.0);
  for (const MatrixScale& m : ms)
    for (std::int64_t q = m.min; q <= m.max; q += 7) {
      const float v = reader(q, m.scale);
      const std::int16_t out = nukcmd::requantize(v, p.slope);
      EXPECT_LE(std::fabs(double(out) * p.slope - v), 0.5 * p.slope + 1e-9) << q;
    }
  EXPECT_EQ(nukcmd::requantize(-amax, p.slope), -32767);
  // The slope is never rounded below what the largest value needs: it never maps past 32767.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> mag(1e-30f, 1e30f);
  for (int i = 0; i < 20000; ++i) {
    const float a = mag(rng), b = a * 0.3f;
    ASSERT_EQ(planVoxels({{{0, 32767, a}, {0, 32767, b}}}, VoxelChoice::int16, p), "");
    if (p.exact) continue;
    ASSERT_LE(double(reader(32767, a)) / double(p.slope), 32767.0) << a;
    ASSERT_EQ(nukcmd::requantize(reader(32767, a), p.slope), 32767) << a;
  }
}

TEST(VoxelType, ForcedInt16RefusesWhatItCannotStore) {
  struct Case {
    const char* what;
    std::vector<MatrixScale> ms;
    const char* reason;  // start of the message
  };
  const Case cases[] = {
      {"values too small for a normal slope",
       {{0, 1000, 1e-40f}, {0, 1000, 3e-40f}},
       "voxel values too small for int16"},
      {"an infinite value", {{0, 1000, 1e36f}, {0, 1000, 3e35f}}, "voxel values that are not"},
      {"a NaN scale", {{0, 10, NAN}}, "voxel values that are not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VoxelPlan p;
    const std::string why = planVoxels(c.ms, VoxelChoice::int16, p);
    EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
    EXPECT_FALSE(p.int16);
    // By default such a study is float32, without complaint.
    EXPECT_EQ(planVoxels(c.ms, VoxelChoice::automatic, p), "");
    EXPECT_FALSE(p.int16);
  }
}

}  // namespace
