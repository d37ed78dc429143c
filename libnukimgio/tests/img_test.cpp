// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/img.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "nuk/testutil.hpp"
#include "timezone.hpp"

namespace {

using nuk::test::CaptureStdout;

// A record that is emptied when the test ends, whatever it asserted.
struct Img {
  // Tests reach the plain record as img.i, for helpers that take an IMG by reference; &img gives
  // the pointer that the library calls want.
  IMG i;
  Img() { imgInit(&i); }
  ~Img() { imgEmpty(&i); }
  Img(const Img&) = delete;
  Img& operator=(const Img&) = delete;
  IMG* operator&() { return &i; }
  IMG* operator->() { return &i; }
};

// Voxel (z, y, x, t) holds a value that names its place, so a copy from the wrong place shows.
float pattern(int z, int y, int x, int t) {
  // One decimal digit per index: (2, 3, 4, 5) gives 2345. Places stay distinct while y, x and t
  // are below 10, and such small whole numbers are exact in a float.
  return static_cast<float>(z * 1000 + y * 100 + x * 10 + t);
}

// Needs an allocated record. Each frame array gets its own formula, so two arrays mixed up would
// show: frame 1 has start 60, end 120, mid 90, weight 2, SD 0.5 and factor 1.25.
void fill(IMG& img) {
  for (int z = 0; z < img.dimZ; ++z)
    for (int y = 0; y < img.dimY; ++y)
      for (int x = 0; x < img.dimX; ++x)
        for (int t = 0; t < img.dimT; ++t) img.m[z][y][x][t] = pattern(z, y, x, t);
  // Starts at 7 so that a real plane number is not mistaken for an index.
  for (int z = 0; z < img.dimZ; ++z) img.planeNumber[z] = 7 + z;
  for (int t = 0; t < img.dimT; ++t) {
    img.frameStart[t] = 60.0f * static_cast<float>(t);
    img.frameEnd[t] = 60.0f * static_cast<float>(t + 1);
    img.frameMid[t] = 60.0f * static_cast<float>(t) + 30.0f;
    img.frameWeight[t] = 1.0f + static_cast<float>(t);
    img.frameSd[t] = 0.5f * static_cast<float>(t);
    img.decayCorrFactor[t] = 1.0f + 0.25f * static_cast<float>(t);
  }
}

// The record's bytes, padding included, for checks that nothing changed.
std::string bytes(const IMG& img) {
  // The pointers are part of these bytes, so a block that was replaced shows too. The voxels
  // behind them are not, and tests check those separately.
  std::string b(sizeof img, '\0');
  std::memcpy(b.data(), &img, sizeof img);
  return b;
}

// Touches no allocated array, so it also works on a record that has only seen imgInit. The values
// differ from the zeros of a cleared record.
void setHeader(IMG& img) {
  img.type = IMG_TYPE_IMAGE;
  img.unit = 3;
  std::strcpy(img.idCode, "abc1234");
  std::strcpy(img.freeText, "free text");
  std::strcpy(img.radiopharmaceutical, "Example tracer");
  img.isotopeHalflife = 1223.4f;
  img.decayCorrected = 1;
  // 2005-12-21 14:05:00 UTC, as the imgInfo listing further down expects it.
  img.scanStart = 1135173900;
  img.patientOrientation = 3;
  img.zoom = 1.5f;
  img.axialFov = 108.0f;
  img.transaxialFov = 550.0f;
  img.sampleDistance = 3.1f;
  img.sizeX = 2.0f;
  img.sizeY = 2.5f;
  img.sizeZ = 3.375f;
  img.savedDataType = 6;
  img.fileFormat = 11;
  img.scanner = 12;
  img.isWeighted = 1;
}

// Every pointer of the four tables and the six frame arrays, against the block layout.
void expectLayout(const IMG& img, int Z, int Y, int X, int T) {
  ASSERT_EQ(img.status, IMG_STATUS_ALLOCATED);
  ASSERT_EQ(img.dimZ, Z);
  ASSERT_EQ(img.dimY, Y);
  ASSERT_EQ(img.dimX, X);
  ASSERT_EQ(img.dimT, T);
  // m and plane are two names for one table of plane pointers, the one recorded in allocPlanes.
  EXPECT_EQ(img.m, img.plane);
  EXPECT_EQ(img.m, img.allocPlanes);
  EXPECT_EQ(img.row, img.allocRows);
  EXPECT_EQ(img.column, img.allocColumns);
  EXPECT_EQ(img.pixel, img.allocVoxels);
  EXPECT_STREQ(img.statusMessage, "ok");
  for (int z = 0; z < Z; ++z) {
    EXPECT_EQ(img.plane[z], img.row + z * Y);
    for (int y = 0; y < Y; ++y) {
      EXPECT_EQ(img.row[z * Y + y], img.column + (z * Y + y) * X);
      for (int x = 0; x < X; ++x) {
        // Voxel number with x running fastest, then y, then z. In a 3 x 4 x 5 x 2 image, (1, 2, 3)
        // is (1 * 4 + 2) * 5 + 3 = 33 and its values start at pixel + 66, because the T frames of
        // one voxel lie next to each other.
        const std::ptrdiff_t idx = (z * Y + y) * X + x;
        EXPECT_EQ(img.column[idx], img.pixel + idx * T);
        EXPECT_EQ(img.m[z][y][x], img.pixel + idx * T);
      }
    }
  }
  // The order matters: the six arrays share one block of 6 * T floats, each T after the one
  // before. With two frames, frameMid begins at float 4.
  const float* const arrays[] = {img.frameStart,  img.frameEnd, img.frameMid,
                                 img.frameWeight, img.frameSd,  img.decayCorrFactor};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(arrays[i], img.allocFrameInfo + i * T) << i;
  // Fresh voxels, frame values and plane numbers must read as zero, also when the record held
  // other data before.
  for (int i = 0; i < Z * Y * X * T; ++i) ASSERT_EQ(img.pixel[i], 0.0f);
  for (int i = 0; i < 6 * T; ++i) ASSERT_EQ(img.allocFrameInfo[i], 0.0f);
  for (int z = 0; z < Z; ++z) ASSERT_EQ(img.planeNumber[z], 0);
}

TEST(ImgInit, GivesAnEmptyInitialisedRecord) {
  IMG img;
  // Garbage beforehand proves that the zeros and null pointers checked below come from imgInit and
  // not from lucky memory.
  std::memset(&img, 0x5a, sizeof img);
  imgInit(&img);
  EXPECT_EQ(img.status, IMG_STATUS_INITIALIZED);
  EXPECT_STREQ(img.statusMessage, "ok");
  EXPECT_EQ(img.dimZ + img.dimY + img.dimX + img.dimT, 0);
  EXPECT_EQ(img.m, nullptr);
  EXPECT_EQ(img.pixel, nullptr);
  EXPECT_EQ(img.frameStart, nullptr);
  EXPECT_EQ(img.idCode[0], '\0');
  EXPECT_EQ(img.isotopeHalflife, 0.0f);
  EXPECT_EQ(img.scanStart, 0);
}

TEST(ImgAllocate, TablesPointWhereTheLayoutSays) {
  const struct {
    int z, y, x, t;
  } kShapes[] = {{1, 32, 32, 1}, {3, 4, 5, 2}, {2, 1, 7, 5}, {1, 1, 1, 1}};
  for (const auto& s : kShapes) {
    SCOPED_TRACE(testing::Message() << s.z << "x" << s.y << "x" << s.x << "x" << s.t);
    Img img;
    ASSERT_EQ(imgAllocate(&img, s.z, s.y, s.x, s.t), 0);
    expectLayout(img.i, s.z, s.y, s.x, s.t);
  }
  Img img;
  ASSERT_EQ(imgAllocate(&img, 1, 32, 32, 1), 0);
  // The last voxel must be the last float of the block: 32 * 32 - 1 = 1023.
  EXPECT_EQ(img->m[0][31][31], img->pixel + 32 * 32 - 1);
}

TEST(ImgAllocate, BadSizesChangeOnlyTheMessage) {
  const struct {
    // Return code 2 stands for a size below 1, and 9 for one that is too large.
    int z, y, x, t, rc;
  } kCases[] = {
      {0, 2, 2, 2, 2},
      {2, 0, 2, 2, 2},
      {2, 2, 0, 2, 2},
      {2, 2, 2, 0, 2},
      {-1, 2, 2, 2, 2},
      {2, -5, 2, 2, 2},
      {2, 2, 2, INT32_MIN, 2},
      {65536, 1, 1, 1, 9},
      {1, 65536, 1, 1, 9},
      {1, 1, 65536, 1, 9},
      {1, 1, 1, 65536, 9},
      {INT32_MAX, 1, 1, 1, 9},
      // Each size fits the 16-bit fields; the voxel block in bytes does not fit in 64 bits.
      {65535, 65535, 65535, 65535, 9},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.z << " " << c.y << " " << c.x << " " << c.t);
    Img img;
    ASSERT_EQ(imgAllocate(&img, 2, 3, 4, 5), 0);
    setHeader(img.i);
    fill(img.i);
    // The message pointer is the one member allowed to change. It is kept here and put back after
    // its check, so the whole record can be compared byte by byte.
    const char* const message = img->statusMessage;
    const std::string before = bytes(img.i);
    EXPECT_EQ(imgAllocate(&img, c.z, c.y, c.x, c.t), c.rc);
    EXPECT_STREQ(img->statusMessage, "fault in calling routine");
    img->statusMessage = message;
    EXPECT_EQ(bytes(img.i), before);
    // Refusal has to come before the old data is released: the last voxel of the 2 x 3 x 4 x 5
    // image still reads 1234.
    EXPECT_EQ(img->m[1][2][3][4], pattern(1, 2, 3, 4));
  }
}

