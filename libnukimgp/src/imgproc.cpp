// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgp/imgproc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#include "voxels.hpp"

namespace {

using nuk::imgp::occupied;
using nuk::imgp::voxelCount;

// Codes of imgArithm and imgArithmOneFrame; callers depend on the numbers.
struct ArithmRc {
  enum : int { ok = 0, badRecord = 1, planes = 2, frames = 3 };
};
// Codes of imgArithmConst. An unknown operator character shares badRecord with an image that is
// not occupied.
struct ConstRc {
  enum : int { ok = 0, badRecord = 1, divisionByZero = 2 };
};
struct FillRc {
  enum : int { ok = 0, badImage = 1, badMask = 2, smallMask = 3 };
};
struct LogRc {
  enum : int { ok = 0, badRecord = 1, noVoxels = 2 };
};
// Codes of imgRawRateConvert. The operation is tested before the pointer, so a null image with a
// wrong operation gives badOperation.
struct RateRc {
  enum : int { ok = 0, badOperation = 1, noRecord = 2, notOccupied = 3, badDuration = 4 };
};
// Codes of imgMaskMeanCurve and imgMeanCurve. They are not numbered in test order: smallMask is
// decided before emptyMask, because counting the mask voxels needs a mask that covers the image.
struct CurveRc {
  enum : int {
    ok = 0,
    badImage = 1,
    noCurve = 2,
    badMask = 3,
    noVoxels = 4,
    emptyMask = 5,
    smallMask = 6
  };
};
struct IntegralRc {
  enum : int { ok = 0, badImage = 1, noResult = 2, noVoxels = 3, badDuration = 4 };
};
// Shared by the four functions that look for extreme values; frameBelow comes from
// imgFrameValueRange alone.
struct ExtremeRc {
  enum : int { ok = 0, badImage = 1, noResult = 2, noVoxels = 3, frameBelow = 4 };
};
// imgRangeTemplate also hands on a nonzero code of imgAllocate unchanged, so callers can see
// values that are not listed here.
struct TemplateRc {
  enum : int { ok = 0, badImage = 1 };
};
struct IntegrateRc {
  enum : int {
    ok = 0,
    badArgument = 1,
    notOccupied = 2,
    noMemory = 3,
    negativeFrame = 4,
    equalMidTimes = 5
  };
};

constexpr int kTypeImage = 1;
constexpr int kTypeRaw = 2;
constexpr int kUnitKBqPerMl = 3;
constexpr int kUnitSecKBqPerMl = 4;

enum class Op { sum, difference, product, quotient };

// On an unknown character op keeps its old value, so callers must test the result before they use
// op.
bool selectOp(char c, Op& op) noexcept {
  switch (c) {
    case '+':
      op = Op::sum;
      return true;
    case '-':
      op = Op::difference;
      return true;
    case '*':
    case '.':
    case 'x':
      op = Op::product;
      return true;
    case '/':
    case ':':
      op = Op::quotient;
      return true;
    default:
      return false;
  }
}

// The largest float not above d: for a float v, |v| > d exactly when |v| > floatBelow(d), so
// the divisor tests run on floats and still compare with the double threshold.
float floatBelow(double d) noexcept {
  float f = static_cast<float>(d);
  if (static_cast<double>(f) > d) f = std::nextafter(f, 0.0f);
  return f;
}

// A status above 1 (occupied, or marked as having errors by a file reader) with tables.
bool hasData(const IMG* img) noexcept {
  // Weaker than occupied: m is not examined, so callers still need hasVoxels or their own test of
  // m before they visit voxels.
  return img != nullptr && img->status > IMG_STATUS_INITIALIZED;
}
// Unlike voxelCount, this also wants at least one frame, so a search for extremes that passes it
// has a value to read.
bool hasVoxels(const IMG& img) noexcept {
  return img.m != nullptr && img.dimT != 0 && img.dimZ != 0 && img.dimY != 0 && img.dimX != 0;
}

// The mask may be larger than the image. Both are indexed from the same origin, so a 4 x 4 image
// under a 6 x 6 mask uses the first four rows and columns and ignores the rest. One mask frame is
// enough, as only its first is read.
bool maskCovers(const IMG& mask, const IMG& img) noexcept {
  return mask.m != nullptr && mask.dimT >= 1 && mask.dimZ >= img.dimZ && mask.dimY >= img.dimY &&
         mask.dimX >= img.dimX;
}

// Checks shared by imgArithm and imgArithmOneFrame, in their order.
int checkPair(const IMG* a, const IMG* b) noexcept {
  if (!occupied(a) || !occupied(b)) return ArithmRc::badRecord;
  if (a->dimX != b->dimX || a->dimY != b->dimY) return ArithmRc::badRecord;
  if (a->dimZ != b->dimZ) return ArithmRc::planes;
  // Plane numbers count only when both records have them. The plane counts are known to be equal
  // here, so the comparison covers the same length in both tables.
  if (a->planeNumber != nullptr && b->planeNumber != nullptr && a->dimZ > 0 &&
      std::memcmp(a->planeNumber, b->planeNumber, a->dimZ * sizeof(int)) != 0) {
    return ArithmRc::planes;
  }
  return ArithmRc::ok;
}

// One elementwise pass; the limit is folded into it (a NaN stays a NaN, it is not above).
template <bool Limit, class F>
void combineRuns(const IMG& a, const IMG& b, float ulimit, F f) {
  // Results replace the values of a. Both operands are read before the write at the same position,
  // so a and b may be the same record.
  nuk::imgp::forEachRunPair(a, b, [&](float* pa, const float* pb, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      float r = f(pa[i], pb[i]);
      if constexpr (Limit) r = r > ulimit ? ulimit : r;
      pa[i] = r;
    }
  });
}

