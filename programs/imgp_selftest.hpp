// SPDX-License-Identifier: LGPL-2.1-or-later
// Self-test procedures of the image processing library and their test image generators:
// drawCross and drawMask write fixed patterns, test_imgproc checks the voxel arithmetic and
// test_imgtransform the scaling against values derived here from the patterns.
#pragma once

#include <libnukimgp/imgproc.h>
#include <libnukimgp/imgtransform.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "infoprog.hpp"

namespace nuk::prog {

// The centre pair of rows or columns of an image of n rows or columns starts here; the
// division rounds toward zero, so one row gives 0.
inline int crossStart(int n) { return (n - 2) / 2; }

// fn(z, y, x, t) for every position of an image's tables.
template <class Fn>
void forEachVoxel(const IMG* img, Fn fn) {
  if (img == nullptr || img->m == nullptr) return;
  for (int z = 0; z < img->dimZ; ++z)
    for (int y = 0; y < img->dimY; ++y)
      for (int x = 0; x < img->dimX; ++x)
        for (int t = 0; t < img->dimT; ++t) fn(z, y, x, t);
}

}  // namespace nuk::prog

// The cross: 5.0 where the centre rows and columns meet, 1.0 and 3.0 on the centre rows left
// and right of it, 4.0 and 2.0 on the centre columns above and below it, 0.0 elsewhere; in
// every plane and frame.
inline void drawCross(IMG* img) {
  if (img == nullptr) return;
  const int r = nuk::prog::crossStart(img->dimY), c = nuk::prog::crossStart(img->dimX);
  nuk::prog::forEachVoxel(img, [&](int z, int y, int x, int t) {
    const bool centreRow = y == r || y == r + 1;
    const bool centreColumn = x == c || x == c + 1;
    float v = 0.0f;
    if (centreRow) {
      v = centreColumn ? 5.0f : (x < c ? 1.0f : 3.0f);
    } else if (centreColumn) {
      v = y < r ? 4.0f : 2.0f;
    }
    img->m[z][y][x][t] = v;
  });
}

// 1.0 on the same two-voxel-wide cross; every other voxel keeps its value.
inline void drawMask(IMG* img) {
  if (img == nullptr) return;
  const int r = nuk::prog::crossStart(img->dimY), c = nuk::prog::crossStart(img->dimX);
  nuk::prog::forEachVoxel(img, [&](int z, int y, int x, int t) {
    if (y == r || y == r + 1 || x == c || x == c + 1) img->m[z][y][x][t] = 1.0f;
  });
}

namespace nuk::prog {

struct ArithmStep {
  int code;            // failure code on a mismatch
  const char* failed;  // "%i": the code
  const char* passed;  // "%i": 0
};

// Compares every value of img with want(saved value); prints each mismatch when verbose.
template <class Want>
bool valuesMatch(const IMG* img, const std::vector<float>& saved, Want want) {
  bool ok = true;
  std::size_t i = 0;
  forEachVoxel(img, [&](int z, int y, int x, int t) {
    const float found = img->m[z][y][x][t];
    if (found != want(saved[i++])) {
      if (verbose) std::printf("    m[%i][%i][%i][%i] = %f\n", z, y, x, t, found);
      ok = false;
    }
  });
  return ok;
}

}  // namespace nuk::prog

