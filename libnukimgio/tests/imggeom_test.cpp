// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/imggeom.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ecat7_fixture.hpp"
#include "libnukimgio/imgfile.h"
#include "nuk/fsfixture.hpp"

namespace {

using nuk::test::TempDir;

// Checks the affine matrix of an image record, the names of its orientation codes and the offsets
// read from an ECAT 7 file. The affine tests build a record from dimensions, voxel sizes and a
// code alone, since no pixel is needed for geometry. The offsets test writes small files into a
// temporary folder and reads them back by name, so that good, foreign and missing files all take
// the same path.
IMG record(int code, int nx, int ny, int nz, float sx, float sy, float sz) {
  IMG img;
  imgInit(&img);
  img.dimX = static_cast<unsigned short>(nx);
  img.dimY = static_cast<unsigned short>(ny);
  img.dimZ = static_cast<unsigned short>(nz);
  img.sizeX = sx;
  img.sizeY = sy;
  img.sizeZ = sz;
  img.patientOrientation = code;
  return img;
}

// The diagonal signs of every code, the translations following from them: centre at 0.
TEST(ImgGeom, AffineByOrientationCode) {
  struct Case {
    int code;
    std::array<double, 3> sign;
    const char* name;
  };
  const Case cases[] = {
      {0, {1, -1, -1}, "feet first prone"},
      {1, {-1, -1, -1}, "head first prone"},
      {2, {1, -1, -1}, "feet first supine"},
      {3, {-1, -1, -1}, "head first supine"},
      {4, {1, -1, -1}, "feet first decubitus right"},
      {5, {-1, -1, -1}, "head first decubitus right"},
      {6, {1, -1, -1}, "feet first decubitus left"},
      {7, {-1, -1, -1}, "head first decubitus left"},
      {8, {1, 1, 1}, "unknown"},
      {9, {1, 1, 1}, "unknown"},
      {-1, {1, 1, 1}, "unknown"},
  };
  // The sizes differ per axis, so a swapped axis shows, and float holds each exactly, so the
  // diagonal can be compared with EXPECT_EQ.
  const double size[3] = {2.0, 2.5, 3.0}, n[3] = {5, 4, 3};
  const double offset[3] = {10.0, -20.0, 30.0};
  for (const auto& c : cases) {
    const IMG img = record(c.code, 5, 4, 3, 2.0f, 2.5f, 3.0f);
    double a[16];
    ASSERT_EQ(imgGeometryAffine(&img, nullptr, a), 0);
    double b[16];
    ASSERT_EQ(imgGeometryAffine(&img, offset, b), 0);
    for (int r = 0; r < 3; ++r) {
      for (int col = 0; col < 3; ++col)
        EXPECT_EQ(a[r * 4 + col], r == col ? c.sign[r] * size[r] : 0.0) << c.code;
      // The translation puts the middle of the volume at 0. For code 0, x gives -1 * 2 * (5 - 1) /
      // 2 = -4 and y gives 2.5 * 3 / 2 = 3.75; with the offsets these become 6 and -16.25.
      EXPECT_DOUBLE_EQ(a[r * 4 + 3], -c.sign[r] * size[r] * (n[r] - 1) / 2) << c.code;
      EXPECT_DOUBLE_EQ(b[r * 4 + 3], a[r * 4 + 3] + offset[r]) << c.code;
    }
    EXPECT_EQ(a[12], 0.0);
    EXPECT_EQ(a[15], 1.0);
    EXPECT_STREQ(imgOrientationName(c.code), c.name);
  }
}

TEST(ImgGeom, AffineRefusesWhatHasNoGeometry) {
  // The 7 is a marker: a refused call must leave the caller's matrix as it was.
  double a[16] = {7};
  const IMG empty = record(0, 0, 4, 3, 2, 2, 2);
  EXPECT_EQ(imgGeometryAffine(&empty, nullptr, a), 1);
  EXPECT_EQ(a[0], 7.0);
  const IMG ok = record(0, 2, 2, 2, 0.0f, 2.0f, 2.0f);  // size 0: 1 mm
  EXPECT_EQ(imgGeometryAffine(nullptr, nullptr, a), 1);
  EXPECT_EQ(imgGeometryAffine(&ok, nullptr, nullptr), 1);
  ASSERT_EQ(imgGeometryAffine(&ok, nullptr, a), 0);
  EXPECT_EQ(a[0], 1.0);
}

TEST(ImgGeom, OffsetsOfAnEcat7VolumeInMillimetres) {
  using namespace ecat7fx;
  TempDir d;
  Blk main;
  main.text(0, "MATRIX72v").i16(50, 7).i16(352, 1).i16(354, 1);
  File f(main);
  Blk sub;
  // The three floats are the offsets under test; each comes back ten times as large, 1.5 as 15.
  sub.i16(0, 6).i16(2, 3).i16(4, 2).i16(6, 2).i16(8, 1).f32(10, 1.5f).f32(14, -2.0f).f32(18, 0.25f);
  f.layout({{matnum(1, 1, 1), sub, padded(std::vector<std::uint8_t>(8, 0))}});
  ASSERT_TRUE(nuk::test::put(d / "v.v", std::string(f.bytes.begin(), f.bytes.end())));
  double off[3] = {1, 1, 1};
  ASSERT_EQ(imgReadOffsets((d / "v.v").c_str(), off), 0);
  EXPECT_DOUBLE_EQ(off[0], 15.0);
  EXPECT_DOUBLE_EQ(off[1], -20.0);
  EXPECT_DOUBLE_EQ(off[2], 2.5);

  ASSERT_TRUE(nuk::test::put(d / "junk", std::string(1024, 'x')));
  EXPECT_EQ(imgReadOffsets((d / "junk").c_str(), off), IMGFILE_UNSUPPORTED);
  // A failed read sets the offsets to zero, so the 15 of the good file does not linger.
  EXPECT_EQ(off[0], 0.0);
  EXPECT_EQ(imgReadOffsets((d / "none").c_str(), off), IMGFILE_CANNOT_OPEN);
  EXPECT_EQ(imgReadOffsets(nullptr, off), IMGFILE_FAULT);
  Blk scan;
  scan.text(0, "MATRIX72v").i16(50, 11);  // a 3D scan file: no offsets to give
  ASSERT_TRUE(nuk::test::put(d / "s.v", std::string(scan.bytes().begin(), scan.bytes().end())));
  // A nonzero start proves that the zero seen below is written by the call.
  off[0] = 5;
  EXPECT_EQ(imgReadOffsets((d / "s.v").c_str(), off), 0);
  EXPECT_EQ(off[0], 0.0);
}

}  // namespace