template <bool Limit>
void arithm(const IMG& a, const IMG& b, Op op, float ulimit) {
  // Computed once per instantiation, on the first call.
  static const float kDivisor = floatBelow(0.00001);
  switch (op) {
    case Op::sum:
      combineRuns<Limit>(a, b, ulimit, [](float x, float y) { return x + y; });
      break;
    case Op::difference:
      combineRuns<Limit>(a, b, ulimit, [](float x, float y) { return x - y; });
      break;
    case Op::product:
      combineRuns<Limit>(a, b, ulimit, [](float x, float y) { return x * y; });
      break;
    case Op::quotient: {
      const float t = kDivisor;
      // A divisor no larger in magnitude than 0.00001 gives 0 instead of a huge quotient: 1 /
      // 0.00002 is about 50000, but 1 / 0.000005 becomes 0. A NaN divisor fails the comparison and
      // gives 0 too.
      combineRuns<Limit>(a, b, ulimit,
                         [t](float x, float y) { return std::fabs(y) > t ? x / y : 0.0f; });
      break;
    }
  }
}

template <bool Limit, class F>
void applyRuns(const IMG& img, float ulimit, F f) {
  nuk::imgp::forEachRun(img, [&](float* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      float r = f(p[i]);
      if constexpr (Limit) r = r > ulimit ? ulimit : r;
      p[i] = r;
    }
  });
}

// The operand is the same for the whole image, so the quotient has no threshold per voxel;
// imgArithmConst has turned a zero divisor away before this runs.
template <bool Limit>
void arithmConst(const IMG& img, float c, Op op, float ulimit) {
  switch (op) {
    case Op::sum:
      applyRuns<Limit>(img, ulimit, [c](float x) { return x + c; });
      break;
    case Op::difference:
      applyRuns<Limit>(img, ulimit, [c](float x) { return x - c; });
      break;
    case Op::product:
      applyRuns<Limit>(img, ulimit, [c](float x) { return x * c; });
      break;
    case Op::quotient:
      applyRuns<Limit>(img, ulimit, [c](float x) { return x / c; });
      break;
  }
}

template <bool Limit>
void arithmOneFrame(const IMG& a, const IMG& b, Op op, float ulimit) {
  // This threshold is lower than the one in arithm: a divisor of 0.000001 still divides here,
  // while arithm gives 0 for it.
  static const float kDivisor = floatBelow(1e-8);
  const std::size_t T = a.dimT;
  nuk::imgp::forEachCurvePair(a, b, [&](float* ca, const float* cb) {
    // For the curve 2, 4, 6 divided by its own first frame, v stays 2 and the result is 1, 2, 3.
    // Reading cb[0] again after the first write would find 1 and leave 4 and 6 unchanged.
    const float v = cb[0];  // read once: b may be a itself
    for (std::size_t t = 0; t < T; ++t) {
      float r = 0.0f;
      switch (op) {
        case Op::sum:
          r = ca[t] + v;
          break;
        case Op::difference:
          r = ca[t] - v;
          break;
        case Op::product:
          r = ca[t] * v;
          break;
        case Op::quotient:
          r = std::fabs(v) > kDivisor ? ca[t] / v : 0.0f;
          break;
      }
      if constexpr (Limit) r = r > ulimit ? ulimit : r;
      ca[t] = r;
    }
  });
}