TEST(ImgAllocate, RefusesARecordThatNeverSawInit) {
  // A bare IMG and not the Img wrapper, whose constructor would call imgInit.
  IMG img;
  std::memset(&img, 0, sizeof img);
  // Refused by status, though the reason is still written to the record's message.
  EXPECT_EQ(imgAllocate(&img, 1, 2, 2, 1), 1);
  EXPECT_EQ(img.status, IMG_STATUS_UNINITIALIZED);
  EXPECT_STREQ(img.statusMessage, "fault in calling routine");
  EXPECT_EQ(img.pixel, nullptr);
  EXPECT_EQ(imgAllocate(nullptr, 1, 1, 1, 1), 1);
}

TEST(ImgAllocate, OccupiedRecordIsEmptiedAndItsHeaderCleared) {
  // Data may also sit in a record marked as faulty, so both states must release it before
  // allocating anew.
  for (int status : {IMG_STATUS_ALLOCATED, IMG_STATUS_ERROR}) {
    Img img;
    ASSERT_EQ(imgAllocate(&img, 2, 3, 4, 5), 0);
    setHeader(img.i);
    fill(img.i);
    img->status = static_cast<signed char>(status);
    // Different dimensions from before, so that leftover tables or sizes would fail expectLayout.
    ASSERT_EQ(imgAllocate(&img, 3, 2, 2, 4), 0);
    expectLayout(img.i, 3, 2, 2, 4);
    EXPECT_EQ(img->unit, 0);
    EXPECT_EQ(img->type, 0);
    EXPECT_EQ(img->isotopeHalflife, 0.0f);
    EXPECT_EQ(img->decayCorrected, 0);
    EXPECT_EQ(img->scanStart, 0);
    EXPECT_EQ(img->scanner, 0);
    EXPECT_EQ(img->isWeighted, 0);
    EXPECT_STREQ(img->idCode, "");
    EXPECT_STREQ(img->radiopharmaceutical, "");
  }
}

