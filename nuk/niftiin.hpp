// SPDX-License-Identifier: LGPL-2.1-or-later
// NIfTI-1 images (.nii, .nii.gz, and .hdr/.img pairs with the "ni1" magic) read into an IMG
// record through the NIfTI C library, with the frame times of the BIDS sidecar beside them.
//
// Voxels: any 3D or 4D image (dimensions beyond the fourth must be 1; each of the four from
// 1 to 65535); data types uint8, int8, int16, uint16, int32, uint32, int64, uint64, float32
// and float64, as float, times scl_slope plus scl_inter when scl_slope is finite and not 0
// (the NIfTI rule). Complex, RGB and 128-bit types are refused. Files of the Analyze 7.5
// kind (no NIfTI magic) are refused here: libnukimgio's Analyze reader reads them with the
// geometry readers of that format give them.
//
// Geometry: the sform when sform_code is above 0, else the qform when qform_code is above 0,
// else the NIfTI library's fallback (diag(pixdim[1..3]), no translation). The affine's 3 x 3
// part must be a permutation of the axes with flips times the voxel sizes: anything else
// (a rotation, a shear, an oblique acquisition) is refused with a message; nothing is
// resampled. The record gets patientOrientation 0 and the geometry nuk gives its own NIfTI
// outputs (niftiAffine, niftiout.hpp): its voxels are the NIfTI voxels reordered (axes
// permuted and reversed) so that record voxel m[z][y][x] has the world direction that
// niftiAffine gives it, and voxel sizes follow their axes (the affine's column lengths,
// which are the voxel sizes whatever pixdim says). The translation is carried as volume
// offsets (imggeom.h): NiftiInput::offsetMm is the world position of the volume's centre,
// so niftiAffine(img, offsetMm) gives every voxel the world position it has in the file.
//
// Sidecar NAME.json beside NAME.nii or NAME.nii.gz (any case of the ending), when it exists:
// FrameTimesStart and FrameDuration (seconds; both or neither, one value per frame, else the
// file is refused), Units (the names nuk writes into sidecars, else unit 0 with a warning),
// TracerName (radiopharmaceutical), TracerRadionuclide (the half-life of that isotope, for
// example "F18"; an unknown one gives a warning), ImageDecayCorrected (decayCorrected) and
// DecayCorrectionFactor (one per frame; 1 where absent). A sidecar that is not a JSON object
// is refused. Without a sidecar the frame times are unknown: start, end and mid time 0 for
// every frame (pixdim[4] is not taken for them: it holds one duration for all frames), no
// isotope, unit 0.
// Other fields: type IMG_TYPE_IMAGE, fileFormat IMG_FORMAT_UNKNOWN (the study layer has no
// NIfTI format), savedDataType the NIfTI datatype code, planeNumber 1..dimZ, freeText the
// first 31 characters of descrip.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "libnukimgio/img.h"

namespace nukcmd {

struct NiftiInput {
  std::array<double, 3> offsetMm{};   // world position of the volume's centre in the NIfTI
  std::string sidecar;                // the sidecar read, or empty
  std::vector<std::string> warnings;  // for "nuk: warning: FILE: ..."
};

// Reads the NIfTI-1 image fname into img (initialised; emptied first when occupied). Returns
// "" or the reason it cannot be read (img then empty).
std::string readNifti(const std::string& fname, IMG& img, NiftiInput& info);

// The sidecar name of a NIfTI name: its ".nii" or ".nii.gz" ending (any case) replaced by
// ".json"; other names get ".json" appended.
std::string niftiSidecarName(const std::string& fname);

// The unit code whose name nuk writes into a sidecar's Units (bidsSidecar), or 0.
int unitFromBids(const std::string& units);

}  // namespace nukcmd