// The value ranges skip NaNs; start is the first value that is not NaN.
struct Range {
  bool found = false;
  float min = std::numeric_limits<float>::quiet_NaN();
  float max = std::numeric_limits<float>::quiet_NaN();
  // The first number sets both ends, so a later value can pass at most one of them and the else
  // branches lose nothing: 7, 3, 9 gives 7..7, then 3..7, then 3..9. Later NaNs fail both
  // comparisons. If no number ever comes, both ends stay NaN.
  void add(float v) noexcept {
    if (!found) {
      if (std::isnan(v)) return;
      min = max = v;
      found = true;
    } else if (v > max) {
      max = v;
    } else if (v < min) {
      min = v;
    }
  }
};

// Frames summed per pass: the sums of one block of frames are kept on the stack while the
// voxels are visited once, so a mean curve is one pass over the voxels, frame after frame
// within each voxel, whatever the number of frames up to this.
constexpr std::size_t kFrameBlock = 256;

// sum[i] += curve[i]: the sums live apart from the voxels, which lets the loop run in vector
// registers.
template <class Sum>
inline void addCurve(Sum* __restrict sum, const float* __restrict curve, std::size_t n) noexcept {
  // Sum is float for the mean curves and double for the integral; changing either type changes the
  // rounding of the results.
  for (std::size_t i = 0; i < n; ++i) sum[i] += curve[i];
}

// The float sums of frames t0 .. t0 + nt - 1 over all voxels, or over those where the mask's
// first frame is not 0, each added to in visiting order.
void sumFrames(const IMG& img, const IMG* mask, std::size_t t0, std::size_t nt,
               float* out) noexcept {
  std::fill(out, out + nt, 0.0f);
  if (mask == nullptr) {
    nuk::imgp::forEachCurve(img, [&](const float* c) { addCurve(out, c + t0, nt); });
  } else {
    nuk::imgp::forEachCurvePair(img, *mask, [&](const float* c, const float* mc) {
      // A nonzero mask value of either sign puts the voxel inside, and so does NaN.
      // imgMaskMeanCurve counts voxels with the same test, and the two must agree or the mean is
      // divided by the wrong number.
      if (mc[0] != 0.0f) addCurve(out, c + t0, nt);
    });
  }
}

// The same for a frame count known when compiling: the sums stay in registers, which a count
// known only at run time does not allow. Mean curves of up to this many frames take it.
template <std::size_t N>
void sumFramesOf(const IMG& img, const IMG* mask, std::size_t t0, float* out) noexcept {
  float sum[N] = {};
  if (mask == nullptr) {
    const std::size_t T = img.dimT;
    nuk::imgp::forEachRun(img, [&](const float* p, std::size_t count) {
      // A run holds whole curves, so count is a multiple of T and p meets end exactly. With 3
      // columns and 4 frames a run of 12 floats takes three steps. The caller keeps t0 + N within
      // T.
      for (const float* end = p + count; p != end; p += T) {
        for (std::size_t i = 0; i < N; ++i) sum[i] += p[t0 + i];
      }
    });
  } else {
    nuk::imgp::forEachCurvePair(img, *mask, [&](const float* c, const float* mc) {
      if (mc[0] == 0.0f) return;
      for (std::size_t i = 0; i < N; ++i) sum[i] += c[t0 + i];
    });
  }
  std::copy(sum, sum + N, out);
}

using SumFrames = void (*)(const IMG&, const IMG*, std::size_t, float*) noexcept;
// The pack 0, 1, 2 ... becomes the instances for 1, 2, 3 ... frames. The null entry in front makes
// the index equal to the frame count; index 0 must not be called.
template <std::size_t... N>
constexpr std::array<SumFrames, sizeof...(N) + 1> sumFramesTable(std::index_sequence<N...>) {
  return {nullptr, &sumFramesOf<N + 1>...};
}
// The table has 33 entries, so frame counts 1 to 32 have their own instance and larger ones go to
// sumFrames.
constexpr auto kSumFrames = sumFramesTable(std::make_index_sequence<32>{});

}  // namespace

