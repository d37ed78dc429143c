// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgp/imgtransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "imgfx.hpp"

namespace {

using imgfx::Image;
using imgfx::Mirror;
using imgfx::pattern;

// Checks enlargement by whole factors, mirroring of images and the filling in of scanner geometry.
// The scaling tests fill the target with a marker value, so voxels that were missed, or written by
// a call that should do nothing, show up. The mirror tests follow both the pointer tables and the
// voxel block, because only the tables may change. The geometry tests compare header fields with
// listed scanner values, and also pin which fields are still written when the scanner is unknown
// or the record has no voxels.
struct ScaleCase {
  const char* name;
  float zoom;
  int n;  // the factor the zoom stands for
  Mirror source, target;
};
// The fraction of the zoom is dropped, not rounded: 2.9 and 2.5 both enlarge by 2. The target must
// be sized for the whole factor.
const ScaleCase kScales[] = {
    {"zoom_2", 2.0f, 2, {}, {}},
    {"zoom_2_9_is_2", 2.9f, 2, {}, {}},
    {"zoom_1_copies", 1.0f, 1, {}, {}},
    {"zoom_3_mirrored_source", 3.0f, 3, {true, true, false}, {}},
    {"zoom_4_mirrored_target", 4.0f, 4, {}, {true, false, true}},
    {"zoom_2_both_mirrored", 2.5f, 2, {false, true, true}, {true, true, false}},
};

TEST(ImgScale, EverySourceVoxelBecomesABlock) {
  for (const auto& c : kScales) {
    SCOPED_TRACE(c.name);
    Image src(2, 5, 4, 3, pattern, c.source);
    Image dst(
        2, 5 * c.n, 4 * c.n, 3, [](int, int, int, int) { return -100.0f; }, c.target);
    dst->sizeX = 7;
    imgScale(src.get(), dst.get(), c.zoom);
    // Integer division finds the source voxel of each target voxel: with factor 3, row 7 comes
    // from source row 2. Planes and frames are not enlarged.
    EXPECT_EQ(
        dst.mismatches([&](int z, int y, int x, int t) { return pattern(z, y / c.n, x / c.n, t); }),
        0);
    EXPECT_EQ(dst->sizeX, 7.0f);  // the header is the caller's
    EXPECT_EQ(src.mismatches(pattern), 0);
  }
}

TEST(ImgScale, CornersOfA32x32Plane) {
  Image src(1, 32, 32, 1, pattern), dst(1, 64, 64, 1);
  imgScale(src.get(), dst.get(), 2);
  for (int y : {0, 1})
    for (int x : {0, 1}) EXPECT_EQ(dst.at(0, y, x, 0), src.at(0, 0, 0, 0));
  // The last target row and column, 63, map to 63 / 2 = 31, the last ones of the source.
  EXPECT_EQ(dst.at(0, 63, 63, 0), src.at(0, 31, 31, 0));
}

TEST(ImgScale, UnfitArgumentsLeaveTheTargetAlone) {
  struct Case {
    const char* name;
    float zoom;
    int z, y, x, t;  // target sizes, for a 1 x 3 x 2 x 2 source
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The source has 3 rows and 2 columns, so zoom 2 needs exactly 6 x 4. A target that is too large
  // is refused as well as one too small. imgScale returns no code, so an untouched target is the
  // only sign of refusal.
  const Case cases[] = {
      {"zoom_below_1", 0.5f, 1, 3, 2, 2},        {"zoom_0", 0.0f, 1, 3, 2, 2},
      {"zoom_negative", -2.0f, 1, 3, 2, 2},      {"zoom_nan", nan, 1, 6, 4, 2},
      {"zoom_huge", 1e30f, 1, 6, 4, 2},          {"zoom_65536", 65536.0f, 1, 6, 4, 2},
      {"target_too_small", 3.0f, 1, 6, 4, 2},    {"target_too_large", 2.0f, 1, 9, 6, 2},
      {"target_fewer_rows", 2.0f, 1, 5, 4, 2},   {"target_more_columns", 2.0f, 1, 6, 5, 2},
      {"target_fewer_frames", 2.0f, 1, 6, 4, 1}, {"target_more_planes", 2.0f, 2, 6, 4, 2},
  };
  auto sentinel = [](int, int, int, int) { return 42.0f; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image src(1, 3, 2, 2, pattern), dst(c.z, c.y, c.x, c.t, sentinel);
    imgScale(src.get(), dst.get(), c.zoom);
    EXPECT_EQ(dst.mismatches(sentinel), 0);
  }
  Image src(1, 3, 2, 2, pattern), dst(1, 6, 4, 2, sentinel), empty;
  imgScale(empty.get(), dst.get(), 2);
  imgScale(src.get(), empty.get(), 2);
  imgScale(nullptr, dst.get(), 2);
  imgScale(src.get(), nullptr, 2);
  imgScale(src.get(), src.get(), 1);
  EXPECT_EQ(dst.mismatches(sentinel), 0);
  EXPECT_EQ(src.mismatches(pattern), 0);
}

// Reads one row of the first frame in the order the tables give, so the effect of a mirror is
// visible.
std::vector<float> rowValues(Image& img, int z, int y) {
  std::vector<float> v;
  for (int x = 0; x < img->dimX; ++x) v.push_back(img.at(z, y, x, 0));
  return v;
}

TEST(ImgMirror, ReordersTablesNotValues) {
  Image a(3, 2, 5, 2, [](int z, int y, int x, int t) {
    return static_cast<float>(100 * z + 10 * y + x + 1) + 0.5f * static_cast<float>(t);
  });
  for (int z = 0; z < 3; ++z) a->planeNumber[z] = z + 1;
  // A copy of the voxel block in memory order, compared later to show that mirroring moves
  // pointers and not values.
  const std::vector<float> block(a->pixel, a->pixel + 60);

  imgMirrorX(a.get());
  EXPECT_EQ(rowValues(a, 0, 0), (std::vector<float>{5, 4, 3, 2, 1}));
  // The frames of a voxel stay together: the first column now points to the old fifth one, whose
  // second frame is 5 + 0.5.
  EXPECT_EQ(a->column[0][1], 5.5f);  // the column table follows
  imgMirrorY(a.get());
  // Row 0 of plane 2 is now its old row 1, already reversed in x: 200 + 10 + 5 = 215 comes first.
  EXPECT_EQ(rowValues(a, 2, 0), (std::vector<float>{215, 214, 213, 212, 211}));
  EXPECT_EQ(a->row[0][0][0], 15.0f);
  imgMirrorZ(a.get());
  EXPECT_EQ(a.at(0, 0, 0, 0), 215.0f);
  EXPECT_EQ(a->plane[0][0][0][0], 215.0f);
  // The plane numbers keep their order although the planes are reversed, so number 1 now belongs
  // to what was the last plane.
  EXPECT_EQ((std::vector<int>(a->planeNumber, a->planeNumber + 3)), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(std::vector<float>(a->pixel, a->pixel + 60), block);

  // Each mirror twice: the order is as before.
  imgMirrorZ(a.get());
  imgMirrorY(a.get());
  imgMirrorX(a.get());
  // The three calls above undo the first three; these two cancel each other.
  imgMirrorX(a.get());
  imgMirrorX(a.get());
  EXPECT_EQ(a.mismatches([](int z, int y, int x, int t) {
    return static_cast<float>(100 * z + 10 * y + x + 1) + 0.5f * static_cast<float>(t);
  }),
            0);
  // With two frames per voxel, column i must again point 2 * i floats into the block.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(a->column[i], a->pixel + 2 * i);
}

TEST(ImgMirror, SingleColumnRowPlaneAndEmptyRecords) {
  Image a(1, 1, 1, 3, pattern);
  imgMirrorX(a.get());
  imgMirrorY(a.get());
  imgMirrorZ(a.get());
  EXPECT_EQ(a.mismatches(pattern), 0);
  Image empty;
  imgMirrorX(empty.get());
  imgMirrorY(empty.get());
  imgMirrorZ(empty.get());
  imgMirrorX(nullptr);
  imgMirrorY(nullptr);
  imgMirrorZ(nullptr);
  EXPECT_EQ(empty->m, nullptr);
}

TEST(ImgScannerGeometry, KnownScanners) {
  struct Case {
    int code;
    signed char type;
    float zoom;
    int dimX;
    float axial, transaxial, sample, sizeZ, size;
  };
  // The size column holds the expected pixel size. For scanner 4 with zoom 1.5 it is 312 / (100 *
  // 1.5) = 2.08, while its raw record takes the plane thickness 1.21875 instead.
  const Case cases[] = {
      {12096, 1, 0.0f, 128, 153.0f, 550.0f, 1.970177f, 4.25f, 281.0f * 1.970177f / 128.0f},
      {12, 1, 2.0f, 64, 108.0f, 600.826f, 3.12932f, 6.75f, 192.0f * 3.12932f / (64.0f * 2.0f)},
      {3, 1, -1.0f, 256, 155.2f, 583.0f, 2.25f, 2.425f, 288.0f * 2.25f / 256.0f},
      {4, 1, 1.5f, 100, 252.28f, 312.0f, 1.08f, 1.21875f, 312.0f / (100.0f * 1.5f)},
      {4, 2, 0.0f, 100, 252.28f, 312.0f, 1.08f, 1.21875f, 1.21875f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Image a(1, 2, c.dimX, 1);
    a->type = c.type;
    a->zoom = c.zoom;
    // The starting size 9 must be replaced in every case, raw data of scanner 4 included.
    a->sizeX = a->sizeY = 9;
    ASSERT_EQ(imgScannerGeometry(a.get(), c.code), 0);
    EXPECT_EQ(a->scanner, c.code);
    // A zoom of zero or below is stored as 1, so it can be used as a divisor for the pixel size.
    EXPECT_EQ(a->zoom, c.zoom > 0 ? c.zoom : 1.0f);
    EXPECT_EQ(a->axialFov, c.axial);
    EXPECT_EQ(a->transaxialFov, c.transaxial);
    EXPECT_EQ(a->sampleDistance, c.sample);
    EXPECT_EQ(a->sizeZ, c.sizeZ);
    // Compared with a small tolerance, since the order of the multiplications and divisions
    // affects the last bits.
    EXPECT_FLOAT_EQ(a->sizeX, c.size);
    EXPECT_EQ(a->sizeY, a->sizeX);
  }
  Image a(1, 1, 128, 1);
  a->type = 1;
  ASSERT_EQ(imgScannerGeometry(a.get(), 12096), 0);
  EXPECT_NEAR(a->sizeX, 4.325, 0.0005);
}

TEST(ImgScannerGeometry, RawRecordOfAnotherScannerKeepsPixelSizes) {
  Image a(1, 1, 8, 1);
  a->type = 2;
  a->sizeX = a->sizeY = 3;
  ASSERT_EQ(imgScannerGeometry(a.get(), 12), 0);
  // For raw data of scanner 12 the pixel size stays as it was, while the plane thickness is still
  // set.
  EXPECT_EQ(a->sizeX, 3.0f);
  EXPECT_EQ(a->sizeZ, 6.75f);
}

TEST(ImgScannerGeometry, Refusals) {
  Image a(1, 1, 8, 1);
  a->type = 1;
  a->axialFov = 5;
  a->zoom = std::numeric_limits<float>::quiet_NaN();
  // An unknown scanner returns 2 after its code has been stored and the NaN zoom replaced by 1;
  // the field of view keeps its old value.
  EXPECT_EQ(imgScannerGeometry(a.get(), 7), 2);
  EXPECT_EQ(a->scanner, 7);
  EXPECT_EQ(a->zoom, 1.0f);
  EXPECT_EQ(a->axialFov, 5.0f);
  Image empty;
  EXPECT_EQ(imgScannerGeometry(empty.get(), 12), 1);
  EXPECT_EQ(empty->scanner, 0);
  EXPECT_EQ(imgScannerGeometry(nullptr, 12), 1);
  // Marked as read with errors, but without voxels: nothing to divide by.
  IMG bare;
  imgInit(&bare);
  bare.status = 3;
  bare.type = 1;
  EXPECT_EQ(imgScannerGeometry(&bare, 12), 1);
  // Unlike the unknown scanner, a record without voxels is refused before anything is written, so
  // scanner and zoom stay 0.
  EXPECT_EQ(bare.scanner, 0);
  EXPECT_EQ(bare.zoom, 0.0f);
}

}  // namespace
