// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/imgfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "ecat63_fixture.hpp"
#include "ecat7_fixture.hpp"
#include "libnukimgio/ecat7.h"
#include "libnukimgio/ecat7ml.h"
#include "libnukimgio/ecat7r.h"
#include "libnukimgio/ecat7w.h"
#include "libnukimgio/halflife.h"
#include "nuk/fsfixture.hpp"
#include "timezone.hpp"

namespace {

using nuk::test::TempDir;

// The texts of the documented code table.
const char* text(int code) {
  // Indexed by the return code, so the order is part of the contract: 12 is "cannot read matrix"
  // and 16 the last entry. The index is not checked, and a caller must pass 0 to 16. The texts are
  // written out here instead of being taken from imgStatusText, so that a changed text in the
  // library shows.
  static const char* const k[] = {"ok",
                                  "fault in calling routine",
                                  "cannot open file",
                                  "unsupported file type",
                                  "cannot read matrix list",
                                  "no matrices in file",
                                  "missing matrix",
                                  "cannot place gates or bed positions",
                                  "cannot read subheader",
                                  "invalid matrix dimension",
                                  "matrix dimensions differ",
                                  "unsupported data type",
                                  "cannot read matrix",
                                  "out of memory",
                                  "invalid frame number",
                                  "cannot write file",
                                  "cannot be stored in this format"};
  return k[code];
}

// The string is built from the byte range, so zero bytes are kept.
bool putBytes(const std::string& path, const std::vector<std::uint8_t>& b) {
  return nuk::test::put(path, std::string(b.begin(), b.end()));
}

// The value every hand-built file stores at plane index z, frame t, row y, column x.
int stored(int z, int t, int y, int x) { return 1000 * z + 100 * t + 10 * y + x - 700; }

// The shape shared by build63, which writes the file, and expectPattern63, which checks the
// record. planeNumbers needs at least as many entries as planes; the gap between 6 and 9 shows
// that planes are placed by rank and not by number.
struct Study63 {
  int planes = 3, frames = 2, cols = 4, rows = 3;
  std::vector<int> planeNumbers{5, 6, 9};
  float quant = 0.5f;
};

// An ECAT 6.3 image file with the matrices in scrambled directory order, a replaced and a
// deleted entry with other data among them.
std::vector<std::uint8_t> build63(const Study63& s, std::vector<ecat63fx::Mat>* matsOut = nullptr,
                                  bool extras = true) {
  ecat63fx::Blk mh = ecat63fx::mainHeader(2, 2);
  // The first argument of each call is a byte offset in the main header. Lengths are stored in cm,
  // so 0.3375 must come back as a sizeZ of 3.375 mm. The year, month, day and hour set below make
  // up 2020-05-17 13:00.
  mh.real(86, 1223.4f, true).real(448, 0.3375f, true).text(162, "study0001").i16(52, 931);
  mh.text(90, "Test tracer").i16(158, 10).i16(70, 2020).i16(68, 5).i16(66, 17).i16(72, 13);
  ecat63fx::File file(mh);
  std::vector<ecat63fx::Mat> mats;
  for (int t = 0; t < s.frames; ++t)
    for (int z = 0; z < s.planes; ++z) {
      ecat63fx::ImageSub sub;
      sub.dim1 = s.cols;
      sub.dim2 = s.rows;
      sub.quantScale = s.quant;
      // Times are in ms. Frame 1 runs from 0 for 60000 and frame 2 from 60000 for 120000, which
      // the tests expect as 0 to 60 s and 60 to 180 s.
      sub.frameDuration = 60000 * (t + 1);
      ecat63fx::Blk b = ecat63fx::imageSubheader(sub);
      b.i32(196, t == 0 ? 0 : 60000).real(304, 1.25f + 0.5f * static_cast<float>(t), true);
      b.real(184, 0.2f, true).i16(380, 10);
      std::vector<double> px;
      for (int y = 0; y < s.rows; ++y)
        for (int x = 0; x < s.cols; ++x) px.push_back(stored(z, t, y, x));
      mats.push_back({ecat63fx::matnum(t + 1, s.planeNumbers[static_cast<std::size_t>(z)], 1), b,
                      ecat63fx::pixelBlocks(2, px)});
    }
  // Scramble: frame 2 before frame 1, planes reversed within.
  std::vector<ecat63fx::Mat> order(mats.rbegin(), mats.rend());
  // Needs at least five matrices. With 3 planes and 2 frames the order becomes, as frame/plane:
  // 2/9, 1/6, 2/5, 1/9, 2/6, 1/5. Several tests rely on it: they edit matrices by index, and they
  // count on frame 1, plane 5 being the last in the file.
  std::swap(order[1], order[4]);
  if (extras) {
    // The junk matrices are 9 x 9 and hold only 7s, so a reader that took one by mistake would
    // meet other dimensions or other values. Their matrix numbers repeat those of real matrices
    // until the entries are edited below.
    ecat63fx::Blk junk = ecat63fx::imageSubheader({2, 9, 9, 1.0f, 0.0f, 1000});
    order.insert(order.begin() + 2, {ecat63fx::matnum(1, 5, 1), junk,
                                     ecat63fx::pixelBlocks(2, std::vector<double>(81, 7))});
    order.push_back(
        {ecat63fx::matnum(2, 6, 1), junk, ecat63fx::pixelBlocks(2, std::vector<double>(81, 7))});
  }
  file.layout(order);
  if (extras) {
    // The entries can be edited only after the layout, which fixes the block numbers. Slot 2 loses
    // its matrix number to -1 and the last slot gets the status -1; both matrices keep their
    // blocks in the file.
    file.setEntry(2, 2, -1, file.placed[2].startblk, file.placed[2].endblk, 1);
    const std::size_t last = file.placed.size() - 1;
    file.setEntry(2, static_cast<int>(last), file.placed[last].matnum, file.placed[last].startblk,
                  file.placed[last].endblk, -1);
  }
  // The list handed out has the order of the file and includes the junk when extras is true. Tests
  // that lay the matrices out anew pass false.
  if (matsOut != nullptr) *matsOut = order;
  return file.bytes;
}

// Walks the record's own dimensions, so an empty record would pass; the caller checks them where
// that matters. firstFrame shifts the expected frame for a record holding one frame: 1 when
// imgReadFrame was asked for frame 2. Exact comparison works because the scale of 0.5 loses no
// bits.
void expectPattern63(const IMG& img, const Study63& s, int firstFrame = 0) {
  for (int z = 0; z < img.dimZ; ++z)
    for (int t = 0; t < img.dimT; ++t)
      for (int y = 0; y < img.dimY; ++y)
        for (int x = 0; x < img.dimX; ++x)
          ASSERT_EQ(img.m[z][y][x][t],
                    s.quant * static_cast<float>(stored(z, t + firstFrame, y, x)))
              << z << " " << t << " " << y << " " << x;
}

// Gives each test its own directory and a record that is initialized before and emptied after it.
// The zone is pinned to UTC because the ECAT 6.3 header built here stores calendar fields, and the
// expected scanStart would otherwise depend on the machine.
class ImgFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    imgInit(&img);
  }
  void TearDown() override { imgEmpty(&img); }
  TempDir dir;
  IMG img;
  nuk::test::LocalZone zone{"UTC"};
};

TEST_F(ImgFile, Ecat63PlanesAndFramesInScrambledOrderGoToTheirPlaces) {
  const Study63 s;
  const std::string name = dir / "study.img";
  ASSERT_TRUE(putBytes(name, build63(s)));
  ASSERT_EQ(imgRead(name.c_str(), &img), 0) << img.statusMessage;
  EXPECT_STREQ(img.statusMessage, "ok");
  EXPECT_EQ(img.status, IMG_STATUS_ALLOCATED);
  ASSERT_EQ(img.dimZ, 3);
  ASSERT_EQ(img.dimT, 2);
  ASSERT_EQ(img.dimX, 4);
  ASSERT_EQ(img.dimY, 3);
  expectPattern63(img, s);
  // Planes are ranked by their number, whatever the directory order: 5, 6 and 9 take the indices
  // 0, 1 and 2.
  EXPECT_EQ(img.planeNumber[0], 5);
  EXPECT_EQ(img.planeNumber[1], 6);
  EXPECT_EQ(img.planeNumber[2], 9);
  EXPECT_FLOAT_EQ(img.frameStart[0], 0.0f);
  EXPECT_FLOAT_EQ(img.frameEnd[0], 60.0f);
  EXPECT_FLOAT_EQ(img.frameMid[0], 30.0f);
  EXPECT_FLOAT_EQ(img.frameStart[1], 60.0f);
  EXPECT_FLOAT_EQ(img.frameEnd[1], 180.0f);
  EXPECT_FLOAT_EQ(img.isotopeHalflife, 1223.4f);
  EXPECT_STREQ(imgIsotopeName(&img), "C-11");
  EXPECT_EQ(img.unit, 3);
  EXPECT_EQ(img.decayCorrected, 1);
  EXPECT_FLOAT_EQ(img.decayCorrFactor[0], 1.25f);
  EXPECT_FLOAT_EQ(img.decayCorrFactor[1], 1.75f);
  EXPECT_FLOAT_EQ(img.sizeX, 2.0f);
  EXPECT_FLOAT_EQ(img.sizeZ, 3.375f);
  EXPECT_EQ(img.type, IMG_TYPE_IMAGE);
  EXPECT_EQ(img.fileFormat, IMG_FORMAT_ECAT63);
  EXPECT_EQ(img.savedDataType, 2);
  EXPECT_EQ(img.scanner, 931);
  EXPECT_STREQ(img.idCode, "study0001");
  EXPECT_STREQ(img.radiopharmaceutical, "Test tracer");
  EXPECT_EQ(img.scanStart, 1589720400);  // 2020-05-17 13:00:00 UTC
}

