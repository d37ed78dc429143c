// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgp/imgproc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "imgfx.hpp"

namespace {

using imgfx::Image;
using imgfx::Mirror;
using imgfx::pattern;

// Checks the voxel arithmetic, masking, logarithm, raw-rate conversion, mean curves, extremes,
// range templates and frame integration of the image library. A typical test fills Image fixtures
// from a function of plane, row, column and frame, runs one library call, and compares the voxels
// with values worked out in the test from the same function. Many cases run under several Mirror
// settings, so a routine that ignores the order given by the pointer tables yields values at the
// wrong positions. Refusal tests pin the return codes and also what a failed call may leave behind
// in its outputs.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A second pattern, with zeros and divisors at and just above the quotient threshold.
float divisors(int z, int y, int x, int t) {
  // The selector runs through the six cases as the coordinates change, so each kind of divisor
  // meets different values of the first image. For example z=0, y=1, x=0, t=1 gives 3, the value
  // just above the threshold.
  switch ((z + 2 * y + 3 * x + t) % 6) {
    case 0:
      return 0.0f;
    case 1:
      return 0.00001f;  // the float nearest 1e-5 lies below it: no divisor
    case 2:
      return -0.0000099f;
    case 3:
      return 0.0000100001f;  // just above 1e-5: a divisor
    case 4:
      return -2.5f;
    default:
      return static_cast<float>(x + 1);
  }
}

// Reference model for one voxel, computed in double. A quotient whose divisor does not exceed the
// threshold in magnitude is 0, not infinity. The threshold is a parameter because the callers
// differ: 1e-5 for two whole images, 1e-8 for a single-frame divisor and 0 for a constant.
double apply(char op, double a, double b, double threshold) {
  switch (op) {
    case '+':
      return a + b;
    case '-':
      return a - b;
    case '/':
    case ':':
      return std::fabs(b) > threshold ? a / b : 0.0;
    // The characters '*', '.' and 'x' all mean a product and end here. An unknown character would
    // multiply too, so this helper cannot serve for refusal cases.
    default:
      return a * b;
  }
}

struct MirrorCase {
  const char* name;
  Mirror a, b;
};
// Each image gets its own order, so the two operands often disagree about which block position
// belongs to a given voxel. Pairing voxels by block offset would pass only the first case.
const MirrorCase kMirrors[] = {
    {"block_order", {}, {}},
    {"first_mirrored_x", {true, false, false}, {}},
    {"second_mirrored_yz", {}, {false, true, true}},
    {"second_mirrored_xz", {}, {true, false, true}},
    {"both_mirrored", {true, true, false}, {false, true, true}},
};

TEST(ImgArithm, EveryOperationAtEveryPosition) {
  for (const auto& mc : kMirrors) {
    for (char op : std::string("+-*.x/:")) {
      // Zero and negative limits both mean that no limit applies; only 1.5 caps the results.
      for (float limit : {0.0f, -1.0f, 1.5f}) {
        SCOPED_TRACE(std::string(mc.name) + " op " + op + " limit " + std::to_string(limit));
        Image a(2, 3, 4, 3, pattern, mc.a), b(2, 3, 4, 3, divisors, mc.b);
        ASSERT_EQ(imgArithm(a.get(), b.get(), op, limit), 0);
        EXPECT_EQ(a.mismatches([&](int z, int y, int x, int t) {
          // The double result is rounded to float before the limit is applied, and the limit works
          // on the upper side only, so large negative results pass through unchanged.
          auto r = static_cast<float>(apply(op, pattern(z, y, x, t), divisors(z, y, x, t), 1e-5));
          if (limit > 0 && r > limit) r = limit;
          return r;
        }),
                  0);
        // The second operand is input only and must come out unchanged.
        EXPECT_EQ(b.mismatches(divisors), 0);
      }
    }
  }
}

TEST(ImgArithm, ImageWithItself) {
  // The image has 4 rows of 3 columns, so every one of the six values occurs twice in each frame.
  // They include zero and two magnitudes that do not count as divisors.
  auto values = [](int, int y, int x, int) {
    const float v[] = {0.0f, 1.0f, -3.5f, 0.00001f, 0.0000099f, 7.0f};
    return v[(y * 3 + x) % 6];
  };
  struct Case {
    char op;
    std::function<float(float)> want;
  };
  // Both operands are the same record, so each voxel must be read in full before it is
  // overwritten. For '/', 1, -3.5 and 7 give 1, while 0, 0.00001f and 0.0000099f give 0 because
  // none of them exceeds 1e-5 in double.
  const Case cases[] = {{'+', [](float v) { return 2 * v; }},
                        {'-', [](float) { return 0.0f; }},
                        {'x', [](float v) { return v * v; }},
                        {'/', [](float v) { return std::fabs(v) > 0.00001 ? 1.0f : 0.0f; }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    Image a(1, 4, 3, 2, values, Mirror{true, false, false});
    // The largest result is 7 * 7 = 49, far below this limit, so a positive limit that is never
    // reached must change nothing.
    ASSERT_EQ(imgArithm(a.get(), a.get(), c.op, 10000000), 0);
    EXPECT_EQ(a.mismatches([&](int z, int y, int x, int t) { return c.want(values(z, y, x, t)); }),
              0);
  }
}

TEST(ImgArithm, LimitAfterSum) {
  Image a(1, 1, 3, 1), b(1, 1, 3, 1);
  const float av[] = {4, 3, 2}, bv[] = {4, 2, 2};
  for (int x = 0; x < 3; ++x) a.at(0, 0, x, 0) = av[x], b.at(0, 0, x, 0) = bv[x];
  // The limit acts on the sum, not on the operands: 4+4=8 is cut to 5, 3+2=5 equals the limit and
  // stays, and 2+2=4 is below it.
  ASSERT_EQ(imgArithm(a.get(), b.get(), '+', 5), 0);
  EXPECT_EQ(a.values(), (std::vector<float>{5, 5, 4}));
}

TEST(ImgArithm, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    int z, y, x, t;
    int planeNumber;  // of b's first plane
    char op;
    int rc;
  };
  // The first image is 1 x 4 x 4 with 2 frames, and each row departs from it in one respect.
  // Columns, rows and unknown operations share code 1, planes and plane numbers give 2, and
  // surplus frames give 3.
  const Case cases[] = {
      {"more_columns", 1, 4, 5, 2, 0, '+', 1},   {"more_rows", 1, 5, 4, 2, 0, '+', 1},
      {"more_planes", 2, 4, 4, 2, 0, '+', 2},    {"plane_number", 1, 4, 4, 2, 7, '+', 2},
      {"more_frames", 1, 4, 4, 3, 0, '+', 3},    {"unknown_operation", 1, 4, 4, 2, 0, '?', 1},
      {"operation_nul", 1, 4, 4, 2, 0, '\0', 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image a(1, 4, 4, 2, pattern), b(c.z, c.y, c.x, c.t, pattern);
    b->planeNumber[0] = c.planeNumber;
    EXPECT_EQ(imgArithm(a.get(), b.get(), c.op, 0), c.rc);
    // Arguments have to be checked before the first voxel is written, since a refused call leaves
    // the first image as it was.
    EXPECT_EQ(a.mismatches(pattern), 0);
  }
  Image a(1, 4, 4, 2, pattern), empty;
  EXPECT_EQ(imgArithm(a.get(), empty.get(), '+', 0), 1);
  EXPECT_EQ(imgArithm(empty.get(), a.get(), '+', 0), 1);
  EXPECT_EQ(imgArithm(a.get(), nullptr, '+', 0), 1);
  EXPECT_EQ(imgArithmOneFrame(nullptr, a.get(), '+', 0), 1);
  EXPECT_EQ(imgArithmConst(nullptr, 1, '+', 0), 1);
  EXPECT_EQ(a.mismatches(pattern), 0);
}

TEST(ImgArithmOneFrame, FirstFrameOfSecondImage) {
  for (const auto& mc : kMirrors) {
    for (char op : std::string("+-x/")) {
      SCOPED_TRACE(std::string(mc.name) + " op " + op);
      Image a(2, 3, 4, 10, pattern, mc.a), b(2, 3, 4, 1, divisors, mc.b);
      ASSERT_EQ(imgArithmOneFrame(a.get(), b.get(), op, 0), 0);
      EXPECT_EQ(a.mismatches([&](int z, int y, int x, int t) {
        // Frame 0 of the second image serves all ten frames of the first. The threshold is 1e-8
        // here, so 0.00001f and -0.0000099f, which count as zero in imgArithm, are real divisors
        // in this function.
        return static_cast<float>(apply(op, pattern(z, y, x, t), divisors(z, y, x, 0), 1e-8));
      }),
                0);
    }
  }
}

TEST(ImgArithmOneFrame, TinyDivisorZeroesEveryFrame) {
  Image a(1, 1, 2, 10, pattern), b(1, 1, 2, 1);
  // The two divisors lie on either side of 1e-8: 1e-9 must zero all ten frames of its voxel, while
  // 2e-8 must divide them.
  b.at(0, 0, 0, 0) = 1e-9f;
  b.at(0, 0, 1, 0) = 2e-8f;
  ASSERT_EQ(imgArithmOneFrame(a.get(), b.get(), '/', 0), 0);
  EXPECT_EQ(a.mismatches([](int, int, int x, int t) {
    // Dividing by the stored float widened to double keeps the rounding to a single step at the
    // end. The literal 2e-8 as a double would be a slightly different divisor.
    return x == 0 ? 0.0f : static_cast<float>(pattern(0, 0, 1, t) / double{2e-8f});
  }),
            0);
}

TEST(ImgArithmOneFrame, SameRecordUsesTheOriginalFirstFrame) {
  Image a(1, 2, 2, 3, pattern);
  // Subtracting a record's first frame from itself turns frame 0 into zeros. If the operand were
  // read again after that write, later frames would lose 0 instead of the original first value, so
  // it has to be kept before the loop over frames.
  ASSERT_EQ(imgArithmOneFrame(a.get(), a.get(), '-', 0), 0);
  EXPECT_EQ(a.mismatches([](int z, int y, int x, int t) {
    return pattern(z, y, x, t) - pattern(z, y, x, 0);
  }),
            0);
}

TEST(ImgArithmOneFrame, Refusals) {
  Image a(1, 2, 2, 3, pattern), cols(1, 2, 3, 1), planes(2, 2, 2, 1), numbered(1, 2, 2, 1);
  // The sizes match and only the plane number differs, which shares code 2 with a wrong number of
  // planes.
  numbered->planeNumber[0] = 3;
  EXPECT_EQ(imgArithmOneFrame(a.get(), cols.get(), '+', 0), 1);
  EXPECT_EQ(imgArithmOneFrame(a.get(), planes.get(), '+', 0), 2);
  EXPECT_EQ(imgArithmOneFrame(a.get(), numbered.get(), '+', 0), 2);
  EXPECT_EQ(imgArithmOneFrame(a.get(), a.get(), '%', 0), 1);
  EXPECT_EQ(a.mismatches(pattern), 0);
}

TEST(ImgArithmConst, OperationsAndLimit) {
  struct Case {
    char op;
    float operand, limit;
  };
  // The limits cover none (0), negative and so without effect (-1), and active (2 and 1). The last
  // row divides by 1e-30, which must work because a constant divisor has no threshold above zero.
  const Case cases[] = {{'+', 1.5f, 0},  {'-', 0.25f, 0}, {'*', -2, 0},    {'.', 3, 2},
                        {'x', 0.5f, -1}, {'/', 3, 0},     {':', -0.7f, 1}, {'/', 1e-30f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    Image a(2, 2, 3, 2, pattern, Mirror{false, true, true});
    ASSERT_EQ(imgArithmConst(a.get(), c.operand, c.op, c.limit), 0);
    EXPECT_EQ(a.mismatches([&](int z, int y, int x, int t) {
      auto r = static_cast<float>(apply(c.op, pattern(z, y, x, t), c.operand, 0));
      return c.limit > 0 && r > c.limit ? c.limit : r;
    }),
              0);
  }
}

TEST(ImgArithmConst, Refusals) {
  Image a(1, 2, 2, 2, pattern), empty;
  EXPECT_EQ(imgArithmConst(a.get(), 0, '/', 0), 2);
  // Negative zero compares equal to zero, so it is refused as a divisor just like 0.
  EXPECT_EQ(imgArithmConst(a.get(), -0.0f, ':', 0), 2);
  EXPECT_EQ(imgArithmConst(a.get(), 1, '^', 0), 1);
  EXPECT_EQ(imgArithmConst(empty.get(), 1, '+', 0), 1);
  EXPECT_EQ(a.mismatches(pattern), 0);
  // Dividing by 1 succeeds and leaves the values equal, so the pattern can still be checked
  // afterwards. The product with 0 has to come last because it wipes the image.
  EXPECT_EQ(imgArithmConst(a.get(), 1, ':', 0), 0);
  EXPECT_EQ(a.mismatches(pattern), 0);
  EXPECT_EQ(imgArithmConst(a.get(), 0, '*', 0), 0);  // only the quotient refuses 0
}

TEST(ImgFillOutsideMask, FillsWhereTheMaskIsZero) {
  auto maskValue = [](int z, int y, int x, int t) {
    // Zero in the later mask frames would cause every voxel to be filled if they were consulted.
    if (t > 0) return 0.0f;  // later mask frames are not read
    const int k = (z + y * 3 + x) % 4;
    // Only a value equal to zero lies outside the mask, and -0.0 does. NaN compares unequal to
    // zero, so it counts as inside, as 0.5 does.
    return k == 0 ? 0.0f : k == 1 ? -0.0f : k == 2 ? 0.5f : kNaN;
  };
  for (const auto& mc : kMirrors) {
    SCOPED_TRACE(mc.name);
    // The mask may be larger than the image and have other frame counts.
    Image a(2, 3, 4, 3, pattern, mc.a), mask(3, 4, 5, 2, maskValue, mc.b);
    ASSERT_EQ(imgFillOutsideMask(a.get(), mask.get(), -1.25f), 0);
    EXPECT_EQ(a.mismatches([&](int z, int y, int x, int t) {
      // The decision comes from mask frame 0 and applies to all frames of the voxel. At z=0, y=0,
      // x=0 the selector is 0 and every frame becomes -1.25; at y=1 it is 3, NaN, and the pattern
      // stays.
      return maskValue(z, y, x, 0) == 0.0f ? -1.25f : pattern(z, y, x, t);
    }),
              0);
  }
}

TEST(ImgFillOutsideMask, Refusals) {
  struct Case {
    const char* name;
    int z, y, x;
  };
  // Each mask is short by one in a single dimension of the 2 x 3 x 4 image, so each of the three
  // size checks is needed to get code 3.
  const Case smaller[] = {
      {"fewer_planes", 1, 3, 4}, {"fewer_rows", 2, 2, 4}, {"fewer_columns", 2, 3, 3}};
  Image a(2, 3, 4, 2, pattern), empty;
  for (const auto& c : smaller) {
    SCOPED_TRACE(c.name);
    Image mask(c.z, c.y, c.x, 1);
    EXPECT_EQ(imgFillOutsideMask(a.get(), mask.get(), 9), 3);
  }
  Image mask(2, 3, 4, 1);
  EXPECT_EQ(imgFillOutsideMask(empty.get(), mask.get(), 9), 1);
  EXPECT_EQ(imgFillOutsideMask(a.get(), empty.get(), 9), 2);
  EXPECT_EQ(imgFillOutsideMask(a.get(), nullptr, 9), 2);
  EXPECT_EQ(a.mismatches(pattern), 0);
}

TEST(ImgLog10Values, LogarithmOrZero) {
  // Values without a finite logarithm, here 0, -5 and NaN, become 0. So does 1, whose logarithm
  // really is 0; the two cannot be told apart afterwards.
  const float in[] = {100, 1, 0, -5, 0.001f, kNaN, 3};
  Image a(1, 1, 7, 1);
  for (int x = 0; x < 7; ++x) a.at(0, 0, x, 0) = in[x];
  a->status = 3;  // a record with errors is processed too
  ASSERT_EQ(imgLog10Values(a.get()), 0);
  const std::vector<float> want = {2,
                                   0,
                                   0,
                                   0,
                                   static_cast<float>(std::log10(double{0.001f})),
                                   0,
                                   static_cast<float>(std::log10(3.0))};
  EXPECT_EQ(a.values(), want);
  a->status = 2;
  Image empty;
  EXPECT_EQ(imgLog10Values(empty.get()), 1);
  EXPECT_EQ(imgLog10Values(nullptr), 1);
  IMG bare;
  imgInit(&bare);
  bare.status = 3;  // marked by a reader, but without voxels
  // Status 3 passes the check on the state of the record, so the absence of voxels needs a check
  // of its own, with code 2 instead of 1.
  EXPECT_EQ(imgLog10Values(&bare), 2);
}

TEST(ImgRawRateConvert, MultipliesOrDividesByTheDuration) {
  for (int op : {0, 1}) {
    SCOPED_TRACE(op);
    Image a(1, 2, 2, 3, pattern, Mirror{true, true, false});
    // Type 2 marks raw data, the only type converted in these tests.
    a->type = 2;
    const float start[] = {0, 60, 90}, end[] = {60, 90, 210};
    for (int t = 0; t < 3; ++t) a->frameStart[t] = start[t], a->frameEnd[t] = end[t];
    ASSERT_EQ(imgRawRateConvert(a.get(), op), 0);
    EXPECT_EQ(a.mismatches([&](int z, int y, int x, int t) {
      const float d = end[t] - start[t];
      // The durations are 60, 30 and 120. For op 1 the reciprocal is rounded to float first and
      // then multiplied, because v * (1/30) may differ in the last bit from v / 30.
      const float f = op == 0 ? d : static_cast<float>(1.0 / d);
      return pattern(z, y, x, t) * f;
    }),
              0);
  }
}

TEST(ImgRawRateConvert, RefusalsAndOtherTypes) {
  Image a(1, 2, 2, 2, pattern), empty;
  a->frameEnd[0] = 60;
  // The second frame starts and ends at 10, so it has no length, while the first frame is valid.
  // Code 4 with unchanged voxels therefore shows that all durations are checked before the first
  // frame is scaled.
  a->frameStart[1] = 10;
  a->frameEnd[1] = 10;
  a->type = 1;
  EXPECT_EQ(imgRawRateConvert(a.get(), 0), 0);  // image data: nothing to do
  a->type = 2;
  EXPECT_EQ(imgRawRateConvert(a.get(), 0), 4);
  a->frameEnd[1] = kNaN;
  EXPECT_EQ(imgRawRateConvert(a.get(), 1), 4);
  // The frame times are still unusable here, yet the code is 1: the operation is checked before
  // the durations.
  EXPECT_EQ(imgRawRateConvert(a.get(), 2), 1);
  EXPECT_EQ(imgRawRateConvert(a.get(), -1), 1);
  EXPECT_EQ(imgRawRateConvert(nullptr, 0), 2);
  EXPECT_EQ(imgRawRateConvert(empty.get(), 0), 3);
  EXPECT_EQ(a.mismatches(pattern), 0);
}

// Part of the statistics: mean curves.

TEST(ImgMeanCurve, MeansOfEveryFrame) {
  Image twos(2, 3, 3, 4, [](int, int, int, int) { return 2.0f; });
  // The curve starts at -1, so a frame that was never written would show.
  std::vector<float> curve(4, -1);
  ASSERT_EQ(imgMeanCurve(twos.get(), curve.data()), 0);
  EXPECT_EQ(curve, std::vector<float>(4, 2.0f));
  curve.resize(5);
  for (const auto& mc : kMirrors) {
    SCOPED_TRACE(mc.name);
    Image a(2, 3, 4, 5, pattern, mc.a);
    ASSERT_EQ(imgMeanCurve(a.get(), curve.data()), 0);
    for (int t = 0; t < 5; ++t) {
      double sum = 0;  // the pattern's sums are exact in float and double alike
      // forEach visits the voxels of all frames, so those of other frames contribute 0. One frame
      // has 2 * 3 * 4 = 24 voxels, hence the divisor below.
      a.forEach([&](int z, int y, int x, int tt) { sum += tt == t ? pattern(z, y, x, t) : 0; });
      EXPECT_EQ(curve[t], static_cast<float>(sum / 24)) << t;
    }
  }
}

TEST(ImgMeanCurve, ManyFrames) {
  // More frames than are summed in one pass over the voxels.
  Image a(1, 2, 3, 600, [](int, int y, int x, int t) { return static_cast<float>(t + y * 3 + x); });
  std::vector<float> curve(600);
  ASSERT_EQ(imgMeanCurve(a.get(), curve.data()), 0);
  // Within a frame y * 3 + x takes the values 0 to 5, with mean 2.5, so frame t must average t +
  // 2.5. A frame dropped or counted twice where one pass ends and the next begins would break
  // this.
  for (int t = 0; t < 600; ++t) ASSERT_EQ(curve[t], static_cast<float>(t) + 2.5f) << t;
}

TEST(ImgMaskMeanCurve, MaskedMeans) {
  for (const auto& mc : kMirrors) {
    SCOPED_TRACE(mc.name);
    Image a(2, 3, 4, 3, pattern, mc.a);
    // One voxel selected: its own curve.
    Image one(
        2, 3, 4, 2,
        [](int z, int y, int x, int t) {
          // The selecting value 0.5 must not act as a weight, or the curve would be halved. The
          // second mask frame is all ones and would select the whole image if it were read.
          return t == 0 && z == 1 && y == 2 && x == 1 ? 0.5f : (t == 1 ? 1.0f : 0.0f);
        },
        mc.b);
    std::vector<float> curve(3);
    ASSERT_EQ(imgMaskMeanCurve(a.get(), one.get(), curve.data()), 0);
    EXPECT_EQ(curve,
              (std::vector<float>{pattern(1, 2, 1, 0), pattern(1, 2, 1, 1), pattern(1, 2, 1, 2)}));
    // Every other column selected, by a larger mask.
    Image half(
        3, 3, 5, 1, [](int, int, int x, int) { return x % 2 ? -1.0f : 0.0f; }, mc.b);
    // Negative mask values select too. The mask has an extra plane and column, which must be
    // ignored.
    ASSERT_EQ(imgMaskMeanCurve(a.get(), half.get(), curve.data()), 0);
    for (int t = 0; t < 3; ++t) {
      double sum = 0;
      for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 3; ++y)
          for (int x = 1; x < 4; x += 2) sum += pattern(z, y, x, t);
      // Columns 1 and 3 are selected in 3 rows and 2 planes, which makes 12 voxels.
      EXPECT_EQ(curve[t], static_cast<float>(sum / 12)) << t;
    }
  }
}

TEST(ImgMaskMeanCurve, Refusals) {
  Image a(2, 3, 4, 3, pattern), zero(2, 3, 4, 1), empty, smallMask(2, 3, 3, 1, pattern);
  std::vector<float> curve = {7, 8, 9};
  // A mask that selects nothing leaves no voxel to divide by and returns 5. The first curve value
  // is then 0 and the other two stay as they were.
  EXPECT_EQ(imgMaskMeanCurve(a.get(), zero.get(), curve.data()), 5);
  EXPECT_EQ(curve, (std::vector<float>{0, 8, 9}));
  EXPECT_EQ(imgMeanCurve(empty.get(), curve.data()), 1);
  EXPECT_EQ(imgMeanCurve(nullptr, curve.data()), 1);
  EXPECT_EQ(imgMeanCurve(a.get(), nullptr), 2);
  EXPECT_EQ(imgMaskMeanCurve(a.get(), empty.get(), curve.data()), 3);
  EXPECT_EQ(imgMaskMeanCurve(a.get(), smallMask.get(), curve.data()), 6);
  IMG bare;
  imgInit(&bare);
  bare.status = 3;
  EXPECT_EQ(imgMeanCurve(&bare, curve.data()), 4);
  // The refusals since the empty mask have not touched the curve.
  EXPECT_EQ(curve, (std::vector<float>{0, 8, 9}));
}

TEST(ImgMeanCurveIntegral, DurationTimesMean) {
  Image a(
      1, 2, 2, 2,
      [](int, int y, int x, int t) {
        return static_cast<float>(t == 0 ? y + x : 2 + y + x);  // means 1 and 3
      },
      Mirror{true, false, false});
  a->frameStart[1] = a->frameEnd[0] = 60;
  a->frameEnd[1] = 120;
  float r = -1;
  // The integral is 60 s * 1 + 60 s * 3 = 240.
  ASSERT_EQ(imgMeanCurveIntegral(a.get(), &r), 0);
  EXPECT_EQ(r, 240.0f);
  a->frameEnd[1] = 60;  // no length: the first frame's part stays
  EXPECT_EQ(imgMeanCurveIntegral(a.get(), &r), 4);
  EXPECT_EQ(r, 60.0f);
  // Now the first frame has no length either, so nothing is added before the function stops, and
  // the result is 0 and not the 60 left by the previous call.
  a->frameEnd[0] = 0;
  EXPECT_EQ(imgMeanCurveIntegral(a.get(), &r), 4);
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(imgMeanCurveIntegral(a.get(), nullptr), 2);
  Image empty;
  EXPECT_EQ(imgMeanCurveIntegral(empty.get(), &r), 1);
  IMG bare;
  imgInit(&bare);
  bare.status = 3;
  r = 5;
  EXPECT_EQ(imgMeanCurveIntegral(&bare, &r), 3);
  // A record without voxels still sets the result to 0, so the earlier 5 cannot be taken for an
  // answer.
  EXPECT_EQ(r, 0.0f);
}

// Extreme values: visiting order decides ties of sign and where the first value comes from.
struct ExtremeCase {
  const char* name;
  std::vector<float> values;  // one row of one plane, one frame
  // absMax is the value of greatest magnitude with its sign kept: for {-7, 5} it is -7, not 7.
  // When magnitudes tie, the value visited first wins.
  float max, absMax, min;
};
// NaN is skipped wherever it stands, even in first place where a search would normally take its
// starting value. Only when there is nothing else is the result NaN. In the last row -INFINITY
// wins absMax because it is visited before INFINITY.
const ExtremeCase kExtremes[] = {
    {"all_negative", {-4, -2.5f, -9}, -2.5f, -9, -9},
    {"abs_keeps_sign", {-7, 5}, 5, -7, -7},
    {"abs_tie_first_wins", {7, -7, 3}, 7, 7, -7},
    {"single", {0.5f}, 0.5f, 0.5f, 0.5f},
    {"nan_first_skipped", {kNaN, 2, -3}, 2, -3, -3},
    {"nan_inside_skipped", {1, kNaN, 4, kNaN}, 4, 4, 1},
    {"all_nan", {kNaN, kNaN}, kNaN, kNaN, kNaN},
    {"infinities", {1, -INFINITY, INFINITY}, INFINITY, -INFINITY, -INFINITY},
};

// NaN is unequal to itself, so two NaN values need the second test. Zeros of different sign count
// as the same.
bool sameFloat(float a, float b) { return a == b || (a != a && b != b); }

TEST(ImgExtremes, MaxAbsMaxAndRange) {
  for (const auto& c : kExtremes) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.values.size());
    // Mirrored: the tables visit the values in the listed order, the block holds them reversed.
    Image a(
        1, 1, n, 2, [&](int, int, int x, int t) { return t == 0 ? c.values[x] : 0.25f; },
        Mirror{true, false, false});
    // The second frame joins the whole-image functions; put it in the expectations.
    float mx = 0, amx = 0, lo = 0, hi = 0;
    // Frames are numbered from 1 here. The 0.25 in the second frame must not enter: for the single
    // value 0.5 it would lower the minimum.
    ASSERT_EQ(imgFrameValueRange(a.get(), 1, &lo, &hi), 0);
    EXPECT_TRUE(sameFloat(lo, c.min)) << lo;
    EXPECT_TRUE(sameFloat(hi, c.max)) << hi;
    // The whole-image functions take in every frame, so they get a copy with only the listed
    // values; the 0.25 would otherwise give the all-NaN row a finite result.
    Image one(
        1, 1, n, 1, [&](int, int, int x, int) { return c.values[x]; }, Mirror{true, false, false});
    ASSERT_EQ(imgMaxValue(one.get(), &mx), 0);
    ASSERT_EQ(imgAbsMaxValue(one.get(), &amx), 0);
    ASSERT_EQ(imgValueRange(one.get(), &lo, &hi), 0);
    EXPECT_TRUE(sameFloat(mx, c.max)) << mx;
    EXPECT_TRUE(sameFloat(amx, c.absMax)) << amx;
    EXPECT_TRUE(sameFloat(lo, c.min)) << lo;
    EXPECT_TRUE(sameFloat(hi, c.max)) << hi;
  }
}