TEST(ImgAllocate, HeaderOfAnInitialisedRecordIsKept) {
  Img img;
  // The record holds no data yet, so imgAllocate has nothing to empty and leaves the header as
  // set. A reader can therefore fill in the header first, but only on a record without data.
  setHeader(img.i);
  img->isWeighted = 0;
  ASSERT_EQ(imgAllocate(&img, 1, 2, 2, 3), 0);
  EXPECT_EQ(img->unit, 3);
  EXPECT_STREQ(img->idCode, "abc1234");
  EXPECT_EQ(img->scanner, 12);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a predefined macro.
#define NUK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang is asked through __has_feature. The test is nested because a preprocessor without that
// operator could not parse the call on the same line.
#define NUK_ASAN 1
#endif
#endif

TEST(ImgAllocate, BlockThatCannotBeHadLeavesNothingAllocated) {
#ifdef NUK_ASAN
  GTEST_SKIP() << "the sanitizer allocator stops on requests this size";
#else
  // On a 32-bit host the byte count does not fit in size_t, so the call would end in the size
  // check and not in a failed allocation.
  if (sizeof(std::size_t) < 8) GTEST_SKIP() << "refused by size on 32-bit hosts";
  Img img;
  ASSERT_EQ(imgAllocate(&img, 2, 2, 2, 2), 0);
  // About 2^48 voxels: more than any 64-bit host's address space gives one block.
  const int rc = imgAllocate(&img, 65535, 65535, 65535, 1);
  // Any of the codes 6 to 8 passes, so the test does not pin down which block fails first. The
  // voxels alone would need about 2^50 bytes.
  EXPECT_GE(rc, 6);
  EXPECT_LE(rc, 8);
  // Unlike a bad size, a failed allocation costs the old data: the 2 x 2 x 2 x 2 image is gone,
  // and the record is empty but ready for another imgAllocate.
  EXPECT_EQ(img->status, IMG_STATUS_INITIALIZED);
  EXPECT_STREQ(img->statusMessage, "out of memory");
  EXPECT_EQ(img->dimZ + img->dimY + img->dimX + img->dimT, 0);
  EXPECT_EQ(img->pixel, nullptr);
  EXPECT_EQ(img->allocFrameInfo, nullptr);
  EXPECT_EQ(img->planeNumber, nullptr);
#endif
}

TEST(ImgEmpty, ReleasesOnceAndLeavesAnInitialisedRecord) {
  Img img;
  ASSERT_EQ(imgAllocate(&img, 2, 2, 2, 2), 0);
  setHeader(img.i);
  imgEmpty(&img);
  // A plain member copy for reading the state after the first call; it owns nothing and is not
  // emptied.
  const IMG once = img.i;
  const std::string onceBytes = bytes(img.i);
  EXPECT_EQ(once.status, IMG_STATUS_INITIALIZED);
  EXPECT_STREQ(once.statusMessage, "ok");
  EXPECT_EQ(once.pixel, nullptr);
  EXPECT_EQ(once.m, nullptr);
  EXPECT_EQ(once.planeNumber, nullptr);
  EXPECT_EQ(once.frameStart, nullptr);
  EXPECT_EQ(once.unit, 0);
  EXPECT_EQ(once.dimT, 0);
  // A second call must find nothing left to free and change no byte of the record.
  imgEmpty(&img);
  EXPECT_EQ(bytes(img.i), onceBytes);
  // A record whose status is 1 or less is not touched, even with a header set.
  setHeader(img.i);
  const std::string kept = bytes(img.i);
  imgEmpty(&img);
  EXPECT_EQ(bytes(img.i), kept);
  imgEmpty(nullptr);
}

TEST(ImgCopyhdr, RefusesNullAndSameRecord) {
  Img a;
  ASSERT_EQ(imgAllocate(&a, 1, 1, 1, 1), 0);
  setHeader(a.i);
  const std::string before = bytes(a.i);
  // The same record twice gives 2, a null pointer on either side gives 1, and the source keeps its
  // bytes in all three calls.
  EXPECT_EQ(imgCopyhdr(&a, &a), 2);
  EXPECT_EQ(imgCopyhdr(&a, nullptr), 1);
  EXPECT_EQ(imgCopyhdr(nullptr, &a), 1);
  EXPECT_EQ(bytes(a.i), before);
}

TEST(ImgCopyhdr, CopiesHeaderAndArraysOfMatchingCounts) {
  Img a, b;
  ASSERT_EQ(imgAllocate(&a, 3, 2, 2, 4), 0);
  // Planes and frames match a's while rows and columns do not, which shows that the per-plane and
  // per-frame arrays depend on their own counts only.
  ASSERT_EQ(imgAllocate(&b, 3, 5, 5, 4), 0);
  setHeader(a.i);
  fill(a.i);
  ASSERT_EQ(imgCopyhdr(&a, &b), 0);
  EXPECT_EQ(b->type, IMG_TYPE_IMAGE);
  EXPECT_EQ(b->unit, 3);
  EXPECT_STREQ(b->idCode, "abc1234");
  EXPECT_STREQ(b->freeText, "free text");
  EXPECT_STREQ(b->radiopharmaceutical, "Example tracer");
  EXPECT_EQ(b->isotopeHalflife, 1223.4f);
  EXPECT_EQ(b->decayCorrected, 1);
  EXPECT_EQ(b->scanStart, 1135173900);
  EXPECT_EQ(b->patientOrientation, 3);
  EXPECT_EQ(b->zoom, 1.5f);
  EXPECT_EQ(b->axialFov, 108.0f);
  EXPECT_EQ(b->transaxialFov, 550.0f);
  EXPECT_EQ(b->sampleDistance, 3.1f);
  EXPECT_EQ(b->sizeX, 2.0f);
  EXPECT_EQ(b->sizeY, 2.5f);
  EXPECT_EQ(b->sizeZ, 3.375f);
  EXPECT_EQ(b->savedDataType, 6);
  EXPECT_EQ(b->fileFormat, 11);
  EXPECT_EQ(b->scanner, 12);
  EXPECT_EQ(b->isWeighted, 1);
  for (int z = 0; z < 3; ++z) EXPECT_EQ(b->planeNumber[z], 7 + z);
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(b->frameStart[t], a->frameStart[t]);
    EXPECT_EQ(b->frameEnd[t], a->frameEnd[t]);
    EXPECT_EQ(b->frameMid[t], a->frameMid[t]);
    EXPECT_EQ(b->frameWeight[t], a->frameWeight[t]);
    EXPECT_EQ(b->frameSd[t], a->frameSd[t]);
    EXPECT_EQ(b->decayCorrFactor[t], a->decayCorrFactor[t]);
  }
  // Neither status, dimensions nor voxels are copied.
  EXPECT_EQ(b->dimY, 5);
  EXPECT_EQ(b->m[2][1][1][3], 0.0f);
}

