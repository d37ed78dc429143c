// SPDX-License-Identifier: LGPL-2.1-or-later
#include "ecat_scale.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

#include "libnukmisc/petc99.h"
#include "nuk/byteorder.hpp"

namespace nuk::ecat {

namespace {

// Vectors of the compiler's own extension, which every target has: the pixel loops below
// work on them, so that they make no call per pixel and compile to vector code everywhere.
typedef float Floats __attribute__((vector_size(16)));
typedef std::int32_t Ints __attribute__((vector_size(16)));
typedef std::int16_t Shorts __attribute__((vector_size(16)));
constexpr std::size_t kWidth = sizeof(Floats) / sizeof(float);
constexpr std::int32_t kSignBit = std::numeric_limits<std::int32_t>::min();

Floats loadFloats(const float* p) noexcept {
  Floats v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
Floats splat(float x) noexcept { return Floats{} + x; }
Ints bitsOf(Floats v) noexcept { return reinterpret_cast<Ints>(v); }
Floats floatsOf(Ints v) noexcept { return reinterpret_cast<Floats>(v); }
Floats magnitude(Floats v) noexcept { return floatsOf(bitsOf(v) & ~kSignBit); }
bool anyLane(Ints m) noexcept { return (m[0] | m[1] | m[2] | m[3]) != 0; }

// The fractional part as modf gives it (v minus v truncated toward zero), without a library
// call per value: below 2^52 the truncation is exact through a 64-bit integer.
bool fractional(double v) noexcept {
  if (!(std::fabs(v) < 4503599627370496.0)) {  // huge, infinite or NaN
    double whole;
    return std::fabs(std::modf(v, &whole)) > 0.0001;
  }
  const double frac = v - static_cast<double>(static_cast<std::int64_t>(v));
  return std::fabs(frac) > 0.0001;
}

// ecat63_is_scaling_needed's rule on the largest magnitude; anyFractional() says whether any
// value has a fractional part, asked last.
template <class AnyFractional>
bool needsScaling(float amax, AnyFractional anyFractional) noexcept {
  const double a = amax;
  return a < 0.9999 || fractional(a) || anyFractional();
}

// Whether any of the values has a fractional part, tested on magnitudes (modf's fraction
// only takes the sign of the value). A float of 2^23 or more is a whole number, and modf
// gives infinity a fraction of 0 and NaN one of NaN, which is not above 0.0001: none of
// them counts, so they are tested as 0, which also keeps the conversions defined. Smaller
// values truncate exactly through an int and leave an exact float remainder, and no float
// lies between 0.0001 in float and 0.0001 in double, so comparing the remainder in float
// decides as modf in double does. A group of values is tested before each branch.
Ints fractionLanes(Floats v) noexcept {
  const Floats a = magnitude(v);
  const Floats small = floatsOf(bitsOf(a) & (a < splat(8388608.0f)));  // below 2^23
  const Floats rest = small - __builtin_convertvector(__builtin_convertvector(small, Ints), Floats);
  return rest > splat(0.0001f);
}
bool anyFractional(const float* data, std::size_t n) noexcept {
  constexpr std::size_t kGroup = 16 * kWidth;
  std::size_t i = 0;
  for (; i + kGroup <= n; i += kGroup) {
    Ints frac = {};
    for (std::size_t j = 0; j < kGroup; j += kWidth)
      frac |= fractionLanes(loadFloats(data + i + j));
    if (anyLane(frac)) return true;
  }
  for (; i < n; ++i)
    if (fractional(data[i])) return true;
  return false;
}

// The first zero of either sign, or the end.
const float* firstZero(const float* data, std::size_t n) noexcept {
  constexpr std::size_t kGroup = 4 * kWidth;
  std::size_t i = 0;
  for (; i + kGroup <= n; i += kGroup) {
    Ints zero = {};
    for (std::size_t j = 0; j < kGroup; j += kWidth) zero |= loadFloats(data + i + j) == 0.0f;
    if (anyLane(zero)) break;
  }
  return std::find(data + i, data + n, 0.0f);
}

struct Range {
  float min, max;
};

bool finite(float v) noexcept { return std::fabs(v) <= std::numeric_limits<float>::max(); }
Ints finiteLanes(Floats v) noexcept {
  return magnitude(v) <= splat(std::numeric_limits<float>::max());
}

// The range of the finite values (NaN and infinite values are left out; none finite gives
// 0 to 0), as a single pass would give it that starts from the first finite value and takes
// a finite value when it is strictly greater than the maximum, or else strictly less than
// the minimum. The "else" never matters (the minimum never exceeds the maximum), so
// independent lanes give the same range, except that among equal values the pass keeps the
// first: that only shows for a range end of zero, whose sign is then that of the first zero
// in the data. Comparing and selecting lane by lane keeps the rule above exactly; several
// vectors of lanes keep each comparison from waiting for the one before.
Range valueRange(const float* data, std::size_t n) noexcept {
  const float* start = std::find_if(data, data + n, finite);
  if (start == data + n) return {0.0f, 0.0f};
  const float first = *start;
  constexpr std::size_t kVectors = 4;
  Floats lo[kVectors], hi[kVectors];
  for (std::size_t k = 0; k < kVectors; ++k) lo[k] = hi[k] = splat(first);
  std::size_t i = 0;
  for (; i + kVectors * kWidth <= n; i += kVectors * kWidth) {
    for (std::size_t k = 0; k < kVectors; ++k) {
      const Floats v = loadFloats(data + i + k * kWidth);
      const Ints fin = finiteLanes(v);
      hi[k] = ((v > hi[k]) & fin) ? v : hi[k];
      lo[k] = ((v < lo[k]) & fin) ? v : lo[k];
    }
  }
  Range r{first, first};
  for (; i < n; ++i) {
    if (!finite(data[i])) continue;
    if (data[i] > r.max) r.max = data[i];
    if (data[i] < r.min) r.min = data[i];
  }
  for (std::size_t k = 0; k < kVectors; ++k) {
    for (std::size_t j = 0; j < kWidth; ++j) {
      if (hi[k][j] > r.max) r.max = hi[k][j];
      if (lo[k][j] < r.min) r.min = lo[k][j];
    }
  }
  if (r.min == 0.0f || r.max == 0.0f) {
    const float* zero = firstZero(data, n);
    if (zero != data + n) {
      if (r.min == 0.0f) r.min = *zero;
      if (r.max == 0.0f) r.max = *zero;
    }
  }
  return r;
}

// Two vectors of ints that all lie within the 16-bit range, as 16-bit integers.
Shorts narrow(Ints a, Ints b) noexcept {
#if defined(__SSE2__)
  return reinterpret_cast<Shorts>(__builtin_ia32_packssdw128(a, b));
#else
  typedef std::int32_t Ints8 __attribute__((vector_size(32)));
  Ints8 both;
  std::memcpy(&both, &a, sizeof a);
  std::memcpy(reinterpret_cast<char*>(&both) + sizeof a, &b, sizeof b);
  return __builtin_convertvector(both, Shorts);
#endif
}

// temp_roundf of scaled values x that lie within +-32767, or 0 where x is not finite.
// temp_roundf is the nearest whole number, halves away from zero, with the sum formed in
// double; adding the float just below one half, with the sign of x, in float and truncating
// gives exactly that for every float below 2^31 in magnitude (checked over all of them):
// where the float sum rounds up to the next whole number, the exact one reached it too. The
// half is added to a masked copy of x, never to the product itself, so no multiply-add can
// fuse the two roundings into one.
Ints roundScaled(Floats x) noexcept {
  const Ints half = bitsOf(splat(0.49999997f));  // the float just below 0.5
  const Ints kept = bitsOf(x) & finiteLanes(x);
  return __builtin_convertvector(floatsOf(kept) + floatsOf((kept & kSignBit) | half), Ints);
}

std::int16_t storedValue(float s, float v) noexcept {
  const float x = s * v;
  return finite(x) ? static_cast<std::int16_t>(temp_roundf(x)) : std::int16_t{0};
}

// The stored integers: temp_roundf(s * v) of each finite value v, 0 for the others. s is
// positive and float products keep the order of the values, so every finite value gives a
// product within those of the range ends, which the scale keeps within +-32767.
bool within16Bits(float s, Range range) noexcept {
  return std::fabs(s * range.min) <= 32767.0f && std::fabs(s * range.max) <= 32767.0f;
}
void quantise(const float* data, std::size_t n, float s, Range range, std::int16_t* out) noexcept {
  std::size_t i = 0;
  if (within16Bits(s, range)) {
    const Floats scale = splat(s);
    for (; i + 2 * kWidth <= n; i += 2 * kWidth) {
      const Ints a = roundScaled(loadFloats(data + i) * scale);
      const Ints b = roundScaled(loadFloats(data + i + kWidth) * scale);
      const Shorts r = narrow(a, b);
      std::memcpy(out + i, &r, sizeof r);
    }
  }
  for (; i < n; ++i) out[i] = storedValue(s, data[i]);
}

// A range so small (amax below about 1e-34) that 32766 / amax is not a finite float: the
// stored quantum q is the least float at or above amax / 32766 (at least the least positive
// one), and the stored integers are the values divided by q, rounded to the nearest, halves
// away from zero, so that each finite value reads back within half a step.
float tinyQuantum(float amax) noexcept {
  float q = static_cast<float>(static_cast<double>(amax) / 32766.0);
  if (static_cast<double>(q) * 32766.0 < static_cast<double>(amax))
    q = std::nextafter(q, std::numeric_limits<float>::infinity());
  return q > 0.0f ? q : std::numeric_limits<float>::denorm_min();
}
std::int16_t tinyStored(float q, float v) noexcept {
  if (!finite(v)) return 0;
  const double r = static_cast<double>(v) / static_cast<double>(q);
  const double whole = r < 0.0 ? std::trunc(r - 0.5) : std::trunc(r + 0.5);
  return static_cast<std::int16_t>(std::clamp(whole, -32767.0, 32767.0));
}

// The quantum 1 / s rounded to a float, times the largest stored integer, can pass FLT_MAX
// for values near the float limit, so that a finite value would read back as infinity.
// Only where 32766 quanta would overflow does the quantum step down, to the largest that
// keeps the stored range finite (the stored integers stay, and the values still read back
// within a step); every other matrix keeps 1 / s.
float finiteQuantum(float q, std::int16_t min, std::int16_t max) noexcept {
  constexpr double kLimit = std::numeric_limits<float>::max();
  if (static_cast<double>(q) * 32766.0 <= kLimit) return q;
  const double top =
      std::max(std::abs(static_cast<double>(min)), std::abs(static_cast<double>(max)));
  while (static_cast<double>(q) * top > kLimit) q = std::nextafter(q, 0.0f);
  return q;
}

}  // namespace

int scalingNeeded(float amax, const float* data, int pxlNr) noexcept {
  if (data == nullptr || pxlNr < 1) return 0;
  return needsScaling(amax, [&] { return anyFractional(data, static_cast<std::size_t>(pxlNr)); })
             ? 1
             : 0;
}

namespace {

// The scale rule of planScale, from the range of the finite values; fractional() says
// whether any value has a fractional part (asked only where it decides), as
// scalingNeeded asks.
template <class AnyFractional>
Quantised planRange(Range range, AnyFractional anyFractional) noexcept {
  const float fmin = range.min, fmax = range.max;
  const float amax = std::max(std::fabs(fmin), std::fabs(fmax));
  float s = amax > 0.0f ? static_cast<float>(32766.0 / static_cast<double>(amax)) : 1.0f;
  if (s >= 1.0f && !needsScaling(amax, anyFractional)) s = 1.0f;
  if (finite(s)) {
    const auto min = static_cast<std::int16_t>(temp_roundf(s * fmin));
    const auto max = static_cast<std::int16_t>(temp_roundf(s * fmax));
    const float q = finiteQuantum(static_cast<float>(1.0 / static_cast<double>(s)), min, max);
    return {q, min, max, fmin, fmax, s, false};
  }
  const float q = tinyQuantum(amax);
  return {q, tinyStored(q, fmin), tinyStored(q, fmax), fmin, fmax, q, true};
}

}  // namespace

Quantised planScale(const float* data, std::size_t n) noexcept {
  return planRange(valueRange(data, n), [&] { return anyFractional(data, n); });
}

void quantiseRun(const Quantised& plan, const float* data, std::size_t n,
                 std::int16_t* out) noexcept {
  if (plan.tiny) {
    for (std::size_t i = 0; i < n; ++i) out[i] = tinyStored(plan.mult, data[i]);
  } else {
    quantise(data, n, plan.mult, Range{plan.fmin, plan.fmax}, out);
  }
}

Quantised quantise16(const float* data, std::size_t n, std::int16_t* out) noexcept {
  const Quantised plan = planScale(data, n);
  quantiseRun(plan, data, n, out);
  return plan;
}

namespace {

// Curves of the block that every group of frames passes over while they are in cache.
constexpr std::size_t kTileCurves = 256;

Ints loadInts(const std::int32_t* p) noexcept {
  Ints v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class V, class T>
void store(T* p, V v) noexcept {
  std::memcpy(p, &v, sizeof v);
}

typedef std::uint16_t UShorts __attribute__((vector_size(16)));

// Four vectors of four lanes (c[k][j]) into out[j][k].
void transpose(const Floats (&c)[kWidth], Floats (&out)[kWidth]) noexcept {
  const Floats t0 = __builtin_shufflevector(c[0], c[1], 0, 4, 1, 5);
  const Floats t1 = __builtin_shufflevector(c[0], c[1], 2, 6, 3, 7);
  const Floats t2 = __builtin_shufflevector(c[2], c[3], 0, 4, 1, 5);
  const Floats t3 = __builtin_shufflevector(c[2], c[3], 2, 6, 3, 7);
  out[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  out[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  out[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  out[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

std::int16_t storedOf(const Quantised& plan, float v) noexcept {
  return plan.tiny ? tinyStored(plan.mult, v) : storedValue(plan.mult, v);
}

}  // namespace

FrameScales::FrameScales(std::size_t frames)
    : frames_(frames),
      lo_(frames, std::numeric_limits<float>::infinity()),
      hi_(frames, -std::numeric_limits<float>::infinity()),
      notFinite_(frames, 0) {}

// A finite value is taken into a range end that it passes strictly: frame by frame the
// single pass of valueRange (the first finite value passes both infinite starts).
void FrameScales::add(const float* data, std::size_t voxels) noexcept {
  const std::size_t frames = frames_;
  const std::size_t vectorFrames = frames / kWidth * kWidth;
  for (std::size_t i0 = 0; i0 < voxels; i0 += kTileCurves) {
    const std::size_t n = std::min(kTileCurves, voxels - i0);
    const float* tile = data + i0 * frames;
    // Consecutive parts of the tile each have their own ends, which keeps the comparisons
    // from waiting on each other; taken in order by the same strict rule they give the ends
    // of one pass over the tile.
    constexpr std::size_t kParts = 4;
    const std::size_t part = n / kParts;
    for (std::size_t t = 0; t < vectorFrames; t += kWidth) {
      Floats lo[kParts], hi[kParts];
      Ints bad = loadInts(&notFinite_[t]);
      for (std::size_t k = 0; k < kParts; ++k) {
        lo[k] = splat(std::numeric_limits<float>::infinity());
        hi[k] = -lo[k];
      }
      for (std::size_t i = 0; i < part; ++i) {
        for (std::size_t k = 0; k < kParts; ++k) {
          const Floats v = loadFloats(tile + (k * part + i) * frames + t);
          const Ints fin = finiteLanes(v);
          bad |= ~fin;
          hi[k] = (v > hi[k]) & fin ? v : hi[k];
          lo[k] = (v < lo[k]) & fin ? v : lo[k];
        }
      }
      for (std::size_t i = kParts * part; i < n; ++i) {  // the rest, after the last part
        const Floats v = loadFloats(tile + i * frames + t);
        const Ints fin = finiteLanes(v);
        bad |= ~fin;
        hi[kParts - 1] = (v > hi[kParts - 1]) & fin ? v : hi[kParts - 1];
        lo[kParts - 1] = (v < lo[kParts - 1]) & fin ? v : lo[kParts - 1];
      }
      Floats l = loadFloats(&lo_[t]), h = loadFloats(&hi_[t]);
      for (std::size_t k = 0; k < kParts; ++k) {
        h = hi[k] > h ? hi[k] : h;
        l = lo[k] < l ? lo[k] : l;
      }
      store(&lo_[t], l);
      store(&hi_[t], h);
      store(&notFinite_[t], bad);
    }
    for (std::size_t t = vectorFrames; t < frames; ++t) {
      float lo = lo_[t], hi = hi_[t];
      bool bad = false;
      for (std::size_t i = 0; i < n; ++i) {
        const float v = tile[i * frames + t];
        if (!finite(v)) {
          bad = true;
          continue;
        }
        if (v > hi) hi = v;
        if (v < lo) lo = v;
      }
      lo_[t] = lo;
      hi_[t] = hi;
      if (bad) notFinite_[t] = -1;
    }
  }
}

bool FrameScales::allFinite() const noexcept {
  return std::all_of(notFinite_.begin(), notFinite_.end(), [](std::int32_t b) { return b == 0; });
}

// The fractional parts are looked for only in the frames whose plan asks for them, all
// together in one scan of the block that ends once each has shown one (at once, for
// most measured data); only whole-valued frames make it read the block to the end.
void FrameScales::plans(const float* data, std::size_t voxels, std::span<Quantised> out) const {
  const std::size_t frames = frames_;
  std::vector<std::int32_t> ask(frames, 0), found(frames, 0);
  const auto range = [&](std::size_t t) {
    return hi_[t] < lo_[t] ? Range{0.0f, 0.0f} : Range{lo_[t], hi_[t]};
  };
  std::size_t open = 0;
  for (std::size_t t = 0; t < frames; ++t)
    planRange(range(t), [&] {
      ask[t] = -1;
      ++open;
      return false;
    });
  const std::size_t vectorFrames = frames / kWidth * kWidth;
  for (std::size_t i0 = 0; open > 0 && i0 < voxels; i0 += kTileCurves) {
    const std::size_t n = std::min(kTileCurves, voxels - i0);
    const float* tile = data + i0 * frames;
    for (std::size_t t = 0; t < vectorFrames; t += kWidth) {
      const Ints asked = loadInts(&ask[t]);
      if (!anyLane(asked & ~loadInts(&found[t]))) continue;
      Ints frac = {};
      for (std::size_t i = 0; i < n; ++i) frac |= fractionLanes(loadFloats(tile + i * frames + t));
      store(&found[t], loadInts(&found[t]) | (frac & asked));
    }
    for (std::size_t t = vectorFrames; t < frames; ++t) {
      if (ask[t] == 0 || found[t] != 0) continue;
      for (std::size_t i = 0; i < n && found[t] == 0; ++i)
        if (fractional(tile[i * frames + t])) found[t] = -1;
    }
    open = 0;
    for (std::size_t t = 0; t < frames; ++t)
      if (ask[t] != 0 && found[t] == 0) ++open;
  }
  for (std::size_t t = 0; t < frames; ++t)
    out[t] = planRange(range(t), [&] { return found[t] != 0; });
}

void quantiseFrames(std::span<const Quantised> plans, const float* data, std::size_t voxels,
                    std::byte* const* out) noexcept {
  const std::size_t frames = plans.size();
  const auto within = [](const Quantised& p) {
    return !p.tiny && within16Bits(p.mult, Range{p.fmin, p.fmax});
  };
  for (std::size_t i0 = 0; i0 < voxels; i0 += kTileCurves) {
    const std::size_t n = std::min(kTileCurves, voxels - i0);
    const float* tile = data + i0 * frames;
    std::size_t t = 0;
    for (; t + kWidth <= frames; t += kWidth) {
      bool vector = true;
      Floats scale{};
      for (std::size_t j = 0; j < kWidth; ++j) {
        vector = vector && within(plans[t + j]);
        scale[j] = plans[t + j].mult;
      }
      if (!vector) break;  // this group and the rest one frame at a time
      // Eight curves at a time turned into eight values of each frame: one store a frame.
      std::size_t i = 0;
      for (; i + 2 * kWidth <= n; i += 2 * kWidth) {
        Floats lanes[2][kWidth];
        for (std::size_t h = 0; h < 2; ++h) {
          Floats c[kWidth];
          for (std::size_t k = 0; k < kWidth; ++k)
            c[k] = loadFloats(tile + (i + h * kWidth + k) * frames + t);
          transpose(c, lanes[h]);
        }
        for (std::size_t j = 0; j < kWidth; ++j) {
          const Floats sj = splat(scale[j]);
          UShorts u = reinterpret_cast<UShorts>(
              narrow(roundScaled(lanes[0][j] * sj), roundScaled(lanes[1][j] * sj)));
          if constexpr (std::endian::native == std::endian::little) u = (u << 8) | (u >> 8);
          std::memcpy(out[t + j] + 2 * (i0 + i), &u, sizeof u);
        }
      }
      for (; i < n; ++i) {
        Ints r = roundScaled(loadFloats(tile + i * frames + t) * scale);
        // Each lane's 16 bits in the order of big-endian bytes in a host integer.
        if constexpr (std::endian::native == std::endian::little)
          r = ((r & 0xff) << 8) | ((r >> 8) & 0xff);
        for (std::size_t j = 0; j < kWidth; ++j) {
          const auto u = static_cast<std::uint16_t>(r[j]);
          std::memcpy(out[t + j] + 2 * (i0 + i), &u, sizeof u);
        }
      }
    }
    for (; t < frames; ++t)
      for (std::size_t i = 0; i < n; ++i)
        storeBe16(out[t] + 2 * (i0 + i), storedOf(plans[t], tile[i * frames + t]));
  }
}

}  // namespace nuk::ecat
