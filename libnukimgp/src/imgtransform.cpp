// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgp/imgtransform.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "voxels.hpp"

namespace {

using nuk::imgp::occupied;

struct GeometryRc {
  enum : int { ok = 0, badImage = 1, unknownScanner = 2 };
};

constexpr int kTypeImage = 1;

struct ScannerGeometry {
  int code;
  float axialFov;
  float transaxialFov;
  float sampleDistance;
  float sizeZ;
  int bins;  // bins across the field; 0: the pixel size comes from the field of view
};

// The scanners whose geometry is known. Code 4 has fixed voxel sizes in all three directions.
constexpr ScannerGeometry kScanners[] = {
    {12, 108.0f, 600.826f, 3.12932f, 6.75f, 192},
    {12096, 153.0f, 550.0f, 1.970177f, 4.25f, 281},
    {3, 155.2f, 583.0f, 2.25f, 2.425f, 288},
    {4, 252.28f, 312.0f, 1.08f, 1.21875f, 0},
};
constexpr int kFixedSizeScanner = 4;
constexpr float kFixedSize = 1.21875f;

// Copies one row's curves into another row of the same record (different rows).
void copyRow(float* const* dst, float* const* src, std::size_t columns, std::size_t frames) {
  // Both rows must be runs for the single copy. If a mirror has reversed the columns of either
  // one, the curves are copied one by one through the pointers.
  if (nuk::imgp::rowIsRun(dst, columns, frames) && nuk::imgp::rowIsRun(src, columns, frames)) {
    std::memcpy(dst[0], src[0], columns * frames * sizeof(float));
    return;
  }
  for (std::size_t x = 0; x < columns; ++x) std::memcpy(dst[x], src[x], frames * sizeof(float));
}

}  // namespace

// Repeats each source voxel as a block of n x n voxels in its plane; planes and frames keep their
// counts. The target must already have the exact size, otherwise the call returns without writing.
extern "C" void imgScale(IMG* source, IMG* target, float zoom) {
  if (!occupied(source) || !occupied(target) || source == target) return;
  // Compared as a float first: the conversion of a value out of the int range is undefined.
  if (!(zoom >= 1.0f) || !(zoom < 65536.0f)) return;
  // The fraction is cut off, so a zoom of 2.9 enlarges by 2.
  const auto n = static_cast<std::size_t>(zoom);
  const std::size_t X = source->dimX, Y = source->dimY, T = source->dimT;
  if (target->dimX != n * X || target->dimY != n * Y || target->dimZ != source->dimZ ||
      target->dimT != T) {
    return;
  }
  const std::size_t bytes = T * sizeof(float);
  for (std::size_t z = 0; z < source->dimZ; ++z) {
    for (std::size_t i = 0; i < Y; ++i) {
      float* const* src = source->m[z][i];
      float* const* first = target->m[z][i * n];
      for (std::size_t j = 0; j < X; ++j) {
        for (std::size_t k = 0; k < n; ++k) std::memcpy(first[j * n + k], src[j], bytes);
      }
      // The first row of each block is built voxel by voxel and then copied to the other n - 1
      // rows. With n = 3, source row 1, column 2 fills target rows 3 to 5, columns 6 to 8.
      for (std::size_t k = 1; k < n; ++k) copyRow(target->m[z][i * n + k], first, n * X, T);
    }
  }
}

// Only the curve pointers change places; the voxel block stays as it is. A second call restores
// the order.
extern "C" void imgMirrorX(IMG* img) {
  if (img == nullptr || img->m == nullptr) return;
  for (std::size_t z = 0; z < img->dimZ; ++z) {
    for (std::size_t y = 0; y < img->dimY; ++y)
      std::reverse(img->m[z][y], img->m[z][y] + img->dimX);
  }
}

// Swaps whole row pointers, so each row can still be a run.
extern "C" void imgMirrorY(IMG* img) {
  if (img == nullptr || img->m == nullptr) return;
  for (std::size_t z = 0; z < img->dimZ; ++z) std::reverse(img->m[z], img->m[z] + img->dimY);
}

extern "C" void imgMirrorZ(IMG* img) {
  if (img == nullptr || img->m == nullptr) return;
  std::reverse(img->m, img->m + img->dimZ);
}

extern "C" int imgScannerGeometry(IMG* img, int scanner) {
  if (img == nullptr || img->status <= IMG_STATUS_INITIALIZED) return GeometryRc::badImage;
  if (img->m == nullptr || img->dimX == 0 || img->dimY == 0 || img->dimZ == 0 || img->dimT == 0) {
    return GeometryRc::badImage;
  }
  // The scanner code and a replaced zoom are stored before the lookup, so they stay set even when
  // unknownScanner is returned.
  img->scanner = scanner;
  if (!(img->zoom > 0.0f)) img->zoom = 1.0f;
  const ScannerGeometry* g = nullptr;
  for (const auto& s : kScanners) {
    if (s.code == scanner) g = &s;
  }
  if (g == nullptr) return GeometryRc::unknownScanner;
  img->axialFov = g->axialFov;
  img->transaxialFov = g->transaxialFov;
  img->sampleDistance = g->sampleDistance;
  img->sizeZ = g->sizeZ;
  if (scanner == kFixedSizeScanner) img->sizeX = img->sizeY = kFixedSize;
  // For images this replaces the pixel size set above. Code 12 with 192 columns and zoom 1 gives
  // 3.12932, and zoom 2 halves it. Code 4 with 256 columns and zoom 1 gives 312 / 256 = 1.21875,
  // the same as kFixedSize.
  if (img->type == kTypeImage) {
    const float across = static_cast<float>(img->dimX) * img->zoom;
    const float size = scanner == kFixedSizeScanner
                           ? img->transaxialFov / across
                           : static_cast<float>(g->bins) * img->sampleDistance / across;
    img->sizeX = img->sizeY = size;
  }
  return GeometryRc::ok;
}