extern "C" int imgArithm(IMG* img1, IMG* img2, char operation, float ulimit) {
  if (int rc = checkPair(img1, img2); rc != ArithmRc::ok) return rc;
  if (img1->dimT != img2->dimT) return ArithmRc::frames;
  Op op{};
  if (!selectOp(operation, op)) return ArithmRc::badRecord;
  // A limit of zero, below zero or NaN means no limit. The limit works from above only: with 10, a
  // result of 12 becomes 10 and -50 stays.
  if (ulimit > 0.0f) {
    arithm<true>(*img1, *img2, op, ulimit);
  } else {
    arithm<false>(*img1, *img2, op, ulimit);
  }
  return ArithmRc::ok;
}

// Combines each frame of img1 with the first frame of img2, in place. The frame counts may differ,
// so they are not compared.
extern "C" int imgArithmOneFrame(IMG* img1, IMG* img2, char operation, float ulimit) {
  if (int rc = checkPair(img1, img2); rc != ArithmRc::ok) return rc;
  Op op{};
  if (!selectOp(operation, op)) return ArithmRc::badRecord;
  // Without frames img2 has no first value to read; img1 is left as it is and the call counts as
  // done.
  if (img2->dimT == 0) return ArithmRc::ok;
  if (ulimit > 0.0f) {
    arithmOneFrame<true>(*img1, *img2, op, ulimit);
  } else {
    arithmOneFrame<false>(*img1, *img2, op, ulimit);
  }
  return ArithmRc::ok;
}

extern "C" int imgArithmConst(IMG* img, float operand, char operation, float ulimit) {
  if (!occupied(img)) return ConstRc::badRecord;
  Op op{};
  if (!selectOp(operation, op)) return ConstRc::badRecord;
  // The smallest float above zero is about 1.4e-45, so only zero of either sign falls below this
  // bound. Tiny operands do divide and can overflow to infinity.
  if (op == Op::quotient && std::fabs(static_cast<double>(operand)) < 1e-100) {
    return ConstRc::divisionByZero;
  }
  if (ulimit > 0.0f) {
    arithmConst<true>(*img, operand, op, ulimit);
  } else {
    arithmConst<false>(*img, operand, op, ulimit);
  }
  return ConstRc::ok;
}

// The first frame of the mask decides for the whole curve: where it is 0, all frames of the image
// voxel take the value. Voxels inside the mask are not written.
extern "C" int imgFillOutsideMask(IMG* img, IMG* mask, float value) {
  if (!occupied(img)) return FillRc::badImage;
  if (!occupied(mask)) return FillRc::badMask;
  if (!maskCovers(*mask, *img)) return FillRc::smallMask;
  const std::size_t T = img->dimT;
  nuk::imgp::forEachCurvePair(*img, *mask, [&](float* c, const float* mc) {
    if (mc[0] == 0.0f) std::fill(c, c + T, value);
  });
  return FillRc::ok;
}

extern "C" int imgLog10Values(IMG* img) {
  if (!hasData(img)) return LogRc::badRecord;
  if (!hasVoxels(*img)) return LogRc::noVoxels;
  nuk::imgp::forEachRun(*img, [](float* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      // Zero, negative values and NaN become 0, which is also the logarithm of 1, so the result
      // does not tell them apart: 100 gives 2, while 1 and -5 both give 0.
      p[i] = p[i] > 0.0f ? static_cast<float>(std::log10(static_cast<double>(p[i]))) : 0.0f;
    }
  });
  return LogRc::ok;
}

