// SPDX-License-Identifier: LGPL-2.1-or-later
// nuk convert: one study to ECAT 7, ECAT 6.3 or NIfTI-1 (with its BIDS sidecar), or many
// studies into a folder in parallel.
#pragma once

#include <string>
#include <vector>

namespace nukcmd {

struct ConvertOptions {
  std::string frames;  // integer list expression of frame numbers; empty = all frames
  std::string sif;     // also write the frame times as a SIF file (single conversion only)
  bool int16 = false;  // NIfTI voxels as scaled 16-bit integers instead of float32
  std::string outdir;  // batch: folder of the outputs
  std::string format;  // batch: nii.gz, nii, v or img
  unsigned jobs = 0;   // batch: parallel conversions; 0 = one per core
};

// Converts in to out. Messages go to stderr as "nuk: FILE: reason" and
// "nuk: warning: FILE: ...". Returns 0 on success, 1 on failure (nothing is then left
// under the output names; a replaced ECAT file is kept as NAME%).
int convertOne(const std::string& in, const std::string& out, const ConvertOptions& opt);

// Converts every input into opt.outdir (output name: the input's name without its folder
// and last extension, plus "." + opt.format), at most opt.jobs at a time in separate
// processes; a progress line on stderr when stderr is a terminal, then the summary.
// Returns 0 when every file was converted, 1 otherwise.
int convertMany(const std::vector<std::string>& inputs, const ConvertOptions& opt);

// The frame numbers (1-based) that the integer list expression expr selects from a study of
// frames frames, appended to out (an open end stops at the last frame). Returns "" or why
// not (a frame not in the file, nothing selected).
std::string selectFrames(const std::string& expr, int frames, std::vector<int>& out);

// The output name of input in batch mode.
std::string batchOutputName(const std::string& input, const std::string& outdir,
                            const std::string& format);

}  // namespace nukcmd
