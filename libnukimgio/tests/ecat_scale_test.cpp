// SPDX-License-Identifier: LGPL-2.1-or-later
// The 16-bit scale both ECAT writers share, through each format's image matrix writer and
// reader: values at the float limit read back finite, and only there does the quantum leave
// 1 / s. (The ECAT 6.3 scan reader refuses scale factors above 1e8, so a scan matrix of such
// values does not read back at all.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "libnukimgio/ecat63ml.h"
#include "libnukimgio/ecat63r.h"
#include "libnukimgio/ecat63w.h"
#include "libnukimgio/ecat7ml.h"
#include "libnukimgio/ecat7r.h"
#include "libnukimgio/ecat7w.h"
#include "nuk/testutil.hpp"

namespace {

using nuk::test::TempPath;

// Kept as a float and widened to double where 32766 steps are compared with it, because the
// product can lie beyond the float range and would turn infinite in float arithmetic.
constexpr float kMax = std::numeric_limits<float>::max();

// The outcome of one round trip. rc starts at -1 and is set only by readInto, so a file that could
// not be created or a matrix that could not be written fails the check for 0 without a flag of its
// own.
struct Written {
  int rc = -1;
  float quantum = 0.0f;
  std::vector<float> back;
};

// Takes over the buffer the C reader returned through f: its n values are copied and the buffer is
// freed here. A null f leaves back empty and free accepts it. n is the count of values written, so
// the caller relies on the reader giving that many.
void readInto(Written& w, int rc, float* f, std::size_t n) {
  w.rc = rc;
  if (f != nullptr) w.back.assign(f, f + n);
  std::free(f);
}

// The blocks of the one matrix of a file.
template <class List, class Init, class Read, class Empty>
std::pair<int, int> onlyMatrix(std::FILE* fp, Init init, Read read, Empty empty) {
  List list;
  init(&list);
  std::pair<int, int> blocks{0, 0};
  // A failed read, or a directory with more or fewer matrices than one, leaves the blocks at {0,
  // 0}. The list is emptied on either way out.
  if (read(fp, &list) == 0 && list.matrix_nr == 1)
    blocks = {list.entries[0].startblk, list.entries[0].endblk};
  empty(&list);
  return blocks;
}
std::pair<int, int> ecat63Blocks(std::FILE* fp) {
  return onlyMatrix<Ecat63Matlist>(fp, ecat63InitMatlist, ecat63ReadMatlist, ecat63EmptyMatlist);
}
std::pair<int, int> ecat7Blocks(std::FILE* fp) {
  return onlyMatrix<Ecat7Matlist>(fp, ecat7InitMatlist, ecat7ReadMatlist, ecat7EmptyMatlist);
}

// One matrix of values through a format's writer and reader.
using Writer = Written (*)(const std::vector<float>&);

Written ecat63Image(const std::vector<float>& v) {
  TempPath path;
  Ecat63Mainheader mh{};
  mh.data_type = ECAT63_VAX_I2;
  mh.file_type = 2;
  Written w;
  std::FILE* fp = ecat63Create(path.c_str(), &mh);
  if (fp == nullptr) return w;
  Ecat63Imageheader h{};
  h.data_type = ECAT63_VAX_I2;
  // The values form a single row, so their count must fit a short.
  h.dimension_1 = static_cast<short>(v.size());
  h.dimension_2 = 1;
  h.ecat_calibration_fctr = 1.0f;
  if (ecat63WriteImageMatrix(fp, mat_numcod(1, 1, 1, 0, 0), &h, v.data()) == 0) {
    // Taken before the read, because the same header h is handed to the reader next and the
    // quantum wanted is the one the writer left in it.
    w.quantum = h.quant_scale;
    float* f = nullptr;
    const auto [first, last] = ecat63Blocks(fp);
    const int rc = ecat63ReadImageMatrix(fp, first, last, &h, &f);
    readInto(w, rc, f, v.size());
  }
  std::fclose(fp);
  return w;
}

Written ecat7Image(const std::vector<float>& v) {
  TempPath path;
  Ecat7Mainheader mh{};
  std::memcpy(mh.magic_number, "MATRIX72v", 9);
  mh.sw_version = 72;
  mh.file_type = ECAT7_VOLUME16;
  mh.num_planes = 1;
  mh.num_frames = 1;
  mh.ecat_calibration_factor = 1.0f;
  Written w;
  std::FILE* fp = ecat7Create(path.c_str(), &mh);
  if (fp == nullptr) return w;
  Ecat7Imageheader h{};
  h.data_type = ECAT7_SUN_I2;
  h.num_dimensions = 3;
  h.x_dimension = static_cast<short>(v.size());
  h.y_dimension = 1;
  h.z_dimension = 1;
  if (ecat7WriteImageMatrix(fp, ecat7_mat_numcod(1, 1, 0, 0, 0), &h, v.data()) == 0) {
    // As in the ECAT 6.3 function, the writer's factor is copied before h goes to the reader.
    w.quantum = h.scale_factor;
    float* f = nullptr;
    const auto [first, last] = ecat7Blocks(fp);
    const int rc = ecat7ReadImageMatrix(fp, first, last, &h, &f);
    readInto(w, rc, f, v.size());
  }
  std::fclose(fp);
  return w;
}

// The quantum the scale rule gives: 1 / s with s = 32766 / amax, both rounded to float.
float plainQuantum(const std::vector<float>& v) {
  // Infinities and NaN take no part in amax. For 1000.5, -3.25 and 0, amax is 1000.5, s is about
  // 32.7496 and the quantum about 0.030535. The two roundings to float are part of the rule: with
  // amax at the float limit they can carry 32766 quanta past FLT_MAX.
  float amax = 0.0f;
  for (float x : v)
    if (std::isfinite(x)) amax = std::max(amax, std::fabs(x));
  const auto s = static_cast<float>(32766.0 / static_cast<double>(amax));
  return static_cast<float>(1.0 / static_cast<double>(s));
}

TEST(EcatScale, ValuesAtTheFloatLimitReadBackFiniteInBothFormats) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::vector<float> v;
    bool atLimit;  // 32766 plain quanta pass FLT_MAX
  } const cases[] = {
      {"both_limits", {kMax, -kMax, 1.5f, 0.0f}, true},
      {"largest_only", {kMax, 2.0f}, true},
      {"lowest_only", {-kMax, 0.25f}, true},
      {"limit_with_infinities", {inf, kMax, -inf, NAN}, true},
      {"just_below_the_limit", {3.0e38f, -1.0e38f}, false},
      {"ordinary_range", {1000.5f, -3.25f, 0.0f}, false},
  };
  const struct {
    const char* name;
    Writer write;
  } formats[] = {{"ecat63_image", ecat63Image}, {"ecat7_image", ecat7Image}};
  for (const auto& format : formats) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(format.name) + " " + c.name);
      const Written w = format.write(c.v);
      ASSERT_EQ(w.rc, 0);
      ASSERT_EQ(w.back.size(), c.v.size());
      const float plain = plainQuantum(c.v);
      // Checks the table itself: a case marked atLimit must really overflow under the plain rule,
      // and the others must not, or the branch below would test the wrong thing.
      ASSERT_EQ(static_cast<double>(plain) * 32766.0 > static_cast<double>(kMax), c.atLimit);
      if (c.atLimit) {
        // The largest quantum that keeps 32766 steps finite.
        EXPECT_LE(static_cast<double>(w.quantum) * 32766.0, static_cast<double>(kMax));
        // One float step up would already overflow at 32766 steps, so together with the check
        // above this pins the quantum to a single float value.
        EXPECT_GT(static_cast<double>(std::nextafter(w.quantum, inf)) * 32766.0,
                  static_cast<double>(kMax));
      } else {
        EXPECT_EQ(w.quantum, plain);
      }
      for (std::size_t i = 0; i < c.v.size(); ++i) {
        const float x = c.v[i];
        // Values that are not finite are expected back as 0, while the finite ones beside them
        // keep their values.
        if (!std::isfinite(x)) {
          EXPECT_EQ(w.back[i], 0.0f) << i;
          continue;
        }
        ASSERT_TRUE(std::isfinite(w.back[i])) << i << ": " << x;
        // The difference is taken in double and may reach one whole quantum, with 0.01 percent
        // added for rounding.
        EXPECT_LE(std::fabs(static_cast<double>(w.back[i]) - x),
                  static_cast<double>(w.quantum) * 1.0001)
            << i << ": " << x;
      }
    }
  }
}

}  // namespace
