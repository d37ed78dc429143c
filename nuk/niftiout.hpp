// SPDX-License-Identifier: LGPL-2.1-or-later
// NIfTI-1 files and BIDS PET sidecars from an IMG record.
//
// Orientation (the same in the program's README section):
//   NIfTI voxel (i, j, k, l) is IMG voxel m[z = k][y = j][x = i][frame = l]: the file's
//   columns become the first NIfTI axis, its rows the second, its planes (in plane-number
//   order) the third and its frames the fourth. Data are not reordered or flipped.
//   The affine (qform and sform, both code 1 "scanner anatomical") maps voxel (i, j, k) to
//   millimetres with the origin at the centre of the volume:
//       x =  sizeX * (i - (dimX - 1) / 2)
//       y = -sizeY * (j - (dimY - 1) / 2)
//       z = -sizeZ * (k - (dimZ - 1) / 2)
//   that is, affine = [[sx, 0, 0, -sx*(dimX-1)/2], [0, -sy, 0, sy*(dimY-1)/2],
//                      [0, 0, -sz, sz*(dimZ-1)/2], [0, 0, 0, 1]]:
//   in RAS+ terms the first column is at the patient's left, the first row anterior and the
//   first plane superior. Every voxel gets the world coordinates that nibabel's ECAT reader
//   gives the same voxel of an ECAT 7 file (which it presents with rows and planes reversed).
//   A voxel size that is 0 or not finite in the file is taken as 1 mm (with a warning).
//   pixdim[1..3] are the voxel sizes in mm, pixdim[4] the median frame duration in seconds
//   (xyzt_units mm and s); the exact frame times go to the sidecar.
//   Data are float32, the voxel values as they are; with int16 they are rounded to
//   value / scl_slope with one scl_slope for the whole image (largest magnitude to 32767,
//   or 1 when every value is a whole number that fits), scl_inter 0.
#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "libnukimgio/img.h"

namespace nukcmd {

// Row-major 4x4 affine of the orientation above.
std::array<double, 16> niftiAffine(const IMG& img);

// Writes img as NIfTI-1 (.nii.gz names compressed) and, unless jsonName is empty, jsonText
// as its sidecar, each through a temporary file in the same folder; both are written and
// flushed before either is renamed into place, so a failure leaves no partial file and the
// old files as they were. Returns "" or the reason of the failure, with failedName the file
// it concerns. Warnings (unknown voxel sizes) are appended to warnings.
std::string writeNifti(const IMG& img, const std::string& fname, bool int16,
                       std::vector<std::string>& warnings, const std::string& jsonName,
                       const std::string& jsonText, std::string& failedName);

// The BIDS PET sidecar: the fields img can support; the required fields it cannot fill are
// appended to missing. Never holds patient data.
nlohmann::ordered_json bidsSidecar(const IMG& img, std::vector<std::string>& missing);

// Writes text through a temporary file renamed over fname. Returns "" or the reason.
std::string writeTextFile(const std::string& fname, const std::string& text);

}  // namespace nukcmd
