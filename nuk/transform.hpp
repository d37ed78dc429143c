// SPDX-License-Identifier: LGPL-2.1-or-later
// What nuk convert (and, for decay, nuk tac) does to a study between reading and writing it.
//
// Decay (--decay keep|correct|remove; keep is the default): imgDecayCorrect (halflife.h)
// applies the correction to the scan start over each frame, or removes it (dividing by the
// stored factors). Refused, nothing changed: a file that does not give its isotope
// (half-life 0), correcting an image that is already corrected, removing a correction that
// is not there, and a study whose frame times are all unknown (every frame end 0, so the
// library would change nothing). The record's decayCorrected and decayCorrFactor follow, so
// the sidecar's ImageDecayCorrected, DecayCorrectionFactor and ImageDecayCorrectionTime
// (niftiout.hpp) do too.
//
// Static images (--sum FRAMES, --mean FRAMES; FRAMES an integer list as --frames takes whose
// frames form one run without gaps: 5-12, a single frame, an open end such as 5-; lists
// with gaps and any frame not in the file are refused; not together with --frames): one
// frame.
// - sum: imgIntegrateFrames (libnukimgp) over the range: each frame's value times its
//   duration, gaps between frames filled by linear interpolation between the frames' mid
//   times; the value unit becomes the unit times seconds ("s*kBq/mL" for kBq/mL, code 4;
//   for any other known unit the sidecar's Units says "s*" and the unit, and the record's
//   unit is 0 since ECAT has no code for it). Frame times must be known and not negative.
// - mean: that integral divided by the time from the first frame's start to the last
//   frame's end, in the source's unit.
// The decay state is kept: decayCorrected as in the source, and the frame's decay factor the
// mean of the source frames' factors weighted by their durations (the ratio of corrected to
// uncorrected integral for constant activity). The frame runs from the first frame's start
// to the last frame's end. Decay correction or removal (above) is done first, on the frames.
// The sidecar gets FrameTimesStart and FrameDuration of the one frame and a key
// "FrameCombination": {"Operation": "sum" or "mean", "Frames": [first, last],
// "TimeStart": s, "TimeEnd": s, "SourceDecayCorrectionFactor": [the range's factors]}.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "libnukimgio/img.h"

namespace nukcmd {

struct TransformOptions {
  std::string decay = "keep";  // keep, correct or remove
  std::string sum, mean;       // frame ranges; at most one of them
};

// Applies opt.decay to img. Returns "" or why not (img then unchanged).
std::string applyDecay(IMG& img, const std::string& decay);

// The pre-write step of nuk convert: decay on *img (in place), then --sum/--mean into
// combined (initialised, the caller's) when asked, img then pointing to combined; extra
// receives the sidecar keys the step adds. Returns "" or the reason.
std::string transformForWrite(IMG*& img, const TransformOptions& opt, IMG& combined,
                              nlohmann::ordered_json& extra);

}  // namespace nukcmd