TEST(ImgCopyhdr, DifferentCountsKeepTheTargetsArrays) {
  Img a, b;
  ASSERT_EQ(imgAllocate(&a, 2, 1, 1, 3), 0);
  ASSERT_EQ(imgAllocate(&b, 3, 1, 1, 5), 0);
  fill(a.i);
  a->isWeighted = 1;
  // Markers at frame 4 and plane 2, indexes that a, with three frames and two planes, does not
  // have. A copy sized by the target would read past a's arrays and overwrite them.
  b->frameStart[4] = -1.0f;
  b->planeNumber[2] = 99;
  ASSERT_EQ(imgCopyhdr(&a, &b), 0);
  // The flag is a header member and is copied, although the weights stay behind when the frame
  // counts differ.
  EXPECT_EQ(b->isWeighted, 1);
  // Frame 1 of a starts at 60, so a copy of just the frames in common would show here.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(b->frameStart[t], 0.0f);
  EXPECT_EQ(b->frameStart[4], -1.0f);
  EXPECT_EQ(b->frameEnd[1], 0.0f);
  EXPECT_EQ(b->planeNumber[0], 0);
  EXPECT_EQ(b->planeNumber[2], 99);
}

TEST(ImgCopyhdr, TextsAreBoundedByTheirFields) {
  Img a, b;
  // The source fields are filled to the last byte and hold no terminator, so the copy must stop by
  // field size and not by looking for a NUL.
  std::memset(a->idCode, 'A', sizeof a->idCode);
  std::memset(a->freeText, 'F', sizeof a->freeText);
  std::memset(a->radiopharmaceutical, 'R', sizeof a->radiopharmaceutical);
  // Filled in advance, so the NUL after 31 characters can only have been written by the copy.
  std::memset(b->freeText, 'x', sizeof b->freeText);
  ASSERT_EQ(imgCopyhdr(&a, &b), 0);
  EXPECT_EQ(std::string(b->idCode), std::string(10, 'A'));
  EXPECT_EQ(std::string(b->freeText), std::string(31, 'F'));
  EXPECT_EQ(std::string(b->radiopharmaceutical), std::string(31, 'R'));
}