TEST(ImgExtremes, WholeImageAndFrames) {
  Image a(2, 3, 4, 3, pattern, Mirror{false, true, true});
  const std::vector<float> v = a.values();
  float mx = 0, lo = 0, hi = 0;
  ASSERT_EQ(imgMaxValue(a.get(), &mx), 0);
  ASSERT_EQ(imgValueRange(a.get(), &lo, &hi), 0);
  EXPECT_EQ(mx, *std::max_element(v.begin(), v.end()));
  EXPECT_EQ(hi, mx);
  EXPECT_EQ(lo, *std::min_element(v.begin(), v.end()));
  for (int f = 1; f <= 3; ++f) {
    std::vector<float> fv;
    a.forEach([&](int z, int y, int x, int t) {
      // The function counts frames from 1 and the fixture from 0, hence f - 1.
      if (t == f - 1) fv.push_back(a.at(z, y, x, t));
    });
    ASSERT_EQ(imgFrameValueRange(a.get(), f, &lo, &hi), 0);
    EXPECT_EQ(lo, *std::min_element(fv.begin(), fv.end()));
    EXPECT_EQ(hi, *std::max_element(fv.begin(), fv.end()));
  }
}

TEST(ImgExtremes, Refusals) {
  Image a(1, 2, 2, 2, pattern), empty;
  float r = 5, lo = 5, hi = 5;
  // A frame number below 1 gives 4 and one beyond the last frame gives 3. Both set the range to 0,
  // so the outputs are reset before each call to show it.
  EXPECT_EQ(imgFrameValueRange(a.get(), 0, &lo, &hi), 4);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 0.0f);
  lo = hi = 5;
  EXPECT_EQ(imgFrameValueRange(a.get(), 3, &lo, &hi), 3);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 0.0f);
  EXPECT_EQ(imgFrameValueRange(a.get(), 1, nullptr, &hi), 2);
  EXPECT_EQ(imgFrameValueRange(empty.get(), 1, &lo, &hi), 1);
  EXPECT_EQ(imgValueRange(a.get(), &lo, nullptr), 2);
  EXPECT_EQ(imgValueRange(nullptr, &lo, &hi), 1);
  EXPECT_EQ(imgMaxValue(a.get(), nullptr), 2);
  EXPECT_EQ(imgAbsMaxValue(empty.get(), &r), 1);
  IMG bare;
  imgInit(&bare);
  bare.status = 3;
  r = lo = hi = 5;
  EXPECT_EQ(imgMaxValue(&bare, &r), 3);
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(imgAbsMaxValue(&bare, &r), 3);
  EXPECT_EQ(imgValueRange(&bare, &lo, &hi), 3);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(imgFrameValueRange(&bare, 1, &lo, &hi), 3);
}

