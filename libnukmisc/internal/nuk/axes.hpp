// SPDX-License-Identifier: LGPL-2.1-or-later
// Voxel grids whose affine (row-major 4 x 4, voxel index to world millimetres) is a
// permutation of the axes with flips, times the voxel sizes, plus a translation: which world
// axis each voxel axis runs along and in which direction, and the reordering that carries a
// grid onto another one of the same world axes. Image formats without rotations (ECAT,
// Analyze) exchange volumes with NIfTI through this, never by resampling.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace nuk {

struct GridAxes {
  std::array<int, 3> world{};      // world axis (0 x, 1 y, 2 z) of voxel axis c
  std::array<int, 3> sign{};       // +1: the index grows along the world axis; -1 against it
  std::array<double, 3> size{};    // voxel size along voxel axis c (mm), above 0
  std::array<double, 3> offset{};  // the translation column
};

// The axes of an affine, or false when its 3 x 3 part is not a permutation with flips times
// positive sizes (an off-axis entry above tol times the column's size counts as a rotation
// or shear).
inline bool gridAxesOf(const std::array<double, 16>& a, GridAxes& out, double tol = 1e-4) noexcept {
  bool used[3] = {false, false, false};
  for (std::size_t c = 0; c < 3; ++c) {
    std::size_t best = 0;
    for (std::size_t r = 1; r < 3; ++r)
      if (std::fabs(a[r * 4 + c]) > std::fabs(a[best * 4 + c])) best = r;
    const double s = a[best * 4 + c];
    if (!std::isfinite(s) || s == 0.0 || used[best]) return false;
    for (std::size_t r = 0; r < 3; ++r)
      if (r != best && !(std::fabs(a[r * 4 + c]) <= tol * std::fabs(s))) return false;
    used[best] = true;
    out.world[c] = static_cast<int>(best);
    out.sign[c] = s > 0 ? 1 : -1;
    out.size[c] = std::fabs(s);
  }
  for (std::size_t r = 0; r < 3; ++r) {
    out.offset[r] = a[r * 4 + 3];
    if (!std::isfinite(out.offset[r])) return false;
  }
  return true;
}

// Voxel axis t of the target grid runs along source axis from[t], reversed when reverse[t]:
// target index i on that axis is source index n - 1 - i there.
struct AxisMap {
  std::array<int, 3> from{};
  std::array<bool, 3> reverse{};
};

// The map from the source axes to the target axes that puts each target axis on the world
// axis its affine gives, in its direction. Both must be grids of all three world axes.
inline AxisMap axisMapBetween(const GridAxes& source, const GridAxes& target) noexcept {
  AxisMap m;
  for (std::size_t t = 0; t < 3; ++t)
    for (std::size_t c = 0; c < 3; ++c)
      if (source.world[c] == target.world[t]) {
        m.from[t] = static_cast<int>(c);
        m.reverse[t] = source.sign[c] != target.sign[t];
      }
  return m;
}

// Strides of a source grid of dims n (axis 0 fastest, step elements apart) seen from the
// target: visiting target (i0, i1, i2) reads source element base + i0*st[0] + i1*st[1] +
// i2*st[2]; targetDims receives the target's dimensions.
struct MappedStrides {
  long long base = 0;
  std::array<long long, 3> st{};
  std::array<int, 3> targetDims{};
};

inline MappedStrides mappedStrides(const AxisMap& m, const std::array<int, 3>& n,
                                   long long step = 1) noexcept {
  const std::array<long long, 3> srcStride = {step, step * n[0], step * n[0] * n[1]};
  MappedStrides s;
  for (std::size_t t = 0; t < 3; ++t) {
    const auto c = static_cast<std::size_t>(m.from[t]);
    s.targetDims[t] = n[c];
    if (m.reverse[t]) {
      s.base += srcStride[c] * (n[c] - 1);
      s.st[t] = -srcStride[c];
    } else {
      s.st[t] = srcStride[c];
    }
  }
  return s;
}

}  // namespace nuk