// Source of 3 planes, 4 rows, 5 columns and 6 frames, filled by pattern(), and a target that has
// only seen imgInit. Both are built afresh for each test.
class ImgExtract : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(imgAllocate(&src, 3, 4, 5, 6), 0);
    setHeader(src.i);
    fill(src.i);
  }
  Img src, dst;
};

TEST_F(ImgExtract, FullRangeGivesAnIdenticalCopy) {
  // The range lists x, y, z and frames in that order, each as first and last, counted from 1 and
  // both included. This one covers the whole source.
  ASSERT_EQ(imgExtractRange(&src, IMG_RANGE{1, 5, 1, 4, 1, 3, 1, 6}, &dst), 0);
  ASSERT_EQ(dst->status, IMG_STATUS_ALLOCATED);
  EXPECT_STREQ(dst->statusMessage, "ok");
  ASSERT_EQ(dst->dimZ, 3);
  ASSERT_EQ(dst->dimY, 4);
  ASSERT_EQ(dst->dimX, 5);
  ASSERT_EQ(dst->dimT, 6);
  EXPECT_EQ(std::memcmp(dst->pixel, src->pixel, 3 * 4 * 5 * 6 * sizeof(float)), 0);
  // Six arrays of six frames in one block, compared at once.
  EXPECT_EQ(std::memcmp(dst->allocFrameInfo, src->allocFrameInfo, 6 * 6 * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(dst->planeNumber, src->planeNumber, 3 * sizeof(int)), 0);
  EXPECT_STREQ(dst->idCode, "abc1234");
  EXPECT_EQ(dst->scanner, 12);
}

TEST_F(ImgExtract, PartialRangeTakesItsVoxelsFramesAndPlanes) {
  // x 2 to 4, y 3 to 4, z 2 to 3 and frames 2 to 5, so the target is 2 planes, 2 rows, 3 columns
  // and 4 frames. Its first voxel is source index (1, 2, 1, 1), value 1211.
  ASSERT_EQ(imgExtractRange(&src, IMG_RANGE{2, 4, 3, 4, 2, 3, 2, 5}, &dst), 0);
  ASSERT_EQ(dst->dimZ, 2);
  ASSERT_EQ(dst->dimY, 2);
  ASSERT_EQ(dst->dimX, 3);
  ASSERT_EQ(dst->dimT, 4);
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        for (int t = 0; t < 4; ++t)
          ASSERT_EQ(dst->m[z][y][x][t], pattern(z + 1, y + 2, x + 1, t + 1))
              << z << " " << y << " " << x << " " << t;
  EXPECT_EQ(dst->frameStart[0], src->frameStart[1]);
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(dst->frameEnd[t], src->frameEnd[t + 1]);
    EXPECT_EQ(dst->frameMid[t], src->frameMid[t + 1]);
    EXPECT_EQ(dst->frameWeight[t], src->frameWeight[t + 1]);
    EXPECT_EQ(dst->frameSd[t], src->frameSd[t + 1]);
    EXPECT_EQ(dst->decayCorrFactor[t], src->decayCorrFactor[t + 1]);
  }
  // Plane numbers come from the source, 7 + 1 and 7 + 2, and are not counted anew in the target.
  EXPECT_EQ(dst->planeNumber[0], 8);
  EXPECT_EQ(dst->planeNumber[1], 9);
}

