// SPDX-License-Identifier: LGPL-2.1-or-later
// NIfTI-1 files and BIDS PET sidecars from an IMG record.
//
// Geometry: NIfTI voxel (i, j, k, l) is IMG voxel m[z = k][y = j][x = i][frame = l]: the
//   data are neither reordered nor flipped; the affine (qform and sform, both code 1
//   "scanner anatomical": ECAT carries no registration) is imgGeometryAffine's (imggeom.h)
//   for the record's patient orientation and the source's volume offsets.
//   A voxel size that is 0 or not finite is taken as 1 mm (with a warning).
//   pixdim[1..3] are the voxel sizes in mm, pixdim[4] the median frame duration in seconds
//   (xyzt_units mm and s); the exact frame times go to the sidecar.
// Streaming (writeNiftiStream, what nuk convert uses): the voxel type is the plan's
//   (voxeltype.hpp: int16 with the exact scl_slope when there is one, else float32; or forced);
//   descrip is "nuk VERSION TYPE", TYPE "int16 exact", "int16 requantized" or "float32".
// The record path (writeNifti, for conversions that change the record first): descrip
//   "nuk VERSION"; data are float32, the voxel values as they are; with int16 they are rounded to
//   value / scl_slope with one scl_slope for the whole image (largest magnitude to 32767,
//   or 1 when every value is a whole number that fits), scl_inter 0; an image whose slope
//   would not be a normal float (values all below about 3.9e-34 in magnitude, not 0) is
//   refused, as such a slope reads back wrong.
#pragma once

#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "libnukimgio/img.h"
#include "voxeltype.hpp"

namespace nukcmd {

// A float as the double its shortest decimal form names (1.1f gives 1.1, not 1.10000002),
// for JSON texts.
double asDouble(float f);

// Row-major 4x4 affine of the geometry above; offsetMm may be null (no offsets).
std::array<double, 16> niftiAffine(const IMG& img, const double* offsetMm = nullptr);

// Writes img as NIfTI-1 (.nii.gz names compressed) with the given affine and, unless
// jsonName is empty, jsonText as its sidecar. The names must be new (nuk writes into a
// private staging folder, see staging.hpp); a failure removes what was written. Returns ""
// or the reason of the failure, with failedName the file it concerns (named by reportName
// and reportJson, the final names). Warnings (unknown voxel sizes) are appended to warnings.
struct NiftiNames {
  std::string nifti, json;              // where to write
  std::string reportNifti, reportJson;  // the names messages give
};
std::string writeNifti(const IMG& img, const NiftiNames& names,
                       const std::array<double, 16>& affine, bool int16,
                       std::vector<std::string>& warnings, const std::string& jsonText,
                       std::string& failedName);

// Planes z0..z1-1 of frame t (NIfTI order, x fastest) into dest: "" or why not.
using PlaneReader = std::function<std::string(int t, int z0, int z1, float* dest)>;

struct NiftiStreamOptions {
  int level = -1;        // gzip level (0-12); -1 the writer's default
  unsigned threads = 0;  // compression threads; 0 on the calling thread
};

// Writes a NIfTI-1 file (.nii.gz names compressed in parallel members, gzwriter.hpp) of the
// study that header describes (sizes, voxel sizes, frame times; no voxels needed), its voxels
// asked of a reader a few hundred KB of planes at a time into a reused buffer. .nii: each
// reader (at least one; each used by one thread only, the first by the calling thread) takes
// the frames t with t mod readers.size() its index, each piece by a positioned write to its
// place; .nii.gz: the first reader, in file order. Memory stays small whatever the study's
// size. The rest as writeNifti.
std::string writeNiftiStream(const IMG& header, const NiftiNames& names,
                             const std::array<double, 16>& affine, const VoxelPlan& plan,
                             const NiftiStreamOptions& how, std::span<const PlaneReader> readers,
                             std::vector<std::string>& warnings, const std::string& jsonText,
                             std::string& failedName);

// What the sidecar takes from the file's headers beyond the IMG record.
struct HeaderFacts {
  bool hasInjectionStart = false;
  double injectionStart = 0;  // s from the scan start (TimeZero)
};

// The name of unit code unit in a sidecar's Units, or "" when it has none (0, unknown).
std::string bidsUnits(int unit);

// The BIDS PET sidecar: the fields img can support; the required fields it cannot fill are
// appended to missing. Never holds patient data. Texts are UTF-8 (textout.hpp).
nlohmann::ordered_json bidsSidecar(const IMG& img, const HeaderFacts& facts,
                                   std::vector<std::string>& missing);

}  // namespace nukcmd