// Operation 0 multiplies each frame by its length and 1 divides by it. With a length of 4, the
// value 5 becomes 20 under 0, and 20 becomes 5 under 1.
extern "C" int imgRawRateConvert(IMG* img, int operation) {
  if (operation != 0 && operation != 1) return RateRc::badOperation;
  if (img == nullptr) return RateRc::noRecord;
  if (!occupied(img)) return RateRc::notOccupied;
  // Records of another type are left unchanged and reported as ok.
  if (img->type != kTypeRaw) return RateRc::ok;
  const std::size_t T = img->dimT;
  // All lengths are tested before the first value changes, so badDuration leaves the voxels
  // untouched. The negated comparison also refuses a NaN length.
  for (std::size_t t = 0; t < T; ++t) {
    const float d = img->frameEnd[t] - img->frameStart[t];
    if (!(static_cast<double>(d) > 1e-12)) return RateRc::badDuration;
  }
  // Each block of frames visits all the voxels again, as factor holds one block only. 600 frames
  // take three passes, of 256, 256 and 88 frames.
  for (std::size_t t0 = 0; t0 < T; t0 += kFrameBlock) {
    const std::size_t nt = std::min(kFrameBlock, T - t0);
    float factor[kFrameBlock];
    for (std::size_t i = 0; i < nt; ++i) {
      const float d = img->frameEnd[t0 + i] - img->frameStart[t0 + i];
      factor[i] = operation == 0 ? d : static_cast<float>(1.0 / static_cast<double>(d));
    }
    nuk::imgp::forEachCurve(*img, [&](float* c) {
      for (std::size_t i = 0; i < nt; ++i) c[t0 + i] *= factor[i];
    });
  }
  return RateRc::ok;
}

// Writes one mean per image frame to curve, which must have room for dimT floats. A null mask
// means every voxel.
extern "C" int imgMaskMeanCurve(IMG* img, IMG* mask, float* curve) {
  if (!hasData(img)) return CurveRc::badImage;
  if (curve == nullptr) return CurveRc::noCurve;
  if (mask != nullptr && mask->status <= IMG_STATUS_INITIALIZED) return CurveRc::badMask;
  if (voxelCount(*img) == 0 || img->m == nullptr) return CurveRc::noVoxels;
  if (mask != nullptr && !maskCovers(*mask, *img)) return CurveRc::smallMask;
  const std::size_t T = img->dimT;
  if (T == 0) return CurveRc::ok;
  std::size_t count = voxelCount(*img);
  if (mask != nullptr) {
    count = 0;
    // A separate pass finds the divisor before summing starts, since all blocks of frames share
    // it.
    nuk::imgp::forEachCurvePair(*img, *mask, [&](const float*, const float* mc) {
      if (mc[0] != 0.0f) ++count;
    });
    // Returning here keeps n above zero for the division below.
    if (count == 0) {
      curve[0] = 0.0f;
      return CurveRc::emptyMask;
    }
  }
  const auto n = static_cast<float>(count);
  float sum[kFrameBlock];
  for (std::size_t t0 = 0; t0 < T; t0 += kFrameBlock) {
    const std::size_t nt = std::min(kFrameBlock, T - t0);
    // The choice is made per block: 260 frames take sumFrames for the first 256 and the instance
    // for 4 frames for the rest.
    if (nt < kSumFrames.size()) {
      kSumFrames[nt](*img, mask, t0, sum);
    } else {
      sumFrames(*img, mask, t0, nt, sum);
    }
    for (std::size_t i = 0; i < nt; ++i) curve[t0 + i] = sum[i] / n;
  }
  return CurveRc::ok;
}

extern "C" int imgMeanCurve(IMG* img, float* curve) {
  return imgMaskMeanCurve(img, nullptr, curve);
}

// Adds up frame length times mean over the voxels. Means of 2 and 4 in frames of length 10 and 5
// give 20 + 20 = 40. Once the result pointer is accepted it is set to 0, so a record without
// voxels leaves 0 there.
extern "C" int imgMeanCurveIntegral(IMG* img, float* result) {
  if (!hasData(img)) return IntegralRc::badImage;
  if (result == nullptr) return IntegralRc::noResult;
  *result = 0.0f;
  if (voxelCount(*img) == 0 || img->m == nullptr) return IntegralRc::noVoxels;
  const std::size_t T = img->dimT;
  // Frames up to the first one without length count; that one ends the sum with code 4.
  std::size_t good = 0;
  while (good < T && img->frameEnd[good] - img->frameStart[good] > 0.0f) ++good;
  const auto n = static_cast<double>(voxelCount(*img));
  for (std::size_t t0 = 0; t0 < good; t0 += kFrameBlock) {
    const std::size_t nt = std::min(kFrameBlock, good - t0);
    double sum[kFrameBlock] = {};
    nuk::imgp::forEachCurve(*img, [&](const float* c) { addCurve(sum, c + t0, nt); });
    // The running total goes back to float after each frame, so the order of the frames and this
    // rounding are part of the exact result.
    for (std::size_t i = 0; i < nt; ++i) {
      const float d = img->frameEnd[t0 + i] - img->frameStart[t0 + i];
      *result =
          static_cast<float>(static_cast<double>(*result) + static_cast<double>(d) * sum[i] / n);
    }
  }
  // With badDuration the result still holds the integral of the frames before the bad one.
  return good < T ? IntegralRc::badDuration : IntegralRc::ok;
}