TEST(ImgRangeTemplate, InclusiveBoundsOnTheFirstFrame) {
  // The bounds 1 and 3 belong to the range. NaN fails every comparison and so falls outside it.
  // The later frames hold 2.0, which is in range, so reading them would turn the zeros into ones.
  const float in[] = {1, 2, 3, 0.5f, 3.5f, kNaN, -INFINITY};
  const float want[] = {1, 1, 1, 0, 0, 0, 0};
  Image a(
      1, 1, 7, 3, [&](int, int, int x, int t) { return t == 0 ? in[x] : 2.0f; },
      Mirror{true, false, false});
  a->frameStart[0] = 10;
  a->frameEnd[2] = 70;
  a->unit = 3;
  std::strcpy(a->idCode, "ab123");
  Image templ;
  ASSERT_EQ(imgRangeTemplate(a.get(), 1, 3, templ.get()), 0);
  EXPECT_EQ(templ->dimT, 1);
  EXPECT_EQ(templ->dimX, 7);
  EXPECT_EQ(templ.mismatches([&](int, int, int x, int) { return want[x]; }), 0);
  EXPECT_EQ(templ->frameStart[0], 10.0f);
  // The single template frame spans the whole image, from the start of the first frame (10) to the
  // end of the last (70), with the mid time (10 + 70) / 2 = 40.
  EXPECT_EQ(templ->frameEnd[0], 70.0f);
  EXPECT_EQ(templ->frameMid[0], 40.0f);
  EXPECT_EQ(templ->unit, 3);
  EXPECT_STREQ(templ->idCode, "ab123");
  // An occupied template is allocated anew.
  ASSERT_EQ(imgRangeTemplate(a.get(), kNaN, 3, templ.get()), 0);
  // With a NaN bound no voxel can satisfy the comparison. The result is all zeros, which also
  // shows that the ones of the previous call are gone.
  EXPECT_EQ(templ.mismatches([](int, int, int, int) { return 0.0f; }), 0);
}