TEST_F(ImgFile, Ecat63CalibrationFactorOfTheSubheaderIsApplied) {
  ecat63fx::File file(ecat63fx::mainHeader(2, 2));
  ecat63fx::ImageSub sub;
  sub.quantScale = 0.5f;
  sub.calibration = 3.0f;
  file.layout({{ecat63fx::matnum(1, 1), ecat63fx::imageSubheader(sub),
                ecat63fx::pixelBlocks(2, {1, 2, -3, 4})}});
  const std::string name = dir / "cal.img";
  ASSERT_TRUE(putBytes(name, file.bytes));
  ASSERT_EQ(imgRead(name.c_str(), &img), 0);
  // The stored -3 times the quantization scale 0.5 times the calibration 3 gives -4.5.
  EXPECT_FLOAT_EQ(img.pixel[2], -4.5f);
  EXPECT_EQ(img.decayCorrected, 0);
}

TEST_F(ImgFile, ReadFrameGivesOneFrameAndReusesTheRecord) {
  const Study63 s;
  const std::string name = dir / "study.img";
  ASSERT_TRUE(putBytes(name, build63(s)));
  ASSERT_EQ(imgReadFrame(name.c_str(), 2, &img), 0) << img.statusMessage;
  ASSERT_EQ(img.dimT, 1);
  expectPattern63(img, s, 1);
  EXPECT_FLOAT_EQ(img.frameStart[0], 60.0f);
  EXPECT_FLOAT_EQ(img.decayCorrFactor[0], 1.75f);
  // The second read has the same dimensions, so the record's pixel block must be used again and
  // the pointer stay valid.
  float* before = img.pixel;
  ASSERT_EQ(imgReadFrame(name.c_str(), 1, &img), 0);
  EXPECT_EQ(img.pixel, before);
  expectPattern63(img, s, 0);
  EXPECT_FLOAT_EQ(img.frameEnd[0], 60.0f);
  // A position past the last frame is a fault of its own and empties the record, whereas position
  // 0 below counts as a wrong call.
  EXPECT_EQ(imgReadFrame(name.c_str(), 3, &img), IMGFILE_FRAME);
  EXPECT_STREQ(img.statusMessage, "invalid frame number");
  EXPECT_EQ(img.status, IMG_STATUS_INITIALIZED);
  EXPECT_EQ(imgReadFrame(name.c_str(), 0, &img), IMGFILE_FAULT);
}

// Damaged and odd files: each fails with its code and text and leaves the record empty.
TEST_F(ImgFile, DamagedAndOddFilesFailWithTheirCodes) {
  const Study63 s;
  std::vector<ecat63fx::Mat> mats;
  // Built without the junk matrices, so mats has the six real ones in file order, and the edits
  // below pick them by index.
  const std::vector<std::uint8_t> good = build63(s, &mats, false);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int code;
  };
  std::vector<Case> cases;
  {
    std::vector<std::uint8_t> b = good;
    // The last 512 bytes are the data block of frame 1, plane 5, so cutting 600 also takes 88
    // bytes of its subheader. The further 100 bytes taken below still end inside that subheader.
    b.resize(b.size() - 600);
    cases.push_back({"cut short by more than a block", b, IMGFILE_MATRIX_DATA});
    b.resize(b.size() - 100);
    cases.push_back({"cut short inside a block", b, IMGFILE_MATRIX_DATA});
  }
  {
    // The file holds all blocks but the last matrix claims fewer than its pixels need.
    ecat63fx::File f(ecat63fx::mainHeader(2, 2));
    ecat63fx::ImageSub sub;
    // 32 x 32 pixels of 2 bytes need 2048 bytes, four blocks, but the matrix is given 256 pixels,
    // which is one block.
    sub.dim1 = 32;
    sub.dim2 = 32;
    f.layout({{ecat63fx::matnum(1, 1), ecat63fx::imageSubheader(sub),
               ecat63fx::pixelBlocks(2, std::vector<double>(256, 1))}});
    cases.push_back({"fewer blocks than pixels", f.bytes, IMGFILE_MATRIX_DATA});
  }
  {
    ecat63fx::File f(ecat63fx::mainHeader(2, 2));
    std::vector<ecat63fx::Mat> m = mats;
    // Index 1 is frame 1, plane 6. Frame 2 still has that plane, so the grid of planes and frames
    // has a hole.
    m.erase(m.begin() + 1);
    f.layout(m);
    cases.push_back({"a plane missing from one frame", f.bytes, IMGFILE_MISSING_MATRIX});
  }
  {
    ecat63fx::File f(ecat63fx::mainHeader(2, 2));
    std::vector<ecat63fx::Mat> m = mats;
    m[3].sub.i16(132, 2).i16(134, 6);  // same pixel count, other shape
    f.layout(m);
    cases.push_back({"a matrix of other dimensions", f.bytes, IMGFILE_DIMENSIONS_DIFFER});
  }
  {
    ecat63fx::File f(ecat63fx::mainHeader(2, 2));
    std::vector<ecat63fx::Mat> m = mats;
    // Frame 2, plane 5 becomes frame 1, plane 77 of gate 2. The expected code shows that the gates
    // are reported ahead of the hole this also leaves in the grid.
    m[2].matnum = ecat63fx::matnum(1, 77, 2);
    f.layout(m);
    cases.push_back({"two gates", f.bytes, IMGFILE_GATES_BEDS});
  }
  {
    ecat63fx::File f(ecat63fx::mainHeader(2, 2));
    std::vector<ecat63fx::Mat> m = mats;
    // The directory still has six entries, but two of them are frame 2, plane 9 and none is frame
    // 2, plane 5, so comparing the count with planes times frames would not find the fault.
    m[2].matnum = m[0].matnum;
    f.layout(m);
    cases.push_back({"a matrix listed twice", f.bytes, IMGFILE_MISSING_MATRIX});
  }
  {
    std::vector<std::uint8_t> b = good;
    // The good file is a whole number of blocks and blocks count from 1, so the zero block
    // appended next has the number n + 1.
    const int n = static_cast<int>(b.size() / 512);
    b.resize(b.size() + 512, 0);
    ecat63fx::File f(ecat63fx::mainHeader(2, 2));
    f.bytes = b;
    f.setWord(2, 1, n + 1);  // a second directory block that names itself
    f.setWord(n + 1, 1, n + 1);
    cases.push_back({"a directory that loops", f.bytes, IMGFILE_MATRIX_LIST});
  }
  {
    ecat63fx::File f(ecat63fx::mainHeader(2, 2));
    std::vector<ecat63fx::Mat> m = mats;
    f.layout(m);
    // The second entry now starts at the first matrix's start block and keeps its own end, so it
    // covers both.
    f.setEntry(2, 1, m[1].matnum, f.placed[0].startblk, f.placed[1].endblk);
    cases.push_back({"overlapping matrices", f.bytes, IMGFILE_MATRIX_LIST});
  }
  {
    ecat63fx::File f(ecat63fx::mainHeader(2, 2));
    std::vector<ecat63fx::Mat> m = mats;
    m[0].sub.i16(126, 9);
    f.layout(m);
    cases.push_back({"an unknown data type", f.bytes, IMGFILE_DATA_TYPE});
  }
  {
    ecat63fx::File f(ecat63fx::mainHeader(2, 3));
    f.layout({{ecat63fx::matnum(1, 1), ecat63fx::Blk{}, ecat63fx::pixelBlocks(2, {1, 2})}});
    cases.push_back({"an attenuation file", f.bytes, IMGFILE_UNSUPPORTED});
  }
  {
    ecat63fx::File f(ecat63fx::mainHeader(2, 2));
    f.layout({});
    cases.push_back({"no matrices", f.bytes, IMGFILE_NO_MATRICES});
  }
  const std::string txt = "Frame times of a study\n1 2 3\n";
  cases.push_back(
      {"a text file", std::vector<std::uint8_t>(txt.begin(), txt.end()), IMGFILE_UNSUPPORTED});
  cases.push_back({"an empty file", {}, IMGFILE_UNSUPPORTED});
  {
    std::vector<std::uint8_t> b(512, 0);
    std::memcpy(b.data(), "MATRIX72v", 9);
    cases.push_back({"an ECAT 7 header alone", b, IMGFILE_UNSUPPORTED});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = dir / "bad.img";
    ASSERT_TRUE(putBytes(name, c.bytes));
    // The record starts out holding an image, so the checks for a null pixel pointer and the
    // INITIALIZED status prove that a failed read releases it.
    ASSERT_EQ(imgAllocate(&img, 1, 1, 1, 1), 0);  // an occupied record is emptied
    EXPECT_EQ(imgRead(name.c_str(), &img), c.code);
    EXPECT_STREQ(img.statusMessage, text(c.code));
    EXPECT_EQ(img.status, IMG_STATUS_INITIALIZED);
    EXPECT_EQ(img.pixel, nullptr);
    // One frame: the fault shows in the frame that holds it.
    bool seen = false;
    // Only one of the two frames may be damaged, so the other may read well or fail with another
    // code; it is enough that the expected code turns up once. Whatever the code, a failed read
    // leaves the record empty.
    for (int frame = 1; frame <= 2; ++frame) {
      const int rc = imgReadFrame(name.c_str(), frame, &img);
      seen = seen || rc == c.code;
      if (rc != 0) EXPECT_EQ(img.status, IMG_STATUS_INITIALIZED);
    }
    EXPECT_TRUE(seen);
  }
  EXPECT_EQ(imgRead((dir / "none.img").c_str(), &img), IMGFILE_CANNOT_OPEN);
  EXPECT_STREQ(img.statusMessage, "cannot open file");
  // A directory exists under that name but is no study, and gets the same code as a missing file.
  EXPECT_EQ(imgRead(dir.str().c_str(), &img), IMGFILE_CANNOT_OPEN);
  // A zeroed record that never went through imgInit is refused as a wrong call, although the file
  // does not exist either: the record is judged before the file, and its status stays untouched.
  IMG raw{};
  EXPECT_EQ(imgRead((dir / "none.img").c_str(), &raw), IMGFILE_FAULT);
  EXPECT_EQ(raw.status, IMG_STATUS_UNINITIALIZED);
}