extern "C" int imgMaxValue(IMG* img, float* result) {
  if (!hasData(img)) return ExtremeRc::badImage;
  if (result == nullptr) return ExtremeRc::noResult;
  *result = 0.0f;
  if (!hasVoxels(*img)) return ExtremeRc::noVoxels;
  Range r;
  nuk::imgp::forEachRun(*img, [&](const float* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const float v = p[i];
      // After the first number only the maximum is followed, so r.min is not valid here. A record
      // of nothing but NaNs returns ok with NaN as its maximum.
      if (!r.found) {
        r.add(v);
      } else if (v > r.max) {
        r.max = v;
      }
    }
  });
  *result = r.max;
  return ExtremeRc::ok;
}

// Returns the value farthest from zero with its sign: 3, -7, 5 gives -7. On a tie the first one
// visited stays, so -4 followed by 4 gives -4.
extern "C" int imgAbsMaxValue(IMG* img, float* result) {
  if (!hasData(img)) return ExtremeRc::badImage;
  if (result == nullptr) return ExtremeRc::noResult;
  *result = 0.0f;
  if (!hasVoxels(*img)) return ExtremeRc::noVoxels;
  bool found = false;
  float best = std::numeric_limits<float>::quiet_NaN();
  nuk::imgp::forEachRun(*img, [&](const float* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const float v = p[i];
      if (!found) {
        if (std::isnan(v)) continue;
        best = v;
        found = true;
      } else if (std::fabs(v) > std::fabs(best)) {
        best = v;
      }
    }
  });
  *result = best;
  return ExtremeRc::ok;
}

extern "C" int imgValueRange(IMG* img, float* minimum, float* maximum) {
  if (!hasData(img)) return ExtremeRc::badImage;
  if (minimum == nullptr || maximum == nullptr) return ExtremeRc::noResult;
  *minimum = *maximum = 0.0f;
  if (!hasVoxels(*img)) return ExtremeRc::noVoxels;
  Range r;
  nuk::imgp::forEachRun(*img, [&](const float* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) r.add(p[i]);
  });
  *minimum = r.min;
  *maximum = r.max;
  return ExtremeRc::ok;
}

// Frames are numbered from 1. A number above dimT is reported as noVoxels, and that test comes
// before the one for numbers below 1, so frame 0 of a record without voxels also gives noVoxels.
extern "C" int imgFrameValueRange(IMG* img, int frame, float* minimum, float* maximum) {
  if (!hasData(img)) return ExtremeRc::badImage;
  if (minimum == nullptr || maximum == nullptr) return ExtremeRc::noResult;
  *minimum = *maximum = 0.0f;
  if (frame > img->dimT || voxelCount(*img) == 0 || img->m == nullptr) {
    return ExtremeRc::noVoxels;
  }
  if (frame < 1) return ExtremeRc::frameBelow;
  const auto t = static_cast<std::size_t>(frame - 1);
  Range r;
  nuk::imgp::forEachCurve(*img, [&](const float* c) { r.add(c[t]); });
  *minimum = r.min;
  *maximum = r.max;
  return ExtremeRc::ok;
}

extern "C" int imgRangeTemplate(IMG* img, float low, float high, IMG* templ) {
  if (!occupied(img) || templ == nullptr || templ == img) return TemplateRc::badImage;
  if (int rc = imgAllocate(templ, img->dimZ, img->dimY, img->dimX, 1); rc != 0) return rc;
  imgCopyhdr(img, templ);
  // The single frame of the template spans the image from its first start to its last end, with
  // the middle halfway between.
  const float start = img->frameStart[0];
  const float end = img->frameEnd[img->dimT - 1];
  templ->frameStart[0] = start;
  templ->frameEnd[0] = end;
  templ->frameMid[0] =
      static_cast<float>(0.5 * (static_cast<double>(start) + static_cast<double>(end)));
  // Only the first frame of the image is compared. Both limits belong to the range: with 1 and 3,
  // the values 1 and 3 give 1 and 3.5 gives 0. NaN gives 0, and so does everything when low is
  // above high.
  nuk::imgp::forEachCurvePair(*templ, *img, [&](float* tc, const float* c) {
    const float v = c[0];
    tc[0] = (v >= low && v <= high) ? 1.0f : 0.0f;
  });
  return TemplateRc::ok;
}