TEST(ImgRangeTemplate, Refusals) {
  Image a(1, 2, 2, 1, pattern), empty;
  IMG uninitialised;
  std::memset(&uninitialised, 0, sizeof uninitialised);
  EXPECT_EQ(imgRangeTemplate(empty.get(), 0, 1, empty.get()), 1);
  EXPECT_EQ(imgRangeTemplate(a.get(), 0, 1, nullptr), 1);
  // Source and target must be different records, since preparing the target would destroy the
  // voxels still to be read.
  EXPECT_EQ(imgRangeTemplate(a.get(), 0, 1, a.get()), 1);
  EXPECT_EQ(imgRangeTemplate(a.get(), 0, 1, &uninitialised), 1);  // imgAllocate's code
  EXPECT_EQ(a.mismatches(pattern), 0);
}

// Frame integration: a voxel's curve, with frame times, and the integral the test works out.
struct IntegrateCase {
  const char* name;
  std::vector<float> start, end, values;
  // Both frame indices count from 0 and are inclusive.
  int first, last;
  // The integral for a voxel with factor 1; the test scales it for the others.
  float want;
};
// Each integral sums value times frame length, plus the filled gaps. The sub-range takes frames 1
// and 2: 10 * 1 + 20 * 2 = 50, leaving out the 5 and the 100. Overlapping frames keep their full
// lengths: 60 * 1 + 60 * 3 = 240.
const IntegrateCase kIntegrals[] = {
    {"adjacent", {0, 60}, {60, 120}, {1, 3}, 0, 1, 240},
    // The 30 s gap takes the value 2 interpolated at 75 s between the mid times 30 and 120.
    {"gap_filled", {0, 90}, {60, 150}, {1, 3}, 0, 1, 300},
    {"sub_range", {0, 10, 20, 40}, {10, 20, 40, 60}, {5, 1, 2, 100}, 1, 2, 50},
    {"one_frame", {0, 10}, {10, 30}, {5, 1}, 1, 1, 20},
    {"overlap_not_filled", {0, 50}, {60, 110}, {1, 3}, 0, 1, 240},
};