// A study with a header that every format can carry and values of several magnitudes and
// signs, fractional, so that every matrix is scaled.
void fillStudy(IMG& img, int planes, int rows, int cols, int frames) {
  // A failed ASSERT leaves only this helper, so the tests calling it do not stop at that point.
  ASSERT_EQ(imgAllocate(&img, planes, rows, cols, frames), 0);
  img.type = IMG_TYPE_IMAGE;
  img.unit = 3;
  std::strcpy(img.idCode, "ex1234");
  std::strcpy(img.radiopharmaceutical, "Test tracer");
  std::strcpy(img.freeText, "Example study");
  img.isotopeHalflife = 6586.2f;
  img.scanStart = 1589720400;
  img.scanner = 931;
  img.zoom = 1.5f;
  img.sizeX = img.sizeY = 2.5f;
  img.sizeZ = 3.375f;
  img.axialFov = 108.0f;
  img.transaxialFov = 550.0f;
  img.decayCorrected = 1;
  for (int t = 0; t < frames; ++t) {
    // The frames join without gaps and grow longer: 0 to 30, 30 to 120, 120 to 270 s. A reader
    // that mixed up start, duration or frame order would give other times.
    img.frameStart[t] = 30.0f * static_cast<float>(t * t);
    img.frameEnd[t] = 30.0f * static_cast<float>((t + 1) * (t + 1));
    img.frameMid[t] = 0.5f * (img.frameStart[t] + img.frameEnd[t]);
    img.decayCorrFactor[t] = 1.0f + 0.125f * static_cast<float>(t + 1);
  }
  // The numbers 3, 5, 7 and so on differ from 1..N, so a format that stores them can be told from
  // one that renumbers.
  for (int z = 0; z < planes; ++z) img.planeNumber[z] = 2 * z + 3;
  unsigned seed = 12345;
  for (int z = 0; z < planes; ++z)
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x)
        for (int t = 0; t < frames; ++t) {
          // A fixed seed and unsigned arithmetic, which wraps by definition, give the same voxels
          // on every run.
          seed = seed * 1103515245u + 12345u;
          const float r = static_cast<float>((seed >> 8) & 0xffff) / 65536.0f - 0.3f;
          // r lies from -0.3 up to 0.7 and is multiplied by 0.1, 1, 10 or 100 according to (z + t)
          // % 4. Neighbouring planes and frames thus need scales far apart, and a scale applied to
          // the wrong matrix breaks the half-quantum limit.
          img.m[z][y][x][t] = r * std::pow(10.0f, static_cast<float>((z + t) % 4) - 1.0f);
        }
}

// Every voxel of b within half a quantum of the matrix of a that holds it; the quantum of
// a plane matrix (planeMatrices) or a frame volume is its largest magnitude / 32766.
void expectWithinHalfQuantum(const IMG& a, const IMG& b, bool planeMatrices) {
  ASSERT_EQ(a.dimZ, b.dimZ);
  ASSERT_EQ(a.dimY, b.dimY);
  ASSERT_EQ(a.dimX, b.dimX);
  ASSERT_EQ(a.dimT, b.dimT);
  // One pass per stored matrix: with planeMatrices z0 moves plane by plane, otherwise the step is
  // dimZ and the whole volume is one group sharing one amax.
  for (int t = 0; t < a.dimT; ++t)
    for (int z0 = 0; z0 < a.dimZ; z0 += planeMatrices ? 1 : a.dimZ) {
      const int z1 = planeMatrices ? z0 + 1 : a.dimZ;
      float amax = 0.0f;
      for (int z = z0; z < z1; ++z)
        for (int y = 0; y < a.dimY; ++y)
          for (int x = 0; x < a.dimX; ++x) amax = std::max(amax, std::fabs(a.m[z][y][x][t]));
      // An amax of 70, for example, allows a difference of about 0.00107. The relative slack of
      // 1e-5 covers float rounding, and the 1e-12 keeps the limit above 0 for a matrix of zeros.
      const double half = 0.5 * amax / 32766.0 * (1 + 1e-5) + 1e-12;
      for (int z = z0; z < z1; ++z)
        for (int y = 0; y < a.dimY; ++y)
          for (int x = 0; x < a.dimX; ++x)
            ASSERT_LE(std::fabs(static_cast<double>(a.m[z][y][x][t]) - b.m[z][y][x][t]), half)
                << z << " " << y << " " << x << " " << t;
    }
}

// Compares b with a field by field. planeNumbers is passed as false for files in the ECAT 7
// format, where the numbers 3, 5, 7 are not expected back. The frame and plane loops stop at the
// shorter record, so equal dimensions have to be checked elsewhere.
void expectSameHeader(const IMG& a, const IMG& b, bool planeNumbers) {
  EXPECT_EQ(b.type, a.type);
  EXPECT_EQ(b.unit, a.unit);
  EXPECT_STREQ(b.idCode, a.idCode);
  EXPECT_STREQ(b.radiopharmaceutical, a.radiopharmaceutical);
  EXPECT_STREQ(b.freeText, a.freeText);
  EXPECT_FLOAT_EQ(b.isotopeHalflife, a.isotopeHalflife);
  EXPECT_EQ(b.scanStart, a.scanStart);
  EXPECT_EQ(b.scanner, a.scanner);
  EXPECT_FLOAT_EQ(b.zoom, a.zoom);
  EXPECT_FLOAT_EQ(b.sizeX, a.sizeX);
  EXPECT_FLOAT_EQ(b.sizeY, a.sizeY);
  EXPECT_FLOAT_EQ(b.sizeZ, a.sizeZ);
  EXPECT_FLOAT_EQ(b.axialFov, a.axialFov);
  EXPECT_FLOAT_EQ(b.transaxialFov, a.transaxialFov);
  EXPECT_EQ(b.decayCorrected, a.decayCorrected);
  for (int t = 0; t < a.dimT && t < b.dimT; ++t) {
    EXPECT_FLOAT_EQ(b.frameStart[t], a.frameStart[t]);
    EXPECT_FLOAT_EQ(b.frameEnd[t], a.frameEnd[t]);
    EXPECT_FLOAT_EQ(b.frameMid[t], a.frameMid[t]);
    EXPECT_FLOAT_EQ(b.decayCorrFactor[t], a.decayCorrFactor[t]);
  }
  if (planeNumbers)
    for (int z = 0; z < a.dimZ && z < b.dimZ; ++z) EXPECT_EQ(b.planeNumber[z], a.planeNumber[z]);
}

TEST_F(ImgFile, Ecat63RoundTripKeepsVoxelsWithinHalfAQuantumAndTheHeader) {
  IMG a, b;
  imgInit(&a);
  imgInit(&b);
  fillStudy(a, 4, 5, 7, 3);
  const std::string name = dir / "out.img";
  ASSERT_EQ(imgWrite(name.c_str(), &a), 0) << a.statusMessage;
  EXPECT_STREQ(a.statusMessage, "ok");
  ASSERT_EQ(imgRead(name.c_str(), &b), 0) << b.statusMessage;
  EXPECT_EQ(b.fileFormat, IMG_FORMAT_ECAT63);
  EXPECT_EQ(b.savedDataType, 2);
  // Each plane and frame is a matrix with its own scale here, so the limit follows the largest
  // value of the single plane.
  expectWithinHalfQuantum(a, b, true);
  expectSameHeader(a, b, true);

  // Whole values that fit are stored as they are; a sinogram stays a sinogram.
  a.type = IMG_TYPE_RAW;
  a.sampleDistance = 3.125f;
  // The values run from -100 to 199 and fit 16 bits without scaling, so the voxels must come back
  // bit for bit and memcmp can compare all 420.
  for (int i = 0; i < 4 * 5 * 7 * 3; ++i) a.pixel[i] = static_cast<float>(i % 300 - 100);
  ASSERT_EQ(imgWrite(name.c_str(), &a), 0);
  EXPECT_EQ(nuk::test::fileKind(name + "%"), S_IFREG);  // the first file kept
  ASSERT_EQ(imgRead(name.c_str(), &b), 0);
  EXPECT_EQ(b.type, IMG_TYPE_RAW);
  EXPECT_FLOAT_EQ(b.sampleDistance, 3.125f);
  EXPECT_EQ(std::memcmp(a.pixel, b.pixel, sizeof(float) * 4 * 5 * 7 * 3), 0);
  imgEmpty(&a);
  imgEmpty(&b);
}