// first and last count from 0 and both frames are included, unlike the frame number of
// imgFrameValueRange. Each voxel of the result gets the time integral over those frames, with gaps
// between frames filled by interpolation.
extern "C" int imgIntegrateFrames(IMG* img, int first, int last, IMG* result) {
  if (img == nullptr || result == nullptr || img == result || first < 0 || first > last) {
    return IntegrateRc::badArgument;
  }
  if (!occupied(img)) return IntegrateRc::notOccupied;
  if (last >= img->dimT) return IntegrateRc::badArgument;
  const auto f0 = static_cast<std::size_t>(first);
  const auto f1 = static_cast<std::size_t>(last);
  const float* start = img->frameStart;
  const float* end = img->frameEnd;
  const float* mid = img->frameMid;

  // The frames are checked before the result is filled, in frame order: a negative length
  // first, then a gap that cannot be interpolated across.
  int bad = IntegrateRc::ok;
  // The gap test must match the one in the summing loop below: that loop divides by the distance
  // of the mid times exactly where this one has found it nonzero.
  for (std::size_t i = f0; i <= f1 && bad == IntegrateRc::ok; ++i) {
    if (end[i] - start[i] < 0.0f) {
      bad = IntegrateRc::negativeFrame;
    } else if (i > f0 && static_cast<double>(start[i] - end[i - 1]) > 1e-10 &&
               mid[i] - mid[i - 1] == 0.0f) {
      bad = IntegrateRc::equalMidTimes;
    }
  }

  const float t0 = start[f0];
  const float t1 = end[f1];
  // The old contents of result are dropped here, even if the frames turn out to be bad.
  imgEmpty(result);
  if (imgAllocate(result, img->dimZ, img->dimY, img->dimX, 1) != 0) {
    imgEmpty(result);
    return IntegrateRc::noMemory;
  }
  // Allocation has been tried first, so noMemory takes precedence over a bad frame. After either
  // code the result is left emptied.
  if (bad != IntegrateRc::ok) {
    imgEmpty(result);
    return bad;
  }
  imgCopyhdr(img, result);
  // Multiplying by frame lengths brings time into the unit. For other types or units no change is
  // made after the header copy.
  if (img->type == kTypeImage && img->unit == kUnitKBqPerMl) result->unit = kUnitSecKBqPerMl;
  result->frameStart[0] = t0;
  result->frameEnd[0] = t1;
  result->frameMid[0] =
      static_cast<float>((static_cast<double>(t0) + static_cast<double>(t1)) / 2.0);
  result->decayCorrected = static_cast<char>(img->type != kTypeRaw ? 1 : 0);
  result->decayCorrFactor[0] = 0.0f;

  nuk::imgp::forEachCurvePair(*result, *img, [&](float* rc, const float* v) {
    auto acc = static_cast<float>(static_cast<double>(end[f0] - start[f0]) * v[f0]);
    for (std::size_t i = f0 + 1; i <= f1; ++i) {
      const float d = end[i] - start[i];
      acc = static_cast<float>(static_cast<double>(acc) + static_cast<double>(d) * v[i]);
      const float g = start[i] - end[i - 1];
      // Frames that touch or overlap add nothing here. For frames 0..10 and 20..30 with values 2
      // and 6, the mid times are 5 and 25 and the gap's middle is 15, so at = 2 + 4 / 20 * 10 = 4.
      // The gap adds 10 * 4 = 40 to 20 + 60, which makes 120.
      if (static_cast<double>(g) > 1e-10) {
        const auto c = static_cast<float>(
            (static_cast<double>(end[i - 1]) + static_cast<double>(start[i])) / 2.0);
        const double prev = v[i - 1];
        const double at = prev + (static_cast<double>(v[i]) - prev) /
                                     static_cast<double>(mid[i] - mid[i - 1]) *
                                     static_cast<double>(c - mid[i - 1]);
        acc = static_cast<float>(static_cast<double>(acc) + static_cast<double>(g) * at);
      }
    }
    rc[0] = acc;
  });
  return IntegrateRc::ok;
}