TEST(ImgIntegrateFrames, AreaUnderEachCurve) {
  for (const auto& c : kIntegrals) {
    SCOPED_TRACE(c.name);
    const int T = static_cast<int>(c.values.size());
    // Every voxel has the curve times a factor of its own, with exact values.
    auto value = [&](int z, int y, int x, int t) {
      // The factors run from 1 to 12 and are unique to each voxel, so an integral stored at the
      // wrong position cannot match.
      return c.values[t] * static_cast<float>(1 + z + 2 * y + 4 * x);
    };
    Image a(2, 2, 3, T, value, Mirror{true, false, true});
    for (int t = 0; t < T; ++t) {
      a->frameStart[t] = c.start[t];
      a->frameEnd[t] = c.end[t];
      a->frameMid[t] = 0.5f * (c.start[t] + c.end[t]);
    }
    a->type = 1;
    a->unit = 3;
    // The result starts as an occupied record of another size and must be allocated anew to the
    // source's dimensions.
    Image r(1, 1, 1, 1);
    ASSERT_EQ(imgIntegrateFrames(a.get(), c.first, c.last, r.get()), 0);
    EXPECT_EQ(r->dimT, 1);
    EXPECT_EQ(r->dimZ, 2);
    EXPECT_EQ(r.mismatches([&](int z, int y, int x, int) {
      return c.want * static_cast<float>(1 + z + 2 * y + 4 * x);
    }),
              0);
    EXPECT_EQ(r->unit, 4);
    EXPECT_EQ(r->frameStart[0], c.start[c.first]);
    EXPECT_EQ(r->frameEnd[0], c.end[c.last]);
    EXPECT_EQ(r->frameMid[0], 0.5f * (c.start[c.first] + c.end[c.last]));
    EXPECT_EQ(r->decayCorrected, 1);
    EXPECT_EQ(r->decayCorrFactor[0], 0.0f);
  }
}