// Runs imgArithm and imgArithmConst on the cross and checks each result. Ends the program
// with status 0 when every step passes; returns the failure code (101 to 109) or the nonzero
// code of the library call otherwise.
inline int test_imgproc(IMG* first, IMG* second) {
  using nuk::prog::ArithmStep;
  using nuk::prog::valuesMatch;
  std::printf("\n    Testing image arithmetics functions...\n");
  drawCross(first);
  if (verbose) std::printf("\n    Initial cross drawn. \n");
  // The work copy lives until the program ends, as the test ends it.
  static std::vector<float> saved;
  saved.clear();
  nuk::prog::forEachVoxel(
      first, [&](int z, int y, int x, int t) { saved.push_back(first->m[z][y][x][t]); });
  if (verbose) std::printf("\n    Mask created succesfully.\n");

  auto step = [&](const ArithmStep& s, int rc, auto want) {
    if (rc != 0) {
      if (verbose) std::printf(s.failed, rc);
      return rc;
    }
    if (!valuesMatch(first, saved, want)) {
      if (verbose) std::printf(s.failed, s.code);
      return s.code;
    }
    if (verbose) std::printf(s.passed, 0);
    return 0;
  };

  const ArithmStep sum{101,
                       "\n    Test FAILED: imgArithm() sum operation failed with error code: %i\n",
                       "\n    Test SUCCESFULL: imgArithm() sum operation exited with: %i\n"};
  const ArithmStep difference{
      102, "\n    Test FAILED: imgArithm() substract operation failed with error code: %i\n",
      "\n    Test SUCCESFULL: imgArithm() substract operation exited with: %i\n"};
  const ArithmStep product{
      103, "\n    Test FAILED: imgArithm() multiplication operation failed with error code: %i\n",
      "\n    Test SUCCESFULL: imgArithm() multiplication operation exited with: %i\n"};
  const char* divisionFailed =
      "\n    Test FAILED: imgArithm() division operation failed with error code: %i\n";
  const char* divisionPassed =
      "\n    Test SUCCESFULL: imgArithm() division operation exited with: %i\n";
  const ArithmStep constSum{
      106, "\n    Test FAILED: imgArithmConst() sum operation failed with error code: %i\n",
      "\n    Test SUCCESFULL: imgArithmConst() sum operation exited with: %i\n"};
  const ArithmStep constDifference{
      107, "\n    Test FAILED: imgArithmConst() substract operation failed with error code: %i\n",
      "\n    Test SUCCESFULL: imgArithmConst() substract operation exited with: %i\n"};
  const ArithmStep constQuotient{
      108, "\n    Test FAILED: imgArithmConst() division operation failed with error code: %i\n",
      "\n    Test SUCCESFULL: imgArithmConst() division operation exited with: %i\n"};
  const ArithmStep constProduct{
      109,
      "\n    Test FAILED: imgArithmConst() multiplication operation failed with error code: %i\n",
      "\n    Test SUCCESFULL: imgArithmConst() multplication operation exited with: %i\n"};

  int rc = step(sum, imgArithm(first, second, '+', 10000000), [](float s) { return 2 * s; });
  if (rc != 0) return rc;
  rc = step(difference, imgArithm(first, second, '-', 10000000), [](float) { return 0.0f; });
  if (rc != 0) return rc;
  drawCross(first);
  rc = step(product, imgArithm(first, first, 'x', 10000000), [](float s) { return s * s; });
  if (rc != 0) return rc;

  // The division's own code stays the step's code unless a value differs; the last
  // mismatching value decides between 104 and 105.
  rc = imgArithm(first, first, '/', 10000000);
  {
    std::size_t i = 0;
    nuk::prog::forEachVoxel(first, [&](int z, int y, int x, int t) {
      const float s = saved[i++];
      const float found = first->m[z][y][x][t];
      const float want = s == 0.0f ? 0.0f : 1.0f;
      if (found != want) {
        if (verbose) std::printf("    m[%i][%i][%i][%i] = %f\n", z, y, x, t, found);
        rc = s == 0.0f ? 105 : 104;
      }
    });
  }
  if (rc != 0) {
    if (verbose) std::printf(divisionFailed, rc);
    return rc;
  }
  if (verbose) std::printf(divisionPassed, 0);

  drawCross(first);
  rc = step(constSum, imgArithmConst(first, 1, '+', 10000000), [](float s) { return s + 1; });
  if (rc != 0) return rc;
  rc = step(constDifference, imgArithmConst(first, 1, '-', 10000000), [](float s) { return s; });
  if (rc != 0) return rc;
  rc = step(constQuotient, imgArithmConst(first, 2, '/', 10000000),
            [](float s) { return s * 0.5f; });
  if (rc != 0) return rc;
  rc = step(constProduct, imgArithmConst(first, 2, 'x', 10000000), [](float s) { return s; });
  if (rc != 0) return rc;

  std::printf("\n    Test SUCCESFULL: imgArithm and imgArithmConst() operations exited with: %i\n",
              0);
  std::exit(0);
}

// Scales the cross by zoom into target and checks that every target value is the cross
// value of its source voxel. Returns 0, or the last failing code of 201 to 206.
inline int test_imgtransform(IMG* source, IMG* target, int zoom) {
  std::printf("\n    Testing image transformation functions...\n");
  drawCross(source);
  imgScale(source, target, static_cast<float>(zoom));
  int rc = 0;
  if (target != nullptr) {
    // b and the start of the band in 64 bits: zoom may be any int here.
    const long long b = 2LL * zoom;
    const long long r0 = (target->dimY - b) / 2, c0 = (target->dimX - b) / 2;
    nuk::prog::forEachVoxel(target, [&](int z, int y, int x, int t) {
      const bool bandRow = y >= r0 && y <= r0 + b - 1;
      const bool bandColumn = x >= c0 && x <= c0 + b - 1;
      float want = 0.0f;
      int code = 206;
      if (bandRow) {
        if (x < c0) {
          want = 1.0f, code = 201;
        } else if (x > c0 + b - 1) {
          want = 3.0f, code = 202;
        } else {
          want = 5.0f, code = 203;
        }
      } else if (bandColumn) {
        if (y < r0) {
          want = 4.0f, code = 204;
        } else {
          want = 2.0f, code = 205;
        }
      }
      if (target->m[z][y][x][t] != want) rc = code;
    });
  }
  if (rc != 0) {
    std::printf("\n    Test FAILED: imgScale() by factor %i failed with error code: %i\n", zoom,
                rc);
  } else {
    std::printf("\n    Test SUCCESFULL: imgScale() by factor %i exited with: %i\n", zoom, 0);
  }
  return rc;
}
