// SPDX-License-Identifier: LGPL-2.1-or-later
#include "example.hpp"

#include <cmath>
#include <cstdio>

#include "libnukimgio/halflife.h"

namespace nukcmd {

// Builds a synthetic dynamic PET image in memory. The allocation comes first, because the plane,
// frame and voxel arrays filled later belong to it, and its error code goes straight back to the
// caller. Frame times are set before the voxels, since the activity curves are evaluated at the
// frame midpoints. Decay correction comes last, as it needs the half-life, the frame times and the
// finished voxels.
int makeExampleStudy(IMG& img, int dimX, int dimY, int dimZ, int frames) {
  if (const int rc = imgAllocate(&img, dimZ, dimY, dimX, frames); rc != 0) return rc;
  img.type = IMG_TYPE_IMAGE;
  img.unit = IMG_UNIT_KBQ_PER_ML;
  std::snprintf(img.idCode, sizeof img.idCode, "DEMO01");
  std::snprintf(img.radiopharmaceutical, sizeof img.radiopharmaceutical, "Example tracer");
  std::snprintf(img.freeText, sizeof img.freeText, "Example Hospital demo study");
  img.isotopeHalflife = 1224.0f;  // C-11, 20.4 min
  img.scanStart = 1768473000;     // 2026-01-15 10:30:00 UTC
  img.sizeX = img.sizeY = 2.0f;
  img.sizeZ = 3.125f;
  img.zoom = 1.0f;
  img.axialFov = float(dimZ) * img.sizeZ;
  img.transaxialFov = float(dimX) * img.sizeX;
  img.sampleDistance = img.sizeX;
  for (int z = 0; z < dimZ; ++z) img.planeNumber[z] = z + 1;
  float t0 = 0.0f;
  for (int t = 0; t < frames; ++t) {
    // Six frames of 30 s end at 180 s, so frame index 6 runs from 180 to 240 s with its midpoint
    // at 210 s.
    const float len = t < 6 ? 30.0f : 60.0f;
    img.frameStart[t] = t0;
    img.frameEnd[t] = t0 + len;
    img.frameMid[t] = t0 + len / 2;
    t0 += len;
  }
  // Three spheres: a fast one, a slow one and a cold background; each voxel also carries a
  // small gradient so that no two voxels are alike.
  struct Sphere {
    double cx, cy, cz, r, k1, k2;
  };
  const Sphere spheres[] = {{0.3, 0.4, 0.5, 0.15, 0.1, 0.02},
                            {0.7, 0.6, 0.4, 0.2, 0.05, 0.002},
                            {0.5, 0.5, 0.5, 0.45, 0.02, 0.01}};
  for (int z = 0; z < dimZ; ++z)
    for (int y = 0; y < dimY; ++y)
      for (int x = 0; x < dimX; ++x)
        for (int t = 0; t < frames; ++t) {
          const double mid = img.frameMid[t] / 60.0;  // minutes
          double v = 0.001 * (x + dimX * (y + double(dimY) * z)) + 0.01 * t;
          for (const auto& s : spheres) {
            // Voxel centres as fractions of the image size: with dimX 32, x = 0 gives 0.015625.
            // The spheres therefore scale with the dimensions.
            const double dx = (x + 0.5) / dimX - s.cx, dy = (y + 0.5) / dimY - s.cy,
                         dz = (z + 0.5) / dimZ - s.cz;
            if (dx * dx + dy * dy + dz * dz < s.r * s.r)
              v += 50.0 * s.k1 / (s.k2 + 0.05) * (std::exp(-s.k2 * mid) - std::exp(-1.0 * mid));
          }
          img.m[z][y][x][t] = float(v);
        }
  imgDecayCorrect(&img, 1);
  return 0;
}

}  // namespace nukcmd