TEST_F(ImgExtract, ReusesATargetOfTheRightSizeOnly) {
  ASSERT_EQ(imgAllocate(&dst, 1, 2, 2, 3), 0);
  float* const pixel = dst->pixel;
  float**** const m = dst->m;
  float* const info = dst->allocFrameInfo;
  // Two columns, two rows, one plane and three frames: exactly the size dst already has, so its
  // blocks must stay where they are and pointers a caller holds remain valid.
  ASSERT_EQ(imgExtractRange(&src, IMG_RANGE{4, 5, 3, 4, 2, 2, 4, 6}, &dst), 0);
  EXPECT_EQ(dst->pixel, pixel);
  EXPECT_EQ(dst->m, m);
  EXPECT_EQ(dst->allocFrameInfo, info);
  EXPECT_EQ(dst->m[0][1][1][2], pattern(1, 3, 4, 5));
  // Same rows, columns and frames but two planes, which the old blocks cannot hold, so dst has to
  // be allocated again.
  ASSERT_EQ(imgExtractRange(&src, IMG_RANGE{1, 2, 1, 2, 1, 2, 1, 3}, &dst), 0);
  ASSERT_EQ(dst->dimZ, 2);
  ASSERT_EQ(dst->dimY, 2);
  ASSERT_EQ(dst->dimX, 2);
  ASSERT_EQ(dst->dimT, 3);
  EXPECT_EQ(dst->m[1][1][1][2], pattern(1, 1, 1, 2));
  // The new tables must follow the new sizes: voxel (1, 1, 1) is number (1 * 2 + 1) * 2 + 1 = 7,
  // with 3 frames each.
  EXPECT_EQ(dst->m[1][1][1] - dst->pixel, 7 * 3);
}

TEST_F(ImgExtract, BadInputIsRefusedWithOne) {
  // Each row spoils one axis of the full range: a first index of 0, a last index one past the end,
  // or first and last reversed.
  const struct {
    const char* name;
    IMG_RANGE r;
  } kRanges[] = {
      {"z1_zero", {1, 5, 1, 4, 0, 3, 1, 6}},    {"z2_past", {1, 5, 1, 4, 1, 4, 1, 6}},
      {"z_reversed", {1, 5, 1, 4, 3, 2, 1, 6}}, {"y1_zero", {1, 5, 0, 4, 1, 3, 1, 6}},
      {"y2_past", {1, 5, 1, 5, 1, 3, 1, 6}},    {"x_reversed", {4, 3, 1, 4, 1, 3, 1, 6}},
      {"x2_past", {1, 6, 1, 4, 1, 3, 1, 6}},    {"f1_zero", {1, 5, 1, 4, 1, 3, 0, 6}},
      {"f2_past", {1, 5, 1, 4, 1, 3, 1, 7}},    {"f_reversed", {1, 5, 1, 4, 1, 3, 5, 4}},
  };
  for (const auto& c : kRanges) {
    SCOPED_TRACE(c.name);
    Img t;
    EXPECT_EQ(imgExtractRange(&src, c.r, &t), 1);
    // The target carries the message, and it must stay initialised and without data.
    EXPECT_STREQ(t->statusMessage, "fault in calling routine");
    EXPECT_EQ(t->status, IMG_STATUS_INITIALIZED);
  }
  const IMG_RANGE all{1, 5, 1, 4, 1, 3, 1, 6};
  EXPECT_EQ(imgExtractRange(&src, all, nullptr), 1);
  EXPECT_EQ(imgExtractRange(nullptr, all, &dst), 1);
  Img empty;
  EXPECT_EQ(imgExtractRange(&empty, all, &dst), 1);
  EXPECT_STREQ(dst->statusMessage, "fault in calling routine");
  IMG uninitialised;
  // A target that never saw imgInit is refused as well; no data may be put into it.
  std::memset(&uninitialised, 0, sizeof uninitialised);
  EXPECT_EQ(imgExtractRange(&src, all, &uninitialised), 1);
  EXPECT_EQ(uninitialised.pixel, nullptr);
}