TEST_F(ImgFile, WriteChoosesTheFormatByExtensionThenFileFormat) {
  IMG a;
  imgInit(&a);
  fillStudy(a, 2, 2, 2, 1);
  struct Case {
    const char* name;
    int fileFormat;
    int readsAs;
  };
  // The extension decides first and ignores case, so x.IMG becomes ECAT 6.3 although the record
  // asks for ECAT 7. The extension .dat says nothing, and fileFormat decides.
  const Case cases[] = {{"x.IMG", IMG_FORMAT_ECAT7, IMG_FORMAT_ECAT63},
                        {"x.dat", IMG_FORMAT_ECAT63, IMG_FORMAT_ECAT63}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a.fileFormat = c.fileFormat;
    ASSERT_EQ(imgWrite((dir / c.name).c_str(), &a), 0);
    ASSERT_EQ(imgRead((dir / c.name).c_str(), &img), 0);
    EXPECT_EQ(img.fileFormat, c.readsAs);
  }
  imgEmpty(&a);
}

TEST_F(ImgFile, WriteRefusesWhatItCannotStoreAndKeepsTheOldFile) {
  IMG a;
  imgInit(&a);
  const std::string name = dir / "keep.img";
  EXPECT_EQ(imgWrite(name.c_str(), &a), IMGFILE_FAULT);  // holds no image
  EXPECT_STREQ(a.statusMessage, "fault in calling routine");
  fillStudy(a, 2, 3, 3, 2);
  a.fileFormat = IMG_FORMAT_ECAT63;
  ASSERT_TRUE(nuk::test::put(name, "old content"));
  // The NaN sits in the last voxel of the last plane and frame, so a writer that looked at each
  // matrix only when its turn came would already have written the others.
  a.m[1][2][2][1] = NAN;
  EXPECT_EQ(imgWrite(name.c_str(), &a), IMGFILE_NOT_STORABLE);
  EXPECT_STREQ(a.statusMessage, "cannot be stored in this format");
  a.m[1][2][2][1] = 1.0f;
  EXPECT_EQ(nuk::test::get(name), "old content");
  EXPECT_EQ(imgWrite(dir.str().c_str(), &a), IMGFILE_CANNOT_OPEN);
  {
    // The limit covers only this block, so the checks after it run without it. Neither the old
    // content nor the name of a backup may show that a write was tried.
    nuk::test::FileSizeLimit full(2048);  // room for the headers only
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(imgWrite(name.c_str(), &a), IMGFILE_WRITE);
  }
  EXPECT_STREQ(a.statusMessage, "cannot write file");
  EXPECT_EQ(nuk::test::get(name), "old content");
  EXPECT_EQ(nuk::test::fileKind(name + "%"), 0);
  imgEmpty(&a);
  IMG big;
  imgInit(&big);
  // One plane more than the format holds, with every other dimension 1, so nothing else can be the
  // reason for the refusal.
  ASSERT_EQ(imgAllocate(&big, 256, 1, 1, 1), 0);
  EXPECT_EQ(imgWrite(name.c_str(), &big), IMGFILE_NOT_STORABLE);  // ECAT 6.3 holds 255 planes
  imgEmpty(&big);
}

// A study goes to a temporary file renamed into place when complete: a writer killed by a
// signal halfway (here SIGXFSZ, a full disk in a child process) leaves the old study under
// the name and no backup moved; a completed write moves the old one to NAME% and keeps its
// permission bits (a private study stays private).
TEST_F(ImgFile, WriteLandsWholeOrNotAtAllAndKeepsPermissions) {
  for (const char* ext : {".img", ".v"}) {
    SCOPED_TRACE(ext);
    IMG a, b;
    imgInit(&a);
    imgInit(&b);
    fillStudy(a, 4, 5, 7, 3);
    const std::string name = dir / (std::string("study") + ext), backup = name + "%";
    ASSERT_EQ(imgWrite(name.c_str(), &a), 0);
    ASSERT_EQ(chmod(name.c_str(), 0600), 0);
    // The write runs in a child because the signal ends the process. The child changes only its
    // own copy of a, so the parent's record still describes the file written before.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Death by SIGXFSZ normally dumps core; the zero limit keeps a core file from being left
      // behind.
      rlimit none{0, 0};
      setrlimit(RLIMIT_CORE, &none);
      rlimit r{};
      getrlimit(RLIMIT_FSIZE, &r);
      r.rlim_cur = 2000;  // the signal comes inside the first matrix
      setrlimit(RLIMIT_FSIZE, &r);
      // With the signal ignored, a write past the limit would merely return an error and the child
      // would exit normally. The default action makes the signal end it in the middle of the
      // write.
      std::signal(SIGXFSZ, SIG_DFL);
      // Each value is raised by 1, so a new file that landed under the name would fail the
      // comparison with the old study.
      for (std::size_t i = 0; i < 4u * 5 * 7 * 3; ++i) a.pixel[i] += 1.0f;
      imgWrite(name.c_str(), &a);
      // Ends the child at once, without running exit handlers or the rest of the test program a
      // second time. The parent would see a normal exit and fail at WIFSIGNALED.
      _exit(0);  // not reached when the signal comes
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(nuk::test::fileKind(backup), 0);
    ASSERT_EQ(imgRead(name.c_str(), &b), 0) << b.statusMessage;
    expectWithinHalfQuantum(a, b, std::string(ext) == ".img");
    // The killed writer could not remove its temporary file, whose name starts with .nuk.
    for (const auto& e : std::filesystem::directory_iterator(dir.str()))
      if (e.path().filename().string().rfind(".nuk", 0) == 0) std::filesystem::remove(e.path());
    // A whole write: the old study becomes the backup, both stay 0600.
    a.pixel[0] += 5.0f;
    ASSERT_EQ(imgWrite(name.c_str(), &a), 0);
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(backup.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(imgRead(backup.c_str(), &b), 0);
    // The backup holds the study from before the change, so the 5 comes off again before the
    // comparison.
    a.pixel[0] -= 5.0f;
    expectWithinHalfQuantum(a, b, std::string(ext) == ".img");
    imgEmpty(&a);
    imgEmpty(&b);
  }
}

// ECAT 7: hand-built volumes, one per frame, frames in scrambled directory order.
std::vector<std::uint8_t> build7(
    int x, int y, int z, int frames, int calUnits, float calFactor, bool cutAfterLastPixel = true,
    const std::function<void(std::vector<ecat7fx::Mat>&)>& edit = nullptr) {
  ecat7fx::Blk mh = ecat7fx::mainHeader(ECAT7_VOLUME16);
  // Lengths are stored in cm here too: the 15.52 at offset 130 must come back as an axialFov of
  // 155.2 mm. Offset 148 takes the calibration units and 144 the factor, the two numbers the
  // calibration rule depends on.
  mh.f32(74, 6586.2f).i16(148, calUnits).f32(144, calFactor).text(466, "kBq/cc");
  mh.text(154, "ex7777").i16(48, 962).i32(62, 1589720400).f32(130, 15.52f);
  mh.i16(352, z).i16(354, frames);
  ecat7fx::File file(mh);
  std::vector<ecat7fx::Mat> mats;
  // Runs from the last frame to the first, so mats[0] is the last frame and frame 1 ends the file.
  // The edit functions of the tests pick their matrices by this order.
  for (int t = frames - 1; t >= 0; --t) {
    ecat7fx::Blk sub = ecat7fx::imageSub(6, x, y, z, 0.25f);
    // Each frame lasts 30000 ms and starts where the one before ends. The decay factors are 1,
    // 1.5, 2 and so on.
    sub.i32(46, 30000).i32(50, 30000 * t).f32(80, 1.0f + 0.5f * static_cast<float>(t));
    sub.f32(34, 0.2f).f32(38, 0.25f).f32(42, 0.3375f);
    std::vector<double> px;
    for (int k = 0; k < z; ++k)
      for (int r = 0; r < y; ++r)
        for (int c = 0; c < x; ++c) px.push_back(stored(k, t, r, c));
    std::vector<std::uint8_t> data = ecat7fx::pixelBytes(6, px);
    // Frame 1 comes last in the file; left unpadded, it lets the file end in the middle of a
    // block, right after the last pixel byte. The other volumes must fill whole blocks, because
    // the next one starts on a block.
    if (!(cutAfterLastPixel && t == 0)) data = ecat7fx::padded(data);
    mats.push_back({ecat7fx::matnum(t + 1, 1, 1), sub, data});
  }
  // Edits come before the layout, so the directory is written from the changed matrices and stays
  // consistent with them.
  if (edit) edit(mats);
  file.layout(mats);
  return file.bytes;
}

TEST_F(ImgFile, Ecat7VolumesGoToTheirPlacesAndTheCalibrationRuleHolds) {
  // times is the multiplier expected on top of the scale of 0.25. The last case has uncalibrated
  // data with a factor of 0, which must count as 1 and not wipe out the image.
  struct Case {
    int calUnits;
    float calFactor, times;
  };
  // Uncalibrated data take the main header's factor; calibrated and processed ones do not.
  const Case cases[] = {{0, 2.0f, 2.0f}, {1, 2.0f, 1.0f}, {2, 2.0f, 1.0f}, {0, 0.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calUnits);
    const std::string name = dir / "vol.v";
    ASSERT_TRUE(putBytes(name, build7(5, 4, 3, 3, c.calUnits, c.calFactor)));
    ASSERT_EQ(imgRead(name.c_str(), &img), 0) << img.statusMessage;
    ASSERT_EQ(img.dimX, 5);
    ASSERT_EQ(img.dimY, 4);
    ASSERT_EQ(img.dimZ, 3);
    ASSERT_EQ(img.dimT, 3);
    for (int z = 0; z < 3; ++z)
      for (int t = 0; t < 3; ++t)
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 5; ++x)
            ASSERT_EQ(img.m[z][y][x][t], 0.25f * c.times * static_cast<float>(stored(z, t, y, x)));
    EXPECT_EQ(img.fileFormat, IMG_FORMAT_ECAT7);
    EXPECT_EQ(img.unit, 3);
    EXPECT_FLOAT_EQ(img.isotopeHalflife, 6586.2f);
    EXPECT_STREQ(imgIsotopeName(&img), "F-18");
    EXPECT_FLOAT_EQ(img.frameStart[2], 60.0f);
    EXPECT_FLOAT_EQ(img.frameEnd[2], 90.0f);
    EXPECT_FLOAT_EQ(img.frameMid[2], 75.0f);
    EXPECT_FLOAT_EQ(img.decayCorrFactor[0], 1.0f);
    EXPECT_FLOAT_EQ(img.decayCorrFactor[2], 2.0f);
    EXPECT_EQ(img.decayCorrected, 1);
    EXPECT_FLOAT_EQ(img.sizeX, 2.0f);
    EXPECT_FLOAT_EQ(img.sizeY, 2.5f);
    EXPECT_FLOAT_EQ(img.sizeZ, 3.375f);
    EXPECT_FLOAT_EQ(img.axialFov, 155.2f);
    EXPECT_EQ(img.planeNumber[2], 3);
    EXPECT_EQ(img.scanStart, 1589720400);
    EXPECT_EQ(img.scanner, 962);
    EXPECT_STREQ(img.idCode, "ex7777");
    EXPECT_EQ(img.savedDataType, 6);
  }
  // One frame, from a file that ends right after its last pixel byte.
  const std::string name = dir / "vol.v";
  ASSERT_TRUE(putBytes(name, build7(5, 4, 3, 3, 1, 1.0f)));
  // Checks the fixture: a volume of 5 x 4 x 3 pixels of 2 bytes is 120 bytes, so the file ends 120
  // bytes into a block. The voxel compared below is the very last one stored.
  ASSERT_NE(std::filesystem::file_size(name) % 512, 0u);
  ASSERT_EQ(imgReadFrame(name.c_str(), 1, &img), 0) << img.statusMessage;
  EXPECT_EQ(img.m[2][3][4][0], 0.25f * static_cast<float>(stored(2, 0, 3, 4)));
}

