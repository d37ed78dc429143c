// SPDX-License-Identifier: LGPL-2.1-or-later
// The view of a matrix subheader that the per-matrix readers, the matrix writers and the
// study layer all ask: one set of overloads per format, beside its layout table
// (ecat63_layout.hpp, ecat7_layout.hpp), so that what a subheader says about its pixels has
// one home.
//
//   const nuk::ecat::SubheaderView v = nuk::ecat7::view(imageheader);
//   v.pixels     pixel count: 0 when a dimension is below 1 or the count exceeds INT_MAX
//   v.x, v.y, v.z  columns, rows, planes (1 for a 2D matrix)
//   v.blocks     subheader blocks before the pixels
//   v.scale      stored value to value; v.startMs, v.durationMs; v.decay (1 where none)
//   v.dataType   the data type code
#pragma once

#include <climits>
#include <cstdint>
#include <initializer_list>

namespace nuk::ecat {

struct SubheaderView {
  std::int64_t x = 0, y = 0, z = 0;
  std::int64_t pixels = 0;
  int blocks = 1;
  int dataType = 0;
  float scale = 1.0f;
  double startMs = 0, durationMs = 0;
  float decay = 1.0f;
};

// The product in 64 bits, or 0 when a factor is below 1 (a negative pair must not multiply
// into a positive count) or the count does not fit the int the formats count in.
constexpr std::int64_t checkedCount(std::initializer_list<std::int64_t> factors) noexcept {
  std::int64_t n = 1;
  for (std::int64_t f : factors) {
    if (f < 1) return 0;
    n *= f;  // at most three factors below 2^16 each, or one sum of 64: no overflow
  }
  return n <= INT_MAX ? n : 0;
}

// The fields that every subheader record names alike.
template <class Rec>
constexpr SubheaderView commonView(const Rec& h, std::int64_t x, std::int64_t y,
                                   std::int64_t z) noexcept {
  SubheaderView v;
  v.x = x;
  v.y = y;
  v.z = z;
  v.pixels = checkedCount({x, y, z});
  v.dataType = h.data_type;
  v.startMs = h.frame_start_time;
  v.durationMs = h.frame_duration;
  return v;
}

}  // namespace nuk::ecat
