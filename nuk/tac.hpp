// SPDX-License-Identifier: LGPL-2.1-or-later
// nuk tac: regional time-activity curves, the mean of every frame over the voxels of each
// region of a label image.
//
//   nuk tac IMAGE --labels LABELIMAGE [--names NAMES.tsv] -o OUT [--frames LIST]
//
// Inputs: any image nuk reads (imagein.hpp: ECAT 6.3, ECAT 7, NIfTI-1 .nii/.nii.gz, Analyze
// 7.5 .hdr, or a .img that is Analyze by its .hdr sibling and not ECAT 6.3 by its contents).
// The label image: one frame of whole numbers (any stored type; a value with a fraction, NaN
// or infinity is refused, naming the voxel by column, row and plane in the order of nuk's NIfTI
// outputs), with the dimensions and voxel sizes of the
// image (else refused, naming both files and both geometries); their volume offsets
// (imagein.hpp) must agree too. Every label value above 0 is a region; 0 and negative
// values are background. Regions are listed by increasing label value; a label that the
// label image does not hold gives no region.
// Names: --names NAMES.tsv, a tab-separated table whose header line names the columns
// "index" and "name" (other columns are ignored), as BIDS segmentations (dseg.tsv) give
// them; a region without a row is named by its value. Two regions of one name are refused.
// Means: over the region's voxels, NaN voxels left out of both the sum and the count (a
// frame whose voxels are all NaN has no mean: "n/a" in TSV, the missing value -99000 in the
// curve files). The image is read once and every voxel's curve visited once for all regions
// together (the label image is indexed first), so the time does not grow with the number of
// regions. Sums in double precision.
// --frames LIST as in nuk convert (frame positions 1..N; an open end stops at the last).
// --decay keep|correct|remove as in nuk convert (transform.hpp), on the image before the
// means are taken.
//
// Outputs, by OUT's ending (any case):
// - .tsv: a BIDS PET derivative table: columns frame_start and frame_end (s), then one per
//   region (its name), one row per frame, numbers with 9 significant digits, "n/a" for no
//   mean; beside it OUT's name with .json: Description, Sources (the two files), and per
//   column an object: frame_start and frame_end with Units "s"; each region with Units (the
//   image's unit as nuk's sidecars name it, left out when unknown), LabelIndex, VoxelCount
//   (voxels of the label), Volume (VoxelCount times the voxel volume) with VolumeUnits
//   "mm^3", and ValidVoxelCount (per frame, the voxels that were not NaN).
// - .idwc: libnukcurveio's IDWC writer: mid times in seconds (one decimal), one curve per
//   region numbered 1, 2, ... in label order (IDWC keeps no names), weights 1.
// - .roi.kbq / .roi.nci: libnukcurveio's NCI writer: values converted from the image's unit
//   to kBq/mL or nCi/mL (kBq/mL, MBq/mL, Bq/cc, nCi/mL and uCi/cc convert; any other or an
//   unknown unit is refused), mid times in minutes, the region's volume in mm^3 as the size,
//   the region name shortened to its first 6 characters (white space becoming '_'; the
//   label value when the name does not begin with a letter or digit) and the label value as
//   the second name part (up to 6 digits), the study number from the image.
// - any other ending is refused.
// The outputs are written into a private staging folder beside them and put in place
// together when complete (staging.hpp: the TSV with its sidecar; a replaced curve file is
// kept as NAME%). An output that is one of the input
// files is refused before anything is read.
#pragma once

#include <string>
#include <vector>

#include "libnukimgio/img.h"

namespace nukcmd {

struct TacOptions {
  std::string labels;          // the label image
  std::string names;           // optional index/name table
  std::string out;             // output file
  std::string frames;          // integer list expression; empty = all frames
  std::string decay = "keep";  // --decay as in convert (transform.hpp), before the means
};

// Runs nuk tac on image. Messages go to stderr as "nuk: FILE: reason". Returns 0 or 1.
int runTac(const std::string& image, const TacOptions& opt);

// One region's curve.
struct RegionCurve {
  long long label = 0;
  std::string name;
  std::size_t voxels = 0;                // voxels of the label
  std::vector<double> mean;              // per selected frame; NaN where every voxel was NaN
  std::vector<std::size_t> validVoxels;  // per selected frame
};

// The curves of every label above 0 in labels over the frames (0-based) of img, in one pass
// over img. The images must have the same dimensions; labels must hold whole numbers (the
// reason otherwise, as the command prints it).
std::string regionCurves(const IMG& img, const IMG& labels, const std::vector<int>& frames,
                         std::vector<RegionCurve>& out);

}  // namespace nukcmd