TEST_F(ImgFile, Ecat7DamagedFilesFailAndSinogramsReadAsRaw) {
  using Mats = std::vector<ecat7fx::Mat>;
  struct Case {
    const char* what;
    std::function<void(Mats&)> edit;
    int code;
  };
  // The edits see the frames in file order: m[0] is frame 3, m[1] frame 2 and m[2] frame 1.
  const Case cases[] = {
      {"a volume of other dimensions", [](Mats& m) { m[1].sub.i16(8, 2); },
       IMGFILE_DIMENSIONS_DIFFER},
      {"two bed positions", [](Mats& m) { m[0].matnum = ecat7fx::matnum(3, 1, 1, 0, 1); },
       IMGFILE_GATES_BEDS},
      {"two volumes in every frame",
       [](Mats& m) {
         // The copy is needed because push_back on m may move its elements while the loop is still
         // running over them.
         const Mats more = m;
         for (ecat7fx::Mat x : more) {
           x.matnum += 1 << 16;  // plane 2
           m.push_back(x);
         }
       },
       IMGFILE_GATES_BEDS},
      {"an unknown data type", [](Mats& m) { m[2].sub.i16(0, 9); }, IMGFILE_DATA_TYPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = dir / "bad.v";
    ASSERT_TRUE(putBytes(name, build7(5, 4, 3, 3, 1, 1.0f, true, c.edit)));
    EXPECT_EQ(imgRead(name.c_str(), &img), c.code);
    EXPECT_STREQ(img.statusMessage, text(c.code));
    EXPECT_EQ(img.status, IMG_STATUS_INITIALIZED);
  }
  {
    SCOPED_TRACE("a volume with fewer blocks than its pixels");
    const std::string name = dir / "short.v";
    // A volume of 32 x 16 x 2 pixels of 2 bytes takes 2048 bytes. Frame 2 keeps only the first
    // 512, while its subheader still claims them all.
    ASSERT_TRUE(putBytes(
        name, build7(32, 16, 2, 2, 1, 1.0f, true, [](Mats& m) { m[0].data.resize(512); })));
    EXPECT_EQ(imgRead(name.c_str(), &img), IMGFILE_MATRIX_DATA);
  }
  {
    SCOPED_TRACE("file cut inside the last volume");
    std::vector<std::uint8_t> b = build7(5, 4, 3, 3, 1, 1.0f);
    // Three bytes take the last pixel and half of the one before it.
    b.resize(b.size() - 3);
    const std::string name = dir / "cut.v";
    ASSERT_TRUE(putBytes(name, b));
    EXPECT_EQ(imgRead(name.c_str(), &img), IMGFILE_MATRIX_DATA);
  }
  // A 3D sinogram, one matrix per frame with segments of 2 and 1 planes.
  ecat7fx::File file(ecat7fx::mainHeader(ECAT7_3DSCAN));
  std::vector<ecat7fx::Mat> mats;
  for (int t = 0; t < 2; ++t) {
    std::vector<double> px;
    // 4 bins, 3 rows and 3 planes, the segments of 2 and 1 planes lying one after the other, make
    // 36 values per frame. Each value is its own position plus 100 in the second frame.
    for (int i = 0; i < 4 * 3 * 3; ++i) px.push_back(i + 100 * t);
    ecat7fx::Blk sub = ecat7fx::scan3DSub(6, 4, 3, {2, 1}, 2.0f);
    sub.i32(220, 1000 * t).i32(224, 1000);
    mats.push_back(
        {ecat7fx::matnum(t + 1, 1, 1), sub, ecat7fx::padded(ecat7fx::pixelBytes(6, px))});
  }
  file.layout(mats);
  const std::string name = dir / "scan.v";
  ASSERT_TRUE(putBytes(name, file.bytes));
  ASSERT_EQ(imgRead(name.c_str(), &img), 0) << img.statusMessage;
  EXPECT_EQ(img.type, IMG_TYPE_RAW);
  ASSERT_EQ(img.dimX, 4);
  ASSERT_EQ(img.dimY, 3);
  ASSERT_EQ(img.dimZ, 3);
  ASSERT_EQ(img.dimT, 2);
  // Plane 2, row 2, column 3 is position 2 * 12 + 2 * 4 + 3 = 35. With 100 for the second frame
  // and the scale of 2 this gives 270. The voxel lies in the second segment, so it also shows that
  // the segments join into one run of planes.
  EXPECT_EQ(img.m[2][2][3][1], 2.0f * (35 + 100));
  EXPECT_EQ(img.m[1][0][1][0], 2.0f * 13);
  EXPECT_FLOAT_EQ(img.frameStart[1], 1.0f);
}

TEST_F(ImgFile, Ecat7RoundTripKeepsVoxelsWithinHalfAQuantumAndTheHeader) {
  IMG a, b;
  imgInit(&a);
  imgInit(&b);
  fillStudy(a, 4, 5, 7, 3);
  a.patientOrientation = 3;
  const std::string name = dir / "out.v";
  ASSERT_EQ(imgWrite(name.c_str(), &a), 0) << a.statusMessage;
  ASSERT_EQ(imgRead(name.c_str(), &b), 0) << b.statusMessage;
  EXPECT_EQ(b.fileFormat, IMG_FORMAT_ECAT7);
  // All planes of a frame share one scale, so the limit follows the largest value of the whole
  // volume, and weak planes may differ by more than in ECAT 6.3.
  expectWithinHalfQuantum(a, b, false);  // one volume per frame
  expectSameHeader(a, b, false);
  EXPECT_EQ(b.patientOrientation, 3);
  // The main header as written: magic number, calibration, unit name.
  const std::string bytes = nuk::test::get(name);
  ASSERT_GE(bytes.size(), 512u);
  EXPECT_EQ(bytes.substr(0, 9), "MATRIX72v");
  // The length is given so that the closing zero byte is compared as well; a string made from the
  // literal alone would stop before it.
  EXPECT_EQ(bytes.substr(466, 7), std::string("kBq/mL\0", 7));
  EXPECT_EQ(static_cast<unsigned char>(bytes[148]), 0);
  // The two bytes are the calibration units as a big-endian 16-bit number, here 1 for calibrated
  // data. The four bytes checked next are the float 1.0, also big-endian.
  EXPECT_EQ(static_cast<unsigned char>(bytes[149]), 1);
  EXPECT_EQ(bytes.substr(144, 4), std::string("\x3f\x80\x00\x00", 4));
  imgEmpty(&a);
  imgEmpty(&b);
}

TEST_F(ImgFile, Ecat63ThroughEcat7GivesTheEcat63Image) {
  const Study63 s;
  const std::string in = dir / "study.img", out = dir / "study.v";
  ASSERT_TRUE(putBytes(in, build63(s)));
  IMG b;
  imgInit(&b);
  ASSERT_EQ(imgRead(in.c_str(), &img), 0);
  ASSERT_EQ(imgWrite(out.c_str(), &img), 0) << img.statusMessage;
  ASSERT_EQ(imgRead(out.c_str(), &b), 0) << b.statusMessage;
  expectWithinHalfQuantum(img, b, false);
  expectSameHeader(img, b, false);
  // Written back to ".img" it is ECAT 6.3 again.
  ASSERT_EQ(imgWrite(in.c_str(), &b), 0);
  ASSERT_EQ(imgRead(in.c_str(), &b), 0);
  EXPECT_EQ(b.fileFormat, IMG_FORMAT_ECAT63);
  imgEmpty(&b);
}

// Frames numbered otherwise than 1..N take positions 1..N in frame-number order, in both
// formats; a main header whose frame count disagrees with the directory is told in
// imgfilemsg, never silently believed.
TEST_F(ImgFile, FramesTakePositionsInFrameNumberOrder) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::vector<int> numbers;      // frame numbers by position
    std::vector<int> storedFrame;  // the frame index of stored() at each position
    bool headerDisagrees;
  };
  std::vector<Case> cases;
  Study63 s;
  s.frames = 3;
  {
    std::vector<ecat63fx::Mat> mats;
    // Called for the list of matrices only; the bytes it returns are not used, since the test lays
    // out its own file.
    build63(s, &mats, false);
    const int renumber[] = {0, 2, 3, 5};  // frames 1, 2, 3 become 2, 3, 5
    // The frame number sits in the low 12 bits of the matrix number here; the bits above, with the
    // plane, stay as they are. Frame 3 looks up renumber[3] and becomes 5, and entry 0 of the
    // table is a filler.
    for (auto& m : mats) m.matnum = (m.matnum & ~0xfff) | renumber[m.matnum & 0xfff];
    ecat63fx::Blk mh = ecat63fx::mainHeader(2, 2);
    // The header's frame count at offset 378 is 3 and three frames follow, so the unusual numbers
    // alone must not raise a message.
    ecat63fx::File f(mh.i16(378, 3));
    f.layout(mats);
    cases.push_back({"ECAT 6.3 frames 2, 3, 5", f.bytes, {2, 3, 5}, {0, 1, 2}, false});
  }
  {
    std::vector<ecat63fx::Mat> mats;
    build63(s, &mats, false);
    ecat63fx::Blk mh = ecat63fx::mainHeader(2, 2);
    ecat63fx::File f(mh.i16(378, 3));
    std::vector<ecat63fx::Mat> kept;
    for (const auto& m : mats)
      if ((m.matnum & 0xfff) != 2) kept.push_back(m);  // frame 2 dropped
    f.layout(kept);
    cases.push_back({"ECAT 6.3 header claims 3 frames, 2 present", f.bytes, {1, 3}, {0, 2}, true});
  }
  // A single frame with the number 6 takes position 1, and the header's count of 1 agrees with it.
  cases.push_back(
      {"ECAT 7 frame 6 alone",
       build7(5, 4, 3, 1, 1, 1.0f, true,
              [](std::vector<ecat7fx::Mat>& m) { m[0].matnum = ecat7fx::matnum(6, 1, 1); }),
       {6},
       {0},
       false});
  // m[1] is frame 2. Its entry stays in the directory with the status -1, so the frame must not be
  // counted.
  cases.push_back(
      {"ECAT 7 header claims 3 frames, a frame deleted",
       build7(5, 4, 3, 3, 1, 1.0f, true, [](std::vector<ecat7fx::Mat>& m) { m[1].status = -1; }),
       {1, 3},
       {0, 2},
       true});
  // m.begin() is frame 3, the highest. The remaining numbers 1 and 2 have no gap, so only the
  // header's count tells that a frame is gone.
  cases.push_back(
      {"ECAT 7 header claims 3 frames, one missing",
       build7(5, 4, 3, 3, 1, 1.0f, true, [](std::vector<ecat7fx::Mat>& m) { m.erase(m.begin()); }),
       {1, 2},
       {0, 1},
       true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same .img name is used for both formats: reading goes by the content of the file, not by
    // its extension.
    const std::string name = dir / "frames.img";
    ASSERT_TRUE(putBytes(name, c.bytes));
    ASSERT_EQ(imgRead(name.c_str(), &img), 0) << img.statusMessage;
    EXPECT_EQ(img.status, IMG_STATUS_ALLOCATED);
    ASSERT_EQ(img.dimT, static_cast<int>(c.numbers.size()));
    // Read straight after imgRead, before the calls below can replace the message.
    EXPECT_EQ(imgfilemsg[0] != '\0', c.headerDisagrees) << imgfilemsg;
    const float scale = img.fileFormat == IMG_FORMAT_ECAT7 ? 0.25f : s.quant;
    for (int t = 0; t < img.dimT; ++t)
      EXPECT_EQ(img.m[1][2][3][t], scale * static_cast<float>(stored(1, c.storedFrame[t], 2, 3)));
    // The array has more room than any case needs. The return value gives the count, and the -1
    // fill would show a position that was not written.
    std::vector<int> numbers(8, -1);
    ASSERT_EQ(imgFrameNumbers(name.c_str(), numbers.data(), 8), img.dimT);
    numbers.resize(c.numbers.size());
    EXPECT_EQ(numbers, c.numbers);
    // imgReadFrame takes the position.
    const int last = img.dimT;
    // For the frames 2, 3 and 5 the position 3 means frame 5, and position 4 does not exist
    // although it is below the highest frame number.
    ASSERT_EQ(imgReadFrame(name.c_str(), last, &img), 0) << img.statusMessage;
    EXPECT_EQ(img.m[1][2][3][0], scale * static_cast<float>(stored(1, c.storedFrame.back(), 2, 3)));
    EXPECT_EQ(imgReadFrame(name.c_str(), last + 1, &img), IMGFILE_FRAME);
  }
  const std::string none = dir / "none.v";
  // A failure comes back as the negated code, so that it cannot be taken for a count of frames. No
  // array is needed to learn it.
  EXPECT_EQ(imgFrameNumbers(none.c_str(), nullptr, 0), -IMGFILE_CANNOT_OPEN);
}

