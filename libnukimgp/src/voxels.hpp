// SPDX-License-Identifier: LGPL-2.1-or-later
// Visiting the voxels of IMG records through their pointer tables, in the order plane, row,
// column, frame. A row whose voxel curves follow one another in the voxel block (every row
// of a record that no mirror has touched) is handed over as one run of columns x frames
// floats, so the loops over it are as plain as a loop over the block; the curves of any
// other row go one at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libnukimgio/img.h"

namespace nuk::imgp {

inline constexpr int kStatusOccupied = 2;

// status 2: allocated with imgAllocate and not emptied.
inline bool occupied(const IMG* img) noexcept {
  return img != nullptr && img->status == kStatusOccupied && img->m != nullptr;
}

// Planes x rows x columns, the number of voxel curves.
inline std::size_t voxelCount(const IMG& img) noexcept {
  return static_cast<std::size_t>(img.dimZ) * img.dimY * img.dimX;
}

// The curves of the row start one frame count after another. Compared as addresses, as
// the pointers need not lie in one array as far as the language knows.
inline bool rowIsRun(float* const* row, std::size_t columns, std::size_t frames) noexcept {
  const auto first = reinterpret_cast<std::uintptr_t>(row[0]);
  const std::size_t step = frames * sizeof(float);
  for (std::size_t x = 1; x < columns; ++x) {
    if (reinterpret_cast<std::uintptr_t>(row[x]) - first != x * step) return false;
  }
  return true;
}

// fn(float* values, std::size_t count) over every value of img, in visiting order.
template <class Fn>
void forEachRun(const IMG& img, Fn&& fn) {
  const std::size_t X = img.dimX, T = img.dimT;
  if (X == 0 || T == 0) return;
  for (std::size_t z = 0; z < img.dimZ; ++z) {
    for (std::size_t y = 0; y < img.dimY; ++y) {
      float** row = img.m[z][y];
      if (rowIsRun(row, X, T)) {
        fn(row[0], X * T);
      } else {
        for (std::size_t x = 0; x < X; ++x) fn(row[x], T);
      }
    }
  }
}

// fn(float* a, float* b, std::size_t count) over the values of a and b at the same positions;
// the two records have the same planes, rows, columns and frames.
template <class Fn>
void forEachRunPair(const IMG& a, const IMG& b, Fn&& fn) {
  const std::size_t X = a.dimX, T = a.dimT;
  if (X == 0 || T == 0) return;
  for (std::size_t z = 0; z < a.dimZ; ++z) {
    for (std::size_t y = 0; y < a.dimY; ++y) {
      float** ra = a.m[z][y];
      float** rb = b.m[z][y];
      if (rowIsRun(ra, X, T) && rowIsRun(rb, X, T)) {
        fn(ra[0], rb[0], X * T);
      } else {
        for (std::size_t x = 0; x < X; ++x) fn(ra[x], rb[x], T);
      }
    }
  }
}

// fn(float* curve) for every voxel curve of img (dimT floats), in visiting order.
template <class Fn>
void forEachCurve(const IMG& img, Fn&& fn) {
  for (std::size_t z = 0; z < img.dimZ; ++z) {
    for (std::size_t y = 0; y < img.dimY; ++y) {
      float** row = img.m[z][y];
      for (std::size_t x = 0; x < img.dimX; ++x) fn(row[x]);
    }
  }
}

// fn(float* curve, float* other) for the voxel curves of a and b at the same plane, row and
// column, over a's planes, rows and columns (b has at least as many).
template <class Fn>
void forEachCurvePair(const IMG& a, const IMG& b, Fn&& fn) {
  for (std::size_t z = 0; z < a.dimZ; ++z) {
    for (std::size_t y = 0; y < a.dimY; ++y) {
      float** ra = a.m[z][y];
      float** rb = b.m[z][y];
      for (std::size_t x = 0; x < a.dimX; ++x) fn(ra[x], rb[x]);
    }
  }
}

}  // namespace nuk::imgp