TEST_F(ImgExtract, SameRecordAsSourceAndTargetIsRefusedUnchanged) {
  const std::string before = bytes(src.i);
  // The range is valid, so the refusal is for source and target being one record. Even the message
  // stays, as the byte comparison shows.
  EXPECT_EQ(imgExtractRange(&src, IMG_RANGE{1, 2, 1, 2, 1, 2, 1, 2}, &src), 1);
  EXPECT_EQ(bytes(src.i), before);
  EXPECT_EQ(src->m[2][3][4][5], pattern(2, 3, 4, 5));
}

TEST(ImgTrace, LinesWhenImgTestIsSet) {
  // IMG_TEST is global; left at 1 it would add lines to the output that other tests capture.
  const int saved = IMG_TEST;
  IMG_TEST = 1;
  CaptureStdout out;
  {
    Img a, b;
    imgAllocate(&a, 2, 3, 4, 5);
    imgCopyhdr(&a, &b);
    // b is empty, so the extraction allocates it and then copies the header, and both calls leave
    // their own lines. The header has to come second, because allocating over an occupied record
    // clears it.
    imgExtractRange(&a, IMG_RANGE{1, 2, 3, 3, 2, 2, 5, 5}, &b);
  }
  // Read after the inner scope has closed, so the imgEmpty lines of both destructors are included.
  const std::string text = out.finish();
  IMG_TEST = saved;
  EXPECT_EQ(text,
            "imgInit()\n"
            "imgInit()\n"
            "imgAllocate(*image, 2, 3, 4, 5)\n"
            "imgCopyhdr()\n"
            "imgExtractRange(*img1, r, *img2)\n"
            "  z=[2,2] y=[3,3] x=[1,2] f=[5,5]\n"
            "imgAllocate(*image, 1, 1, 2, 1)\n"
            "imgCopyhdr()\n"
            "imgEmpty()\n"
            "imgEmpty()\n");
}

TEST(ImgTrace, NothingWhenImgTestIsZero) {
  // Holds only while each test that sets IMG_TEST puts it back.
  ASSERT_EQ(IMG_TEST, 0);
  CaptureStdout out;
  {
    Img a, b;
    imgAllocate(&a, 1, 1, 1, 1);
    imgExtractRange(&a, IMG_RANGE{1, 1, 1, 1, 1, 1, 1, 1}, &b);
  }
  EXPECT_EQ(out.finish(), "");
}

}  // namespace