// The real-file rules of a directory claiming more than the file holds, and of a file cut
// inside its last frame, in both formats: only the pixel bytes must be present; a frame cut
// short fails with code 12 and a detail naming it, while the complete frames still read.
TEST_F(ImgFile, OverrunEntriesReadAndCutFramesAreNamed) {
  Study63 s;
  std::vector<ecat63fx::Mat> mats;
  build63(s, &mats, false);
  ecat63fx::File f63(ecat63fx::mainHeader(2, 2));
  f63.layout(mats);
  std::vector<std::uint8_t> f7 = build7(5, 4, 3, 2, 1, 1.0f, true, nullptr);
  {
    SCOPED_TRACE("ECAT 6.3 last entry claims 4 more blocks than the file holds");
    ecat63fx::File f = f63;
    const std::size_t last = f.placed.size() - 1;
    // Only the end block in the directory is raised. It is the last matrix of the file, so the
    // larger range overlaps no other.
    f.setEntry(2, static_cast<int>(last), f.placed[last].matnum, f.placed[last].startblk,
               f.placed[last].endblk + 4);
    // Only the pixel bytes: the last data block ends right after them.
    f.bytes.resize(f.bytes.size() - 512 + 2 * 12);
    const std::string name = dir / "overrun.img";
    ASSERT_TRUE(putBytes(name, f.bytes));
    ASSERT_EQ(imgRead(name.c_str(), &img), 0) << img.statusMessage;
    expectPattern63(img, s);
  }
  {
    SCOPED_TRACE("ECAT 7 entry claims 6 more blocks than the file holds");
    // build7 lays the frames out last first: slot 1 of block 2 is frame 1's, the last matrix
    // of the file, which ends right after its pixels. Its end block, word 6 + 4 * 1, is
    // big-endian.
    const std::string name = dir / "overrun.v";
    std::vector<std::uint8_t> edited = f7;
    // Slot 1 has its end block in word 10 of the directory, so the offset is 512 + 40 = 552. The
    // number is put together byte by byte, raised by 6 and stored again in the same order,
    // whatever the host's byte order.
    const std::size_t off = 512 + 4 * (6 + 4 * 1);
    const std::uint32_t end = (std::uint32_t{edited[off]} << 24) | (edited[off + 1] << 16) |
                              (edited[off + 2] << 8) | edited[off + 3];
    const std::uint32_t more = end + 6;
    for (int k = 0; k < 4; ++k) edited[off + k] = static_cast<std::uint8_t>(more >> (24 - 8 * k));
    ASSERT_TRUE(putBytes(name, edited));
    ASSERT_EQ(imgRead(name.c_str(), &img), 0) << img.statusMessage;
    EXPECT_EQ(img.m[2][3][4][1], 0.25f * static_cast<float>(stored(2, 1, 3, 4)));
  }
  struct Cut {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int frames;
    const char* named;  // in imgfilemsg
  };
  std::vector<std::uint8_t> cut63 = f63.bytes;
  // Leaves 10 of the 24 pixel bytes in the last block, so 5 of the 12 pixels are there.
  cut63.resize(cut63.size() - 512 + 10);  // inside the last matrix laid out: frame 1, plane 5
  std::vector<std::uint8_t> cut7 = f7;
  // Of the 120 bytes of the volume 113 remain. A plane takes 40 bytes, so planes 1 and 2 are
  // complete and the cut lies in plane 3, the one the message must name.
  cut7.resize(cut7.size() - 7);  // inside the last pixels of frame 1 (laid out last)
  const Cut cuts[] = {
      {"ECAT 6.3 cut in the last matrix", cut63, 2, "frame 1 (plane 5)"},
      {"ECAT 7 cut in the last volume", cut7, 2, "frame 1 (plane 3)"},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.what);
    const std::string name = dir / "cut.img";
    ASSERT_TRUE(putBytes(name, c.bytes));
    EXPECT_EQ(imgRead(name.c_str(), &img), IMGFILE_MATRIX_DATA);
    EXPECT_STREQ(img.statusMessage, "cannot read matrix");
    // The short text is the same for any damaged matrix. Which frame and plane were cut stands
    // only in imgfilemsg, which has to be read before the next call.
    EXPECT_NE(std::strstr(imgfilemsg, c.named), nullptr) << imgfilemsg;
    EXPECT_NE(std::strstr(imgfilemsg, "expected"), nullptr) << imgfilemsg;
    int complete = 0;
    // Position by position, the damage must cost just the frame that has it: with two frames, one
    // still reads.
    for (int t = 1; t <= c.frames; ++t)
      if (imgReadFrame(name.c_str(), t, &img) == 0) ++complete;
    EXPECT_EQ(complete, c.frames - 1);
  }
}