TEST(ImgIntegrateFrames, TypeAndUnit) {
  struct Case {
    int type, unit, wantUnit, wantDecay;
  };
  // Of these cases only type 1 with unit 3 changes its unit, to 4. Raw data (type 2) keeps its
  // unit and is the only one not marked as decay corrected.
  const Case cases[] = {{1, 3, 4, 1}, {2, 3, 3, 0}, {1, 1, 1, 1}, {0, 3, 3, 1}};
  for (const auto& c : cases) {
    Image a(1, 1, 1, 1), r;
    a->type = static_cast<signed char>(c.type);
    a->unit = static_cast<signed char>(c.unit);
    a->frameEnd[0] = 1;
    ASSERT_EQ(imgIntegrateFrames(a.get(), 0, 0, r.get()), 0);
    EXPECT_EQ(r->unit, c.wantUnit);
    EXPECT_EQ(r->decayCorrected, c.wantDecay);
  }
}

TEST(ImgIntegrateFrames, Refusals) {
  Image a(1, 2, 2, 3, pattern), empty;
  const float start[] = {0, 10, 30}, end[] = {10, 20, 40}, mid[] = {5, 15, 35};
  for (int t = 0; t < 3; ++t) {
    a->frameStart[t] = start[t], a->frameEnd[t] = end[t], a->frameMid[t] = mid[t];
  }
  struct Case {
    const char* name;
    int first, last, rc;
  };
  const Case cases[] = {{"first_after_last", 2, 1, 1},
                        {"first_negative", -1, 1, 1},
                        {"last_is_dimT", 0, 3, 1},
                        {"last_far_out", 1, 1000, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image r(1, 1, 1, 1, pattern);
    EXPECT_EQ(imgIntegrateFrames(a.get(), c.first, c.last, r.get()), c.rc);
    EXPECT_EQ(r->status, 2);  // refused before the result is touched
  }
  Image r(1, 1, 1, 1);
  EXPECT_EQ(imgIntegrateFrames(nullptr, 0, 0, r.get()), 1);
  EXPECT_EQ(imgIntegrateFrames(a.get(), 0, 0, nullptr), 1);
  EXPECT_EQ(imgIntegrateFrames(a.get(), 0, 0, a.get()), 1);
  EXPECT_EQ(imgIntegrateFrames(empty.get(), 0, 0, r.get()), 2);
  IMG uninitialised;
  std::memset(&uninitialised, 0, sizeof uninitialised);
  // A record of zero bytes was never set up by imgInit, so it cannot be allocated, which has its
  // own code 3.
  EXPECT_EQ(imgIntegrateFrames(a.get(), 0, 0, &uninitialised), 3);

  a->frameEnd[1] = 9;  // negative length
  // Frame 1 runs from 10 to 9. The failure is found after the result has been emptied, so its
  // status is 1, unlike the index refusals above, which leave it at 2.
  EXPECT_EQ(imgIntegrateFrames(a.get(), 0, 2, r.get()), 4);
  EXPECT_EQ(r->status, 1);
  EXPECT_EQ(imgIntegrateFrames(a.get(), 0, 0, r.get()), 0);  // the frames used are sound
  a->frameEnd[1] = 20;
  // Interpolating across the gap divides by the distance between the mid times, and 15 - 15 is 0.
  a->frameMid[2] = 15;  // gap 20..30 between equal mid times
  EXPECT_EQ(imgIntegrateFrames(a.get(), 1, 2, r.get()), 5);
  EXPECT_EQ(r->status, 1);
  a->frameStart[2] = 20;  // no gap: the mid times are not used
  EXPECT_EQ(imgIntegrateFrames(a.get(), 1, 2, r.get()), 0);
  EXPECT_EQ(a.mismatches(pattern), 0);
}

}  // namespace
