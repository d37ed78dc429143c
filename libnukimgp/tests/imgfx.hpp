// SPDX-License-Identifier: LGPL-2.1-or-later
// Small IMG records for the tests: allocated, filled from a function of the position, and
// optionally mirrored first so that their tables no longer follow the voxel block.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "libnukimgio/img.h"
#include "libnukimgp/imgtransform.h"

namespace imgfx {

using Fill = std::function<float(int z, int y, int x, int t)>;

// Which tables are reversed before the values are filled in.
struct Mirror {
  bool x = false, y = false, z = false;
};

class Image {
 public:
  Image() { imgInit(&img_); }
  Image(int z, int y, int x, int t) : Image() { EXPECT_EQ(imgAllocate(&img_, z, y, x, t), 0); }
  Image(int z, int y, int x, int t, const Fill& f, Mirror mirror = {}) : Image(z, y, x, t) {
    if (mirror.x) imgMirrorX(&img_);
    if (mirror.y) imgMirrorY(&img_);
    if (mirror.z) imgMirrorZ(&img_);
    fill(f);
  }
  ~Image() { imgEmpty(&img_); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  IMG* get() { return &img_; }
  IMG* operator->() { return &img_; }
  float& at(int z, int y, int x, int t) { return img_.m[z][y][x][t]; }

  void fill(const Fill& f) {
    forEach([&](int z, int y, int x, int t) { at(z, y, x, t) = f(z, y, x, t); });
  }
  // fn(z, y, x, t) over every position in visiting order.
  template <class Fn>
  void forEach(Fn fn) const {
    for (int z = 0; z < img_.dimZ; ++z)
      for (int y = 0; y < img_.dimY; ++y)
        for (int x = 0; x < img_.dimX; ++x)
          for (int t = 0; t < img_.dimT; ++t) fn(z, y, x, t);
  }
  // All values in visiting order.
  std::vector<float> values() const {
    std::vector<float> v;
    forEach([&](int z, int y, int x, int t) { v.push_back(img_.m[z][y][x][t]); });
    return v;
  }
  // Counts positions where the value differs (bitwise for NaN) from f, reporting the first.
  int mismatches(const Fill& f) const {
    int bad = 0;
    forEach([&](int z, int y, int x, int t) {
      const float got = img_.m[z][y][x][t];
      const float want = f(z, y, x, t);
      const bool same = (got == want) || (got != got && want != want);
      if (!same && bad++ == 0) {
        ADD_FAILURE() << "at z=" << z << " y=" << y << " x=" << x << " t=" << t << ": got " << got
                      << ", want " << want;
      }
    });
    return bad;
  }

 private:
  IMG img_;
};

// Values that differ at every position, small integers and fractions so that sums are exact.
inline float pattern(int z, int y, int x, int t) {
  return static_cast<float>(((z * 7 + y * 5 + x * 3 + t * 11) % 23) - 9) * 0.25f;
}

}  // namespace imgfx