namespace {

// Runs imgInfo with standard output captured, so a test can compare the listing as one string.
std::string info(IMG* img) {
  CaptureStdout out;
  imgInfo(img);
  return out.finish();
}

// Codes 1 to 15 have names; both neighbours, 0 and 16, and negative codes down to the smallest int
// must give "unknown" and not index the table.
TEST(ImgUnitName, TableAndCodesOutside) {
  const struct {
    int code;
    const char* name;
  } kCases[] = {{0, "unknown"},    {1, "cnts/sec"},    {2, "counts"},         {3, "kBq/mL"},
                {4, "sec*kBq/mL"}, {5, "1/sec"},       {6, "1/min"},          {7, "mL/mL"},
                {8, "mL/dL"},      {9, "mL/(mL*min)"}, {10, "mL/(dL*min)"},   {11, "unitless"},
                {12, "nCi/mL"},    {13, "MBq/mL"},     {14, "Bq/cc"},         {15, "uCi/cc"},
                {16, "unknown"},   {-1, "unknown"},    {INT32_MIN, "unknown"}};
  for (const auto& c : kCases) EXPECT_STREQ(imgUnitName(c.code), c.name) << c.code;
}

TEST(ImgInfo, StatesWithoutData) {
  IMG img;
  std::memset(&img, 0, sizeof img);
  EXPECT_EQ(info(&img), "Image data is not initialized.\n");
  // A negative status counts as not initialised, just like 0.
  img.status = -1;
  EXPECT_EQ(info(&img), "Image data is not initialized.\n");
  imgInit(&img);
  EXPECT_EQ(info(&img), "Image data is initialized but empty.\n");
  const int saved = IMG_TEST;
  IMG_TEST = 1;
  const std::string traced = info(&img);
  IMG_TEST = saved;
  EXPECT_EQ(traced, "imgInfo()\nImage data is initialized but empty.\n");
}

// The listing up to the weighting line, for a 3 x 1 x 1 x 2 image with the values of setHeader and
// fill. The decay lines vary between tests and are added there. Frame rows give start, end, mid,
// weight and SD.
constexpr const char* kListingHead =
    "Image status: ok\n"
    "Image type: 1  Saved data type: 6 file format: 11 Scanner: 12\n"
    "Identification code: abc1234\n"
    "Data unit: kBq/mL\n"
    "Image zoom: 1.5\n"
    "Radiopharmaceutical: Example tracer\n"
    "Isotope half-life 1.223400e+03 sec\n"
    "Scan start: 2005-12-21 14:05:00\n"
    "Patient orientation: 3\n"
    "FOV axial: 108 mm transaxial: 550 Sample distance: 3.1\n"
    "Pixel sizes (x, y, z): 2 2.5 3.375 mm\n"
    "Dimensions (x, y, z, t): 1  1 3 2\n"
    "Actual plane number(s): 7, 8, 9\n"
    "Frame times (sec)        Weights and SD:\n"
    "  0.000000e+00 6.000000e+01 3.000000e+01    1.000000e+00 0.000000e+00\n"
    "  6.000000e+01 1.200000e+02 9.000000e+01    2.000000e+00 5.000000e-01\n"
    "Frames are weighted.\n";

TEST(ImgInfo, ListsTheWholeHeader) {
  // The scan start is listed in local time, so the zone is fixed while the text is compared.
  nuk::test::LocalZone utc("UTC0");
  Img img;
  ASSERT_EQ(imgAllocate(&img, 3, 1, 1, 2), 0);
  fill(img.i);
  setHeader(img.i);
  img->decayCorrected = 0;
  EXPECT_EQ(info(&img), std::string(kListingHead) + "Image is not decay corrected.\n");
  img->decayCorrected = 1;
  // The factors are those of fill: 1 + 0.25 * t for frames 0 and 1, listed with numbers from 1.
  EXPECT_EQ(info(&img), std::string(kListingHead) +
                            "Decay correction factors for each frame:\n"
                            "001  1.000000e+00\n"
                            "002  1.250000e+00\n");
  // A faulty record is still listed in full after the extra first line. "Image status: ok" stays,
  // because it prints statusMessage, which this assignment leaves alone.
  img->status = IMG_STATUS_ERROR;
  img->isWeighted = 0;
  img->decayCorrected = 2;  // only 1 is listed as corrected
  std::string expected =
      "Image data has errors.\n" + std::string(kListingHead) + "Image is not decay corrected.\n";
  // 20 is the length of "Frames are weighted." with its full stop.
  expected.replace(expected.find("Frames are weighted."), 20, "Frames are not weighted.");
  EXPECT_EQ(info(&img), expected);
}

TEST(ImgInfo, TextsBoundedByTheirFields) {
  nuk::test::LocalZone utc("UTC0");
  Img img;
  ASSERT_EQ(imgAllocate(&img, 1, 1, 1, 1), 0);
  // No terminator in either field, so imgInfo has to limit the printing itself. It shows all 32
  // characters of the tracer field, where imgCopyhdr keeps 31 and a NUL.
  std::memset(img->idCode, 'I', sizeof img->idCode);
  std::memset(img->radiopharmaceutical, 'R', sizeof img->radiopharmaceutical);
  const std::string text = info(&img);
  EXPECT_NE(text.find("Identification code: " + std::string(10, 'I') + "\n"), std::string::npos);
  EXPECT_NE(text.find("Radiopharmaceutical: " + std::string(32, 'R') + "\n"), std::string::npos);
  EXPECT_NE(text.find("Actual plane number(s): 0\n"), std::string::npos);
}

}  // namespace
