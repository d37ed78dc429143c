// SPDX-License-Identifier: LGPL-2.1-or-later
// The affine of an IMG record by patient orientation, the ECAT 7 volume offsets and the
// orientation names; the conventions are described in imggeom.h.
#include "libnukimgio/imggeom.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ecat_types.hpp"
#include "libnukimgio/ecat63r.h"
#include "libnukimgio/ecat7ml.h"
#include "libnukimgio/ecat7r.h"
#include "libnukimgio/imgfile.h"

namespace {

// Both flags only flip the sign of an axis in the affine. Rows and planes share one flag because
// no table entry reverses one without the other.
struct Orientation {
  const char* name;
  bool reverseX;   // columns run from the patient's right
  bool reverseYZ;  // rows and planes run backwards
};

// Indexed by patient_orientation code; nibabel reverses rows and planes of every code 0-7
// and columns too for the head-first ones.
constexpr std::array<Orientation, 9> kOrientations{{
    {"feet first prone", false, true},
    {"head first prone", true, true},
    {"feet first supine", false, true},
    {"head first supine", true, true},
    {"feet first decubitus right", false, true},
    {"head first decubitus right", true, true},
    {"feet first decubitus left", false, true},
    {"head first decubitus left", true, true},
    {"unknown", false, false},
}};

// Negative codes and codes past the table get the last entry, so -1 and 42 both give "unknown"
// with nothing reversed. The reference is to static data and stays valid.
const Orientation& orientation(int code) {
  return code >= 0 && code < int(kOrientations.size()) ? kOrientations[std::size_t(code)]
                                                       : kOrientations.back();
}

// Zero, negative, NaN and infinite sizes become 1.0, which keeps a zero off the diagonal of the
// affine.
double voxelSize(float v) { return std::isfinite(v) && v > 0.0f ? double(v) : 1.0; }

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

double finiteOr0(float v) { return std::isfinite(v) ? double(v) : 0.0; }

}  // namespace

extern "C" {

// Fills a row-major 4x4 matrix from voxel indices to millimetres. On return 1 the output is
// untouched; a null offsetMm means no shift.
int imgGeometryAffine(const IMG* img, const double offsetMm[3], double affine[16]) {
  if (img == nullptr || affine == nullptr) return 1;
  if (img->dimX == 0 || img->dimY == 0 || img->dimZ == 0) return 1;
  const Orientation& o = orientation(img->patientOrientation);
  const double size[3] = {voxelSize(img->sizeX), voxelSize(img->sizeY), voxelSize(img->sizeZ)};
  const double n[3] = {double(img->dimX), double(img->dimY), double(img->dimZ)};
  const bool reverse[3] = {o.reverseX, o.reverseYZ, o.reverseYZ};
  for (int i = 0; i < 16; ++i) affine[i] = 0.0;
  for (std::size_t a = 0; a < 3; ++a) {
    const double s = reverse[a] ? -size[a] : size[a];
    affine[a * 5] = s;
    // Puts the middle of the volume at the offset. With 128 columns of 2 mm, reversed, s is -2 and
    // the shift 127, so column 0 lies at +127 and column 127 at -127.
    affine[a * 4 + 3] = -s * (n[a] - 1.0) / 2.0 + (offsetMm != nullptr ? offsetMm[a] : 0.0);
  }
  affine[15] = 1.0;
  return 0;
}

int imgReadOffsets(const char* fname, double offsetMm[3]) {
  if (fname == nullptr || offsetMm == nullptr) return IMGFILE_FAULT;
  // Zeroed before the file is opened, so every later return, failed or not, leaves defined
  // offsets.
  offsetMm[0] = offsetMm[1] = offsetMm[2] = 0.0;
  std::unique_ptr<std::FILE, FileCloser> fp(std::fopen(fname, "rb"));
  if (!fp) return IMGFILE_CANNOT_OPEN;
  char magic[7] = {};
  if (std::fread(magic, 1, sizeof magic, fp.get()) != sizeof magic) return IMGFILE_CANNOT_OPEN;
  // Anything without the ECAT 7 magic is tried as ECAT 6.3; if its main header reads, the result
  // is success with zero offsets.
  if (std::memcmp(magic, "MATRIX7", sizeof magic) != 0) {
    Ecat63Mainheader h63{};
    return ecat63ReadMainheader(fp.get(), &h63) == 0 ? IMGFILE_OK : IMGFILE_UNSUPPORTED;
  }
  Ecat7Mainheader mh{};
  if (ecat7ReadMainheader(fp.get(), &mh) != 0) return IMGFILE_CANNOT_OPEN;
  if (nuk::ecat7::fileType(mh.file_type).sub != nuk::ecat::SubKind::image) return IMGFILE_OK;
  Ecat7Matlist ml;
  ecat7InitMatlist(&ml);
  const int rc = ecat7ReadMatlist(fp.get(), &ml);
  int first = -1;
  for (int i = 0; rc == 0 && i < ml.matrix_nr && first < 0; ++i)
    if (ml.entries[i].matnum != -1 && ml.entries[i].status == 1) first = ml.entries[i].startblk;
  // Freed before rc and first are tested, so the early returns below cannot leak the list; first
  // is already a plain copy of the block number.
  ecat7EmptyMatlist(&ml);
  if (rc != 0) return IMGFILE_MATRIX_LIST;
  if (first < 0) return IMGFILE_NO_MATRICES;
  Ecat7Imageheader ih{};
  if (ecat7ReadImageheader(fp.get(), first, &ih) != 0) return IMGFILE_SUBHEADER;
  // The subheader holds centimetres: 1.5 becomes 15 mm.
  offsetMm[0] = 10.0 * finiteOr0(ih.x_offset);
  offsetMm[1] = 10.0 * finiteOr0(ih.y_offset);
  offsetMm[2] = 10.0 * finiteOr0(ih.z_offset);
  return IMGFILE_OK;
}

const char* imgOrientationName(int code) { return orientation(code).name; }

}  // extern "C"