// The independent reader: nibabel reads what imgWrite wrote with the voxels imgRead gives.
TEST_F(ImgFile, NibabelReadsTheEcat7StudyWithTheSameVoxels) {
  // A missing nibabel skips the test on a developer's machine but fails it where CI is set, so the
  // comparison cannot drop out there unnoticed.
  const char* ci = std::getenv("CI");
  const bool required = ci != nullptr && ci[0] != '\0';
  std::string python;
  for (const char* p : {"/usr/bin/python3", "python3"}) {
    const std::string probe = std::string(p) + " -c 'import nibabel' >/dev/null 2>&1";
    // The first interpreter that can import nibabel is taken. Having python3 alone is not enough,
    // since one of the two may lack the module.
    if (std::system(probe.c_str()) == 0) {
      python = p;
      break;
    }
  }
  if (python.empty()) {
    if (required) FAIL() << "python3 with nibabel is required when CI is set";
    GTEST_SKIP() << "python3-nibabel not installed";
  }
  IMG a, b;
  imgInit(&a);
  imgInit(&b);
  fillStudy(a, 6, 9, 8, 4);
  const std::string name = dir / "peer.v", dump = dir / "peer.bin";
  ASSERT_EQ(imgWrite(name.c_str(), &a), 0);
  ASSERT_EQ(imgRead(name.c_str(), &b), 0);
  std::FILE* f = std::fopen(dump.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const std::size_t n = static_cast<std::size_t>(b.dimZ) * b.dimY * b.dimX * b.dimT;
  std::vector<unsigned char> le;  // little-endian whatever the host
  for (std::size_t i = 0; i < n; ++i) {
    // The float's bits are moved into an integer and written lowest byte first, so the script can
    // read the dump in one fixed byte order.
    const auto u = std::bit_cast<std::uint32_t>(b.pixel[i]);
    for (int k = 0; k < 4; ++k) le.push_back(static_cast<unsigned char>(u >> (8 * k)));
  }
  ASSERT_EQ(std::fwrite(le.data(), 1, le.size(), f), le.size());
  // Buffered bytes may reach the disk only on closing, so a failed close would mean a short dump
  // and a misleading difference later.
  ASSERT_EQ(std::fclose(f), 0);
  // The script is looked for beside this source file, so the source tree must still be at the path
  // it was compiled from.
  std::string script = __FILE__;
  script = script.substr(0, script.find_last_of('/') + 1) + "imgfile_nibabel.py";
  // The dimensions are passed as Z, Y, X, T, slowest first, which is the order of the floats in
  // the dump. Paths are in single quotes for the shell, so a path must not contain one.
  const std::string cmd = python + " '" + script + "' '" + name + "' '" + dump + "' " +
                          std::to_string(b.dimZ) + " " + std::to_string(b.dimY) + " " +
                          std::to_string(b.dimX) + " " + std::to_string(b.dimT);
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  imgEmpty(&a);
  imgEmpty(&b);
}

}  // namespace

namespace {

// The streaming reader: imgRead's header and voxels, a few planes at a time, and its refusals.
TEST(ImgStream, GivesWhatImgReadGives) {
  TempDir d;
  const Study63 s;
  const std::string f = d / "s.img";
  ASSERT_TRUE(putBytes(f, build63(s)));
  IMG rec;
  imgInit(&rec);
  ASSERT_EQ(imgRead(f.c_str(), &rec), 0);
  IMGSTREAM* st = nullptr;
  ASSERT_EQ(imgStreamOpen(f.c_str(), 0, &st), 0);
  // h refers to the stream's own header, so it must not be used after imgStreamClose.
  const IMG& h = *imgStreamHeader(st);
  // The stream fills in dimensions, times and names but holds no voxels: the status stays
  // INITIALIZED and both pixel pointers are null. Code that takes an IMG with data cannot be given
  // this header.
  EXPECT_EQ(h.status, IMG_STATUS_INITIALIZED);
  EXPECT_EQ(h.pixel, nullptr);
  EXPECT_EQ(h.m, nullptr);
  EXPECT_EQ(std::tie(h.dimX, h.dimY, h.dimZ, h.dimT),
            std::tie(rec.dimX, rec.dimY, rec.dimZ, rec.dimT));
  EXPECT_EQ(std::tie(h.scanStart, h.unit, h.savedDataType, h.fileFormat, h.type, h.decayCorrected),
            std::tie(rec.scanStart, rec.unit, rec.savedDataType, rec.fileFormat, rec.type,
                     rec.decayCorrected));
  EXPECT_EQ(std::tie(h.sizeX, h.sizeY, h.sizeZ, h.isotopeHalflife),
            std::tie(rec.sizeX, rec.sizeY, rec.sizeZ, rec.isotopeHalflife));
  EXPECT_STREQ(h.idCode, rec.idCode);
  EXPECT_STREQ(h.radiopharmaceutical, rec.radiopharmaceutical);
  for (int z = 0; z < h.dimZ; ++z) EXPECT_EQ(h.planeNumber[z], rec.planeNumber[z]);
  for (int t = 0; t < h.dimT; ++t)
    EXPECT_EQ(
        std::tie(h.frameStart[t], h.frameEnd[t], h.frameMid[t], h.decayCorrFactor[t]),
        std::tie(rec.frameStart[t], rec.frameEnd[t], rec.frameMid[t], rec.decayCorrFactor[t]));
  // Every plane range of every frame.
  const std::size_t pp = std::size_t(h.dimX) * h.dimY;
  // Large enough for the widest range, all planes of one frame.
  std::vector<float> buf(pp * h.dimZ);
  // The end plane z1 is exclusive. Three planes give the six ranges 0-1, 0-2, 0-3, 1-2, 1-3 and
  // 2-3 for each frame, so starts and ends in the middle of the frame are covered too.
  for (int t = 0; t < h.dimT; ++t)
    for (int z0 = 0; z0 < h.dimZ; ++z0)
      for (int z1 = z0 + 1; z1 <= h.dimZ; ++z1) {
        ASSERT_EQ(imgStreamReadPlanes(st, t, z0, z1, buf.data()), 0);
        for (int z = z0; z < z1; ++z)
          for (int y = 0; y < h.dimY; ++y)
            for (int x = 0; x < h.dimX; ++x)
              ASSERT_EQ(buf[std::size_t(z - z0) * pp + std::size_t(y) * h.dimX + std::size_t(x)],
                        rec.m[z][y][x][t]);
      }
  // One matrix a plane and frame, 16-bit, the quantization scale.
  ASSERT_EQ(imgStreamMatrixCount(st), s.planes * s.frames);
  IMGMATRIXINFO m{};
  // Matrices count from 0 by frame and then by plane, in spite of the scrambled directory: 4 = 1 *
  // 3 + 1 is the second frame, second plane.
  ASSERT_EQ(imgStreamMatrix(st, 4, &m), 0);
  EXPECT_EQ(m.frame, 1);
  EXPECT_EQ(m.firstPlane, 1);
  EXPECT_EQ(m.planes, 1);
  EXPECT_EQ(m.storedKind, IMG_STORED_INT16);
  EXPECT_EQ(m.scale, s.quant);
  // The count itself is the first index past the end.
  EXPECT_EQ(imgStreamMatrix(st, s.planes * s.frames, &m), IMGFILE_FAULT);
  // In order: a frame below 0, a frame past the last, an empty range, an end past the three planes
  // and a negative start. Each is a wrong call, not a damaged file.
  for (const auto& r : {std::array{-1, 0, 1}, std::array{2, 0, 1}, std::array{0, 1, 1},
                        std::array{0, 0, 4}, std::array{0, -1, 1}})
    EXPECT_EQ(imgStreamReadPlanes(st, r[0], r[1], r[2], buf.data()), IMGFILE_FAULT);
  imgStreamClose(st);
  imgEmpty(&rec);

  // One frame by position.
  ASSERT_EQ(imgStreamOpen(f.c_str(), 2, &st), 0);
  EXPECT_EQ(imgStreamHeader(st)->dimT, 1);
  EXPECT_EQ(imgStreamHeader(st)->frameStart[0], 60.0f);
  imgStreamClose(st);
}

TEST(ImgStream, RefusesAsImgReadDoes) {
  TempDir d;
  const std::string f = d / "s.img";
  std::vector<std::uint8_t> bytes = build63(Study63{}, nullptr, false);
  ASSERT_TRUE(putBytes(f, bytes));
  IMGSTREAM* st = reinterpret_cast<IMGSTREAM*>(&bytes);  // must become null on failure
  EXPECT_EQ(imgStreamOpen(f.c_str(), 3, &st), IMGFILE_FRAME);
  EXPECT_EQ(st, nullptr);
  // st is null from here on; a missing file, a null name and a negative frame each give their own
  // code before any stream exists.
  EXPECT_EQ(imgStreamOpen((d / "none").c_str(), 0, &st), IMGFILE_CANNOT_OPEN);
  EXPECT_EQ(imgStreamOpen(nullptr, 0, &st), IMGFILE_FAULT);
  EXPECT_EQ(imgStreamOpen(f.c_str(), -1, &st), IMGFILE_FAULT);
  EXPECT_EQ(imgStreamOpen(f.c_str(), 0, nullptr), IMGFILE_FAULT);
  // Cut short in the matrix stored last (frame 1, plane 5: the directory is scrambled): the
  // stream of every frame is refused with imgRead's detail, frame 2 alone still streams.
  bytes.resize(bytes.size() - 512 + 10);
  ASSERT_TRUE(putBytes(f, bytes));
  IMG rec;
  imgInit(&rec);
  const int rc = imgRead(f.c_str(), &rec);
  // Copied because the next call writes imgfilemsg again, and the two messages are to be compared.
  const std::string detail = imgfilemsg;
  ASSERT_EQ(rc, IMGFILE_MATRIX_DATA);
  EXPECT_NE(detail, "");
  // The damage is found on opening and not only when the plane is asked for, so a caller that got
  // a stream does not meet this fault halfway through its work.
  EXPECT_EQ(imgStreamOpen(f.c_str(), 0, &st), rc);
  EXPECT_EQ(std::string(imgfilemsg), detail);
  EXPECT_STREQ(imgStatusText(rc), text(rc));
  EXPECT_EQ(imgStreamOpen(f.c_str(), 1, &st), rc);
  EXPECT_EQ(imgStreamOpen(f.c_str(), 2, &st), 0);
  imgStreamClose(st);
  // Closing null does nothing, and a null stream has no header. A code outside the table gets the
  // text of code 1.
  imgStreamClose(nullptr);
  EXPECT_EQ(imgStreamHeader(nullptr), nullptr);
  EXPECT_STREQ(imgStatusText(99), text(1));
}

}  // namespace

