// SPDX-License-Identifier: LGPL-2.1-or-later
#include "voxeltype.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <optional>

namespace nukcmd {
namespace {

constexpr std::int64_t kInt32Min = -2147483648LL, kInt32Max = 2147483647LL;

bool hasVoxels(const MatrixScale& m) { return m.min <= m.max; }

// The reader's value of a stored integer.
float readerValue(std::int64_t stored, float scale) { return float(stored) * scale; }

// Largest magnitude of the matrix's voxel values (the voxel is monotonic in the stored
// integer); NaN when one is NaN.
float largestMagnitude(const MatrixScale& m) {
  const float a = readerValue(m.min, m.scale), b = readerValue(m.max, m.scale);
  if (std::isnan(a) || std::isnan(b)) return NAN;
  return std::max(std::fabs(a), std::fabs(b));
}

// A finite non-zero float as M * 2^E with M an odd integer (sign in M).
struct Odd {
  std::int64_t m;
  int e;
};
Odd oddForm(float s) {
  int e = 0;
  const float f = std::frexp(s, &e);  // s = f * 2^e, 0.5 <= |f| < 1
  Odd o{std::int64_t(std::ldexp(f, 24)), e - 24};
  while (o.m % 2 == 0) {
    o.m /= 2;
    ++o.e;
  }
  return o;
}

std::optional<VoxelPlan> exactPlan(std::span<const MatrixScale> matrices) {
  VoxelPlan plan;
  plan.int16 = true;
  plan.factor.assign(matrices.size(), 0);
  // Only matrices with a non-zero stored integer and a non-zero scale bind the slope.
  std::vector<Odd> forms(matrices.size(), Odd{0, 0});
  std::int64_t g = 0;
  int e = 0;
  bool any = false;
  for (std::size_t i = 0; i < matrices.size(); ++i) {
    const MatrixScale& m = matrices[i];
    if (!hasVoxels(m)) continue;
    if (m.min < kInt32Min || m.max > kInt32Max) return std::nullopt;
    if (!std::isfinite(m.scale) || !std::isfinite(largestMagnitude(m))) return std::nullopt;
    if ((m.min == 0 && m.max == 0) || m.scale == 0.0f) continue;
    forms[i] = oddForm(m.scale);
    g = std::gcd(g, std::abs(forms[i].m));
    e = any ? std::min(e, forms[i].e) : forms[i].e;
    any = true;
  }
  if (!any) return plan;  // every voxel is 0: slope 1
  plan.slope = std::ldexp(float(g), e);
  if (!std::isnormal(plan.slope)) return std::nullopt;
  for (std::size_t i = 0; i < matrices.size(); ++i) {
    const Odd& o = forms[i];
    if (o.m == 0) continue;
    // k = (M / g) * 2^(E - e); a factor beyond 32768 cannot hold a non-zero stored integer.
    const int shift = o.e - e;
    if (shift > 15) return std::nullopt;
    const std::int64_t k = (o.m / g) * (std::int64_t(1) << shift);
    if (std::abs(k) > 32768) return std::nullopt;
    const std::int64_t a = k * matrices[i].min, b = k * matrices[i].max;
    if (std::min(a, b) < -32768 || std::max(a, b) > 32767) return std::nullopt;
    plan.factor[i] = std::int32_t(k);
  }
  return plan;
}

}  // namespace

std::string planVoxels(std::span<const MatrixScale> matrices, VoxelChoice choice, VoxelPlan& plan) {
  plan = VoxelPlan{};
  if (choice == VoxelChoice::float32) return "";
  if (auto exact = exactPlan(matrices)) {
    plan = std::move(*exact);
    return "";
  }
  if (choice == VoxelChoice::automatic) return "";
  float amax = 0.0f;
  for (const MatrixScale& m : matrices)
    if (hasVoxels(m)) {
      const float a = largestMagnitude(m);
      if (!std::isfinite(a)) return "voxel values that are not finite cannot be stored as int16";
      amax = std::max(amax, a);
    }
  float slope = 1.0f;
  if (amax > 0.0f) {
    slope = float(double(amax) / 32767.0);
    // Rounded down, the largest value would need 32768.
    if (double(amax) / double(slope) > 32767.0) slope = std::nextafter(slope, INFINITY);
    if (!std::isnormal(slope)) {
      char why[128];
      std::snprintf(why, sizeof why,
                    "voxel values too small for int16 (largest magnitude %g): the scale factor "
                    "would not be a normal float",
                    double(amax));
      return why;
    }
  }
  plan.int16 = true;
  plan.exact = false;
  plan.slope = slope;
  return "";
}

std::int16_t requantize(float value, float slope) noexcept {
  const double q = std::nearbyint(double(value) / double(slope));
  if (std::isnan(q)) return 0;
  return std::int16_t(std::clamp(q, -32767.0, 32767.0));
}

}  // namespace nukcmd
