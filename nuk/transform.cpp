// SPDX-License-Identifier: LGPL-2.1-or-later
// Decay and static images on conversion; the rules are in transform.hpp.
#include "transform.hpp"

#include <vector>

#include "convert.hpp"
#include "libnukimgio/halflife.h"
#include "libnukimgp/imgproc.h"
#include "niftiout.hpp"

namespace nukcmd {
namespace {

constexpr int kUnitKBqPerMl = 3;
constexpr int kUnitSecKBqPerMl = 4;

// The contiguous range (1-based) that expr names.
std::string frameRange(const std::string& expr, const std::string& option, int frames, int& first,
                       int& last) {
  std::vector<int> picked;
  if (const auto w = selectFrames(expr, frames, picked, option); !w.empty()) return w;
  // Each frame must be its predecessor plus one, so 5,6,8 is refused at 8, and a repeated or
  // descending number would be refused too.
  for (std::size_t i = 1; i < picked.size(); ++i)
    if (picked[i] != picked[i - 1] + 1)
      return option + " '" + expr + "' is not a contiguous range of frames (such as 5-12)";
  first = picked.front();
  last = picked.back();
  return "";
}

}  // namespace

std::string applyDecay(IMG& img, const std::string& decay) {
  if (decay == "keep") return "";
  const bool correct = decay == "correct";
  if (!correct && decay != "remove")
    return "--decay: '" + decay + "' is not keep, correct or remove";
  // Written as a negated comparison so that a NaN half-life is refused along with zero and
  // negative ones.
  if (!(img.isotopeHalflife > 0.0f))
    return std::string("--decay ") + decay +
           ": the file does not give its isotope (no half-life is known)";
  // Only the value 1 counts as corrected. An image in any other state can be corrected, but has no
  // correction to remove.
  if (correct && img.decayCorrected == 1)
    return "--decay correct: the image is already decay corrected";
  if (!correct && img.decayCorrected != 1)
    return "--decay remove: the image is not decay corrected; there is no correction to remove";
  // One frame with a positive end time is enough to count the times as known.
  bool timed = false;
  for (int t = 0; t < img.dimT; ++t) timed = timed || img.frameEnd[t] > 0.0f;
  if (!timed) return std::string("--decay ") + decay + ": the frame times are not known";
  const int rc = imgDecayCorrect(&img, correct ? 1 : 0);
  if (rc != 0)
    return std::string("--decay ") + decay + ": not possible (code " + std::to_string(rc) + ")";
  return "";
}

// Decay changes the source image in place, so a later failure in combining frames returns with
// that change already made. The source pointer moves to combined only once everything has
// succeeded.
std::string transformForWrite(IMG*& source, const TransformOptions& opt, IMG& combined,
                              nlohmann::ordered_json& extra) {
  IMG& img = *source;
  if (const auto w = applyDecay(img, opt.decay); !w.empty()) return w;
  if (opt.sum.empty() && opt.mean.empty()) return "";
  const bool sum = !opt.sum.empty();
  const std::string option = sum ? "--sum" : "--mean";
  int first = 0, last = 0;
  if (const auto w = frameRange(sum ? opt.sum : opt.mean, option, img.dimT, first, last);
      !w.empty())
    return w;
  // The library call takes zero-based frame indexes: the range 5-12 is passed as 4 and 11.
  const int rc = imgIntegrateFrames(&img, first - 1, last - 1, &combined);
  if (rc == 4) return option + ": a frame of the range ends before it starts";
  if (rc == 5) return option + ": two frames around a gap have the same mid time";
  if (rc != 0) return option + ": the frames cannot be combined (code " + std::to_string(rc) + ")";
  const double t0 = img.frameStart[first - 1], t1 = img.frameEnd[last - 1];
  // The mean divides by this span, so it must be positive; the negated test also catches NaN
  // times.
  if (!(t1 > t0)) return option + ": the frame times are not known (the range lasts no time)";
  // The record's unit and the sidecar's Units for the result.
  const std::string unit = bidsUnits(img.unit);
  std::string units = unit;
  if (sum) {
    const bool kbq = img.unit == kUnitKBqPerMl;
    combined.unit = static_cast<signed char>(kbq ? kUnitSecKBqPerMl : 0);
    if (!unit.empty()) units = kbq ? bidsUnits(kUnitSecKBqPerMl) : "s*" + unit;
  } else {
    combined.unit = img.unit;
    const double inv = 1.0 / (t1 - t0);
    // Widening the first factor makes the whole product size_t, so a large matrix does not
    // overflow int.
    const std::size_t n = std::size_t(combined.dimX) * combined.dimY * combined.dimZ;
    for (std::size_t v = 0; v < n; ++v)
      combined.column[v][0] = static_cast<float>(double(combined.column[v][0]) * inv);
  }
  // The decay state of the source, not the library's default for an integral.
  double weighted = 0, total = 0;
  std::vector<double> factors;
  // Each factor is weighted by its frame's duration: 60 s at 1.1 and 120 s at 1.4 give (66 + 168)
  // / 180 = 1.3. Gaps add nothing to total, unlike the span t1 - t0 used for the mean.
  for (int t = first - 1; t < last; ++t) {
    const double d = double(img.frameEnd[t]) - img.frameStart[t];
    weighted += d * img.decayCorrFactor[t];
    total += d;
    factors.push_back(asDouble(img.decayCorrFactor[t]));
  }
  // These fields are set after imgIntegrateFrames so that the source's state replaces what the
  // call left there. A source that is not corrected gets the factor 1, whatever its frames' stored
  // factors are.
  combined.decayCorrected = img.decayCorrected;
  combined.decayCorrFactor[0] =
      img.decayCorrected == 1 && total > 0 ? float(weighted / total) : 1.0f;
  // The reference img still names the original image after this, since it was bound to the object
  // and not to the pointer.
  source = &combined;
  // With no unit text the key is left out rather than written empty.
  if (!units.empty()) extra["Units"] = units;
  extra["FrameCombination"] = {{"Operation", sum ? "sum" : "mean"},
                               {"Frames", {first, last}},
                               {"TimeStart", asDouble(float(t0))},
                               {"TimeEnd", asDouble(float(t1))},
                               {"SourceDecayCorrectionFactor", factors}};
  return "";
}

}  // namespace nukcmd