namespace {

// The ECAT 7 file that the per-matrix writer makes of img, with the main header and each
// frame's subheader taken from written (its scale fields the writer's own): frame by frame,
// entry, subheader and pixels as ecat7WriteImageMatrix / ecat7WriteScanMatrix store them.
std::string perMatrixFile(const std::string& written, const IMG& img, const std::string& ref) {
  // Returns the bytes of the rebuilt file, or an empty string after any failure, which the caller
  // must check first. The result depends on the headers that written holds, so it proves the
  // layout and the pixels but not the header values themselves.
  std::FILE* in = std::fopen(written.c_str(), "rb");
  if (in == nullptr) return {};
  Ecat7Mainheader mh{};
  Ecat7Matlist list;
  ecat7InitMatlist(&list);
  std::FILE* out = nullptr;
  // The conditions run in order and stop at the first failure, so the output file is created only
  // from a readable header and a directory with one matrix per frame.
  bool ok = ecat7ReadMainheader(in, &mh) == 0 && ecat7ReadMatlist(in, &list) == 0 &&
            list.matrix_nr == img.dimT && (out = ecat7Create(ref.c_str(), &mh)) != nullptr;
  const std::size_t voxels = static_cast<std::size_t>(img.dimZ) * img.dimY * img.dimX;
  std::vector<float> frame(voxels);
  for (int t = 0; ok && t < img.dimT; ++t) {
    // The record keeps the frames of a voxel side by side. Voxel i of frame t is at i * dimT + t,
    // and the writer wants the frame as one run of voxels.
    for (std::size_t i = 0; i < voxels; ++i)
      frame[i] = img.pixel[i * static_cast<std::size_t>(img.dimT) + static_cast<std::size_t>(t)];
    const int matnum = ecat7_mat_numcod(t + 1, 1, 1, 0, 0);
    const int blk = list.entries[t].startblk;
    // Entry t must be frame t + 1. Otherwise the subheader of another frame would be used, and the
    // comparison would mean nothing.
    ok = list.entries[t].matnum == matnum;
    if (ok && img.type == IMG_TYPE_RAW) {
      Ecat7Scanheader h{};
      ok = ecat7ReadScanheader(in, blk, &h) == 0;
      // Clears the scale that imgWrite stored, together with the extremes below, so that the old
      // numbers cannot serve as an answer already in the header.
      h.scale_factor = 0.0f;
      h.scan_min = h.scan_max = 0;
      ok = ok && ecat7WriteScanMatrix(out, matnum, &h, frame.data()) == 0;
    } else if (ok) {
      Ecat7Imageheader h{};
      ok = ecat7ReadImageheader(in, blk, &h) == 0;
      h.scale_factor = 0.0f;
      h.image_min = h.image_max = 0;
      ok = ok && ecat7WriteImageMatrix(out, matnum, &h, frame.data()) == 0;
    }
  }
  ecat7EmptyMatlist(&list);
  std::fclose(in);
  // Closing flushes the last bytes, so a failure here makes the file useless as a reference.
  if (out != nullptr && std::fclose(out) != 0) ok = false;
  return ok ? nuk::test::get(ref) : std::string();
}

}  // namespace

// imgWrite of ECAT 7 plans every frame in one sweep and quantises slabs of all frames
// straight into the stored bytes: the file is byte for byte the per-matrix writer's, for
// scaled, whole (stored unscaled), zero, tiny and near-float-limit frames, odd sizes, one
// frame, several slabs, more entries than one directory block holds, and 511 frames.
TEST_F(ImgFile, Ecat7WriteGivesThePerMatrixWritersBytes) {
  struct Case {
    const char* what;
    int planes, rows, cols, frames;
    bool raw;
  };
  // The three cases named for two slabs hold 2,103,552, 2,161,400 and 2,158,975 voxels over all
  // frames, each a little more than 2^21 = 2,097,152. Smaller dimensions could fit into one slab
  // and lose the passage from one to the next.
  const Case cases[] = {
      {"odd sizes, frames of every kind", 3, 9, 11, 7, false},
      {"one frame, two slabs", 33, 256, 249, 1, false},
      {"40 frames, two slabs", 5, 101, 107, 40, false},
      {"a sinogram", 2, 3, 5, 5, true},
      {"511 frames, two slabs", 1, 65, 65, 511, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IMG a;
    imgInit(&a);
    fillStudy(a, c.planes, c.rows, c.cols, c.frames);
    if (c.raw) a.type = IMG_TYPE_RAW;
    const std::size_t voxels = static_cast<std::size_t>(c.planes) * c.rows * c.cols;
    // Fills frame t with value(i) for voxel i and does nothing when the study has fewer frames, so
    // one list of fills serves all cases. Frame 0 keeps the values from fillStudy, and the
    // one-frame study is left unchanged.
    const auto put = [&](int t, auto value) {
      if (t >= c.frames) return;
      for (std::size_t i = 0; i < voxels; ++i)
        a.pixel[i * static_cast<std::size_t>(c.frames) + static_cast<std::size_t>(t)] =
            value(static_cast<int>(i));
    };
    put(1, [](int i) { return static_cast<float>(i % 2001 - 1000); });  // whole: unscaled
    put(2, [](int) { return 0.0f; });
    put(3, [](int i) { return (i % 3 - 1) * 3.4e38f; });               // near the float limit
    // The largest value is 6e-40, and 32766 / 6e-40 is about 5.5e43, far above the largest float
    // of 3.4e38, so the usual scale cannot be formed.
    put(4, [](int i) { return static_cast<float>(i % 7) * 1e-40f; });  // too small for 32766/amax
    // Whole numbers alone do not allow unscaled storage: -45000 lies outside the 16-bit range, so
    // this frame needs a scale, unlike frame 1.
    put(5, [](int i) { return static_cast<float>(i % 90001 - 45000); });  // whole, past 16 bits
    put(6, [](int i) { return i == 0 ? -0.0f : static_cast<float>(i % 5) * 0.25f; });
    const std::string name = dir / "onepass.v", ref = dir / "permatrix.v";
    ASSERT_EQ(imgWrite(name.c_str(), &a), 0) << a.statusMessage;
    // The one-pass file has to exist first, because the reference takes its headers from it.
    const std::string expected = perMatrixFile(name, a, ref);
    ASSERT_FALSE(expected.empty());
    // Compared as a bool, so a difference does not print both files in full.
    EXPECT_TRUE(nuk::test::get(name) == expected);
    // Left in place, the file would be moved to a backup name by the next case's write.
    std::remove(name.c_str());
    std::remove(ref.c_str());
    imgEmpty(&a);
  }
  // A value that cannot be stored, in any frame, refuses the study and writes nothing.
  for (float bad : {NAN, INFINITY, -INFINITY}) {
    IMG a;
    imgInit(&a);
    fillStudy(a, 2, 3, 5, 6);
    // The last voxel of the last plane and frame, so the whole study has to be looked at before
    // the refusal. That no file exists afterwards shows that nothing was put under the name before
    // that.
    a.m[1][2][4][5] = bad;
    const std::string name = dir / "bad.v";
    EXPECT_EQ(imgWrite(name.c_str(), &a), IMGFILE_NOT_STORABLE);
    EXPECT_EQ(nuk::test::fileKind(name), 0);
    imgEmpty(&a);
  }
}
