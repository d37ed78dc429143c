// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/halflife.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <numbers>

namespace {

// notOccupied also covers a half-life that is not positive, and sameState means the call changed
// nothing.
struct DecayRc {
  enum : int { ok = 0, notOccupied = 1, sameState = 2 };
};

// Half-lives here are in minutes, while IMG holds seconds, so imgIsotopeName divides by 60 before
// comparing.
struct Isotope {
  const char* name;
  double halflifeMin;
};

// Indexed by isotope code; code 0 has no half-life.
constexpr Isotope kIsotopes[] = {
    {"unknown", 0.0},    {"O-15", 2.05},  {"N-13", 10.0},    {"C-11", 20.4},  {"F-18", 109.8},
    {"Ge-68", 396000.0}, {"Ga-68", 68.0}, {"Br-76", 978.33}, {"Rb-82", 1.25}, {"Cu-62", 9.7},
};

// The factor of one frame: to the scan start, then averaged over the frame.
float frameFactor(float lambda, float t0, float dt) noexcept {
  // A frame as long as one half-life that starts at 0 gets 0.693 / (1 - 0.5) = 1.386; starting one
  // half-life later doubles that to 2.773. Without the test on dt, a frame of zero length would
  // give 0 / 0.
  float f = 1.0f;
  if (t0 > 0.001f) f = static_cast<float>(std::exp(static_cast<double>(lambda) * t0));
  if (dt > 0.001f) {
    const double ldt = static_cast<double>(lambda) * dt;
    f = static_cast<float>(f * ldt / (1.0 - std::exp(-ldt)));
  }
  return f;
}

void scaleFrame(IMG& img, int frame, float k) noexcept {
  const std::size_t voxels = static_cast<std::size_t>(img.dimZ) * img.dimY * img.dimX;
  // Through the column table, so an image whose tables were permuted is still all visited.
  for (std::size_t v = 0; v < voxels; ++v) img.column[v][frame] *= k;
}

// Expects a positive half-life, which imgDecayCorrect has checked. Frames whose end is not above 0
// keep their voxels and their factor.
int decayCorrect(IMG& img, bool apply) noexcept {
  const auto lambda = static_cast<float>(std::numbers::ln2 / img.isotopeHalflife);
  for (int i = 0; i < img.dimT; ++i) {
    if (!(img.frameEnd[i] > 0.0f)) continue;
    const float t0 = img.frameStart[i];
    const float dt = img.frameEnd[i] - img.frameStart[i];
    const float f = frameFactor(lambda, t0, dt);
    if (IMG_TEST)
      std::printf("Frame %03d %.0f-%.0f Decay correction: %g\n", i + 1, static_cast<double>(t0),
                  static_cast<double>(img.frameEnd[i]), static_cast<double>(f));
    if (apply) {
      img.decayCorrFactor[i] = f;
      scaleFrame(img, i, f);
    } else {
      // The stored factor goes first, so that removal undoes what was applied even if the frame
      // times have changed since. A stored factor of about 1 or less falls back to the computed
      // one.
      const float g = img.decayCorrFactor[i] > 1.000001f ? img.decayCorrFactor[i] : f;
      scaleFrame(img, i, 1.0f / g);
      img.decayCorrFactor[i] = 1.0f;
    }
    // Every nonzero mode means "corrected": the state is 0 or 1, never the mode value.
    img.decayCorrected = apply ? 1 : 0;
  }
  return DecayRc::ok;
}

}  // namespace

extern "C" const char* imgIsotopeName(IMG* img) {
  if (img == nullptr) return kIsotopes[0].name;
  const float h = img->isotopeHalflife / 60.0f;
  // Written as a negation so that NaN also ends as "unknown".
  if (!(h > 0.01f)) return kIsotopes[0].name;
  // Starts at 1 because entry 0 would divide by zero. The first entry within 5 % wins: 6600 s is
  // 110 min, and 110 / 109.8 is 0.2 % off, which gives F-18.
  for (std::size_t code = 1; code < std::size(kIsotopes); ++code)
    if (std::fabs(static_cast<double>(h) / kIsotopes[code].halflifeMin - 1.0) < 0.05)
      return kIsotopes[code].name;
  return kIsotopes[0].name;
}

namespace {

// The letters (lower case) and the digits of an isotope name, apart: "F-18", "F18" and "18F"
// give one pair. False for other characters, or more than the fields hold.
struct IsotopeKey {
  char letters[8] = {};
  char digits[8] = {};
  bool operator==(const IsotopeKey&) const = default;
};
bool isotopeKey(const char* s, IsotopeKey& k) noexcept {
  std::size_t nl = 0, nd = 0;
  for (; *s != '\0'; ++s) {
    const auto c = static_cast<unsigned char>(*s);
    if (std::isalpha(c) != 0 && nl + 1 < sizeof k.letters)
      k.letters[nl++] = static_cast<char>(std::tolower(c));
    else if (std::isdigit(c) != 0 && nd + 1 < sizeof k.digits)
      k.digits[nd++] = static_cast<char>(c);
    else if (c != '-')
      return false;
  }
  return nl > 0 && nd > 0;
}

}  // namespace

extern "C" double imgIsotopeHalflife(const char* name) {
  IsotopeKey key;
  if (name == nullptr || !isotopeKey(name, key)) return 0.0;
  for (std::size_t code = 1; code < std::size(kIsotopes); ++code) {
    IsotopeKey k;
    if (isotopeKey(kIsotopes[code].name, k) && k == key) return kIsotopes[code].halflifeMin * 60.0;
  }
  return 0.0;
}

extern "C" int imgDecayCorrect(IMG* image, int mode) {
  if (image == nullptr || image->status != IMG_STATUS_ALLOCATED) return DecayRc::notOccupied;
  if (!(image->isotopeHalflife > 0.0f)) return DecayRc::notOccupied;
  const bool apply = mode != 0;
  if (apply && image->decayCorrected != 0) return DecayRc::sameState;
  if (!apply && image->decayCorrected == 0) return DecayRc::sameState;
  return decayCorrect(*image, apply);
}
