// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukcurveio/dft.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "curvetext.hpp"
#include "nuk/memory.hpp"

extern "C" {
// Message text shared by the curve file modules, which fill it through nuk::curve::setMessage. The
// functions below don't write it: dftSetmem reports failure by its return code alone, and the
// reader that called it sets the text.
char dfterrmsg[64];
}

namespace {

// Codes of dftSetmem; callers depend on the numbers.
struct SetmemRc {
  enum : int { ok = 0, badArgs = 1, noMemory = 2 };
};

// Zero elements give null without asking calloc, whose answer for size 0 varies between C
// libraries. calloc also refuses a count whose byte size would overflow.
double* zeroArray(std::size_t n) noexcept {
  return static_cast<double*>(n == 0 ? nullptr : std::calloc(n, sizeof(double)));
}

// Walks curve_space, not curve_count, because every allocated slot owns a value array, used or
// not. Clearing the pointers and capacities makes a second call harmless.
void freeArrays(DFT& d) noexcept {
  if (d.curve != nullptr)
    for (int i = 0; i < d.curve_space; ++i) std::free(d.curve[i].value);
  std::free(d.curve);
  std::free(d.time_mid);
  std::free(d.time_start);
  std::free(d.time_end);
  std::free(d.weight);
  d.curve = nullptr;
  d.time_mid = d.time_start = d.time_end = d.weight = nullptr;
  d.frame_space = d.curve_space = 0;
}

// Allocates everything before anything of the record changes.
int setmem(DFT& d, int frames, int curves) noexcept {
  const auto n = static_cast<std::size_t>(frames);
  const auto c = static_cast<std::size_t>(curves);
  DFT fresh{};
  // The zeroed slots hold null value pointers, so freeArrays can clean up when a later allocation
  // fails part-way through the curves.
  fresh.curve = static_cast<Curve*>(std::calloc(c, sizeof(Curve)));
  fresh.curve_space = fresh.curve != nullptr ? curves : 0;
  fresh.time_mid = zeroArray(n);
  fresh.time_start = zeroArray(n);
  fresh.time_end = zeroArray(n);
  fresh.weight = zeroArray(n);
  bool ok = fresh.curve != nullptr && fresh.time_mid != nullptr && fresh.time_start != nullptr &&
            fresh.time_end != nullptr && fresh.weight != nullptr;
  for (std::size_t i = 0; ok && i < c; ++i) {
    fresh.curve[i].value = zeroArray(n);
    ok = fresh.curve[i].value != nullptr;
  }
  if (!ok) {
    freeArrays(fresh);
    return SetmemRc::noMemory;
  }
  freeArrays(d);
  d.curve = fresh.curve;
  d.time_mid = fresh.time_mid;
  d.time_start = fresh.time_start;
  d.time_end = fresh.time_end;
  d.weight = fresh.weight;
  // Only the capacities are set here. frame_count and curve_count keep their old values until the
  // caller sets them.
  d.frame_space = frames;
  d.curve_space = curves;
  d.has_weights = 0;  // the new weights are zeros, not read weights
  return SetmemRc::ok;
}

using nuk::curve::isMissing;
using nuk::curve::kMissing;

// The gap from time a to time b, or missing when either is.
double gap(double a, double b) noexcept { return isMissing(a) || isMissing(b) ? kMissing : b - a; }
// Missing must be passed on, not averaged: -99000 and 10 would give -49495, which isMissing no
// longer recognises.
double half(double a, double b) noexcept {
  return isMissing(a) || isMissing(b) ? kMissing : 0.5 * (a + b);
}

// Frame borders lie halfway between neighbouring mid times. Mids 10, 30, 70 give borders 20 and
// 50; the outer sides mirror, so the frames are 0-20, 20-50 and 50-90.
void fromMid(double* mid, double* start, double* end, int n) noexcept {
  for (int j = 0; j < n; ++j) {
    if (isMissing(mid[j])) {
      start[j] = end[j] = kMissing;
      continue;
    }
    const double before = j > 0 ? half(mid[j - 1], mid[j]) : kMissing;
    const double after = j + 1 < n ? half(mid[j], mid[j + 1]) : kMissing;
    // A side without a usable neighbour mirrors the other side, or has zero length.
    start[j] = !isMissing(before) ? before : !isMissing(after) ? 2 * mid[j] - after : mid[j];
    end[j] = !isMissing(after) ? after : !isMissing(before) ? 2 * mid[j] - before : mid[j];
  }
}

// Each frame ends where the next starts, and the last repeats the length before it: starts 0, 10,
// 30 give ends 10, 30, 50 and mids 5, 20, 40. A single frame gets zero length.
void fromStart(double* mid, double* start, double* end, int n) noexcept {
  for (int j = 0; j < n; ++j) {
    if (j + 1 < n) {
      end[j] = isMissing(start[j]) ? kMissing : start[j + 1];
    } else if (n == 1) {
      end[j] = start[j];
    } else {
      const double len = gap(start[j - 1], start[j]);
      end[j] = isMissing(len) ? kMissing : start[j] + len;
    }
    mid[j] = half(start[j], end[j]);
  }
}

// The mirror of fromStart: the first frame borrows the length of the second. Ends 10, 20, 40 give
// starts 0, 10, 20 and mids 5, 15, 30.
void fromEnd(double* mid, double* start, double* end, int n) noexcept {
  for (int j = 0; j < n; ++j) {
    if (j > 0) {
      start[j] = isMissing(end[j]) ? kMissing : end[j - 1];
    } else if (n == 1) {
      start[j] = end[j];
    } else {
      const double len = gap(end[0], end[1]);
      start[j] = isMissing(len) ? kMissing : end[0] - len;
    }
    mid[j] = half(start[j], end[j]);
  }
}

}  // namespace

// Frees nothing, so arrays the record still owns would be lost. A record with indeterminate
// pointers needs this before dftSetmem or dftEmpty, which free what they find.
extern "C" void dftInit(DFT* dft) {
  if (dft != nullptr) *dft = DFT{};
}

// Releases the arrays but leaves the descriptive fields, such as the unit and time type, as they
// were.
extern "C" void dftEmpty(DFT* dft) {
  if (dft == nullptr) return;
  freeArrays(*dft);
  dft->frame_count = dft->curve_count = 0;
  dft->has_weights = 0;  // no weights are left
}

extern "C" int dftSetmem(DFT* dft, int frame_count, int curve_count) {
  if (dft == nullptr || frame_count < 1 || curve_count < 1) return SetmemRc::badArgs;
  return setmem(*dft, frame_count, curve_count);
}

extern "C" void dftFrametimes(DFT* dft) {
  if (dft == nullptr || dft->time_mid == nullptr || dft->time_start == nullptr ||
      dft->time_end == nullptr)
    return;
  // Clamped to the allocated frames, so a frame_count set too high can't run past the arrays.
  int n = dft->frame_count < dft->frame_space ? dft->frame_count : dft->frame_space;
  if (n <= 0) return;
  double* mid = dft->time_mid;
  double* start = dft->time_start;
  double* end = dft->time_end;
  // time_type names the array that holds the source times; the others are overwritten from it.
  // Type 3 has both borders and needs only the mid, and other values change nothing.
  switch (dft->time_type) {
    case 0:
      fromMid(mid, start, end, n);
      break;
    case 1:
      fromStart(mid, start, end, n);
      break;
    case 2:
      fromEnd(mid, start, end, n);
      break;
    case 3:
      for (int j = 0; j < n; ++j) mid[j] = half(start[j], end[j]);
      break;
    default:
      break;
  }
}
