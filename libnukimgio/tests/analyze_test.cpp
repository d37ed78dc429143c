// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/analyze.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "libnukimgio/imgfile.h"
#include "libnukimgio/imggeom.h"
#include "libnukimgio/sifio.h"
#include "nuk/fsfixture.hpp"
#include "nuk/peer.hpp"
#include "nuk/testutil.hpp"

namespace {

using nuk::test::TempDir;

// Ties a record's buffers to a scope. A failed ASSERT returns from the test body at once, and the
// destructor still empties the record on that way out.
struct Image {
  IMG img;
  Image() { imgInit(&img); }
  ~Image() { imgEmpty(&img); }
};

bool writeBytes(const std::string& name, const std::vector<std::uint8_t>& b) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) return false;
  // With an empty vector data() may be null, so fwrite is skipped and the result is an empty file
  // counted as a success.
  const bool ok = b.empty() || std::fwrite(b.data(), 1, b.size(), f) == b.size();
  // fclose stands first in the condition so that the file is closed even after a short write. Its
  // result counts too, because buffered bytes may reach the disk only here.
  return std::fclose(f) == 0 && ok;
}

// The bytes of v in the given order, formed by shifts.
template <class T>
void put(std::vector<std::uint8_t>& out, T v, std::endian order) {
  using U = std::conditional_t<
      sizeof(T) == 1, std::uint8_t,
      std::conditional_t<sizeof(T) == 2, std::uint16_t,
                         std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
  // The unsigned type of the same width takes over the bit pattern, so floats and negative
  // integers can be shifted like plain numbers and the host's own byte order plays no part.
  const U u = std::bit_cast<U>(v);
  for (std::size_t i = 0; i < sizeof u; ++i) {
    // For a four-byte value the shifts run 0, 8, 16, 24 in little-endian order and 24, 16, 8, 0 in
    // big-endian order. The 16-bit value 348 (0x015C) thus gives 5C 01 or 01 5C.
    const std::size_t shift = order == std::endian::little ? 8 * i : 8 * (sizeof u - 1 - i);
    out.push_back(static_cast<std::uint8_t>(u >> shift));
  }
}

// A header built by hand at the offsets of the Analyze 7.5 layout.
struct HeaderSpec {
  std::endian order = std::endian::little;
  short datatype = ANALYZE_DT_SIGNED_SHORT, bitpix = 16;
  // The first entry is the number of dimensions, then come columns, rows, planes and frames. The
  // defaults make 4 * 3 * 2 * 2 = 48 voxels, or 96 bytes at 16 bits. header() reads eight entries,
  // so the vector must keep that length.
  std::vector<short> dim = {4, 4, 3, 2, 2, 1, 1, 1};
  // Column, row and plane size. They land in the file's pixdim[1] to pixdim[3], so index 0 here is
  // index 1 there.
  float pixdim[3] = {2.0f, 2.5f, 3.0f};
  float voxOffset = 0.0f, funused1 = 0.0f;
  int sizeofHdr = 348;
  const char* calUnits = "kBq/mL";
};

std::vector<std::uint8_t> header(const HeaderSpec& s) {
  // The buffer starts zeroed and longer than a header, and is cut to 348 bytes at the end. The
  // zeros also end the strings, which are copied in without a terminator.
  std::vector<std::uint8_t> raw(512);
  // The type of v sets how many bytes are written, which is why the calls cast. A plain int at
  // offset 70 would fill four bytes and run into the field at 72.
  auto at = [&](std::size_t off, auto v) {
    std::vector<std::uint8_t> b;
    put(b, v, s.order);
    std::copy(b.begin(), b.end(), raw.begin() + long(off));
  };
  at(0, std::int32_t(s.sizeofHdr));
  at(32, std::int32_t(16384));
  raw[38] = 'r';
  for (std::size_t d = 0; d < 8; ++d) at(40 + 2 * d, std::int16_t(s.dim[d]));
  std::memcpy(&raw[60], s.calUnits, std::strlen(s.calUnits));
  at(70, std::int16_t(s.datatype));
  at(72, std::int16_t(s.bitpix));
  for (std::size_t d = 0; d < 3; ++d) at(80 + 4 * d, s.pixdim[d]);
  at(108, s.voxOffset);
  at(112, s.funused1);
  std::memcpy(&raw[14], "TEST01", 6);  // db_name
  raw.resize(348);
  return raw;
}

// Voxel (i, j, k, t) of the hand-built files: whole numbers that even 8 bits hold.
double fileValue(int i, int j, int k, int t, bool real) {
  // The factors are the strides of a 4 x 3 x 2 volume, so with the default dimensions each voxel
  // gets its own number from 1 to 48. The last one, (3, 2, 1, 1), is 3 + 8 + 12 + 24 + 1 = 48.
  const double v = i + 4 * j + 12 * k + 24 * t + 1;
  // Halves and quarters have exact binary forms: 48 becomes 24.25 in float and double alike, so no
  // rounding enters the comparison.
  return real ? v * 0.5 + 0.25 : v;
}

// Joins a data type code and its bit width with the way a value is encoded in it. real asks
// fileValue for fractions and must stay false for the integer types, whose casts would drop them.
struct TypeCase {
  short datatype, bitpix;
  bool real;
  std::function<void(std::vector<std::uint8_t>&, double, std::endian)> store;
};

// The integer stores stretch their type: 16 bits gets negative values, and 32 bits gets values up
// to 48 * 100000 = 4800000, too large for 16 bits yet still exact in a float. stored() has to
// repeat these changes. Other tests take entry 1 as the signed short case, so its place in the
// array matters.
const TypeCase kTypeCases[] = {
    {ANALYZE_DT_UNSIGNED_CHAR, 8, false,
     [](auto& b, double v, std::endian o) { put(b, std::uint8_t(v), o); }},
    {ANALYZE_DT_SIGNED_SHORT, 16, false,
     [](auto& b, double v, std::endian o) { put(b, std::int16_t(-v), o); }},
    {ANALYZE_DT_SIGNED_INT, 32, false,
     [](auto& b, double v, std::endian o) { put(b, std::int32_t(v * 100000), o); }},
    {ANALYZE_DT_FLOAT, 32, true, [](auto& b, double v, std::endian o) { put(b, float(v), o); }},
    {ANALYZE_DT_DOUBLE, 64, true, [](auto& b, double v, std::endian o) { put(b, v, o); }},
};

// What the store of each case makes of a file value.
double stored(const TypeCase& c, double v) {
  if (c.datatype == ANALYZE_DT_SIGNED_SHORT) return -v;
  if (c.datatype == ANALYZE_DT_SIGNED_INT) return v * 100000;
  return v;
}

std::vector<std::uint8_t> dataOf(const TypeCase& c, const HeaderSpec& s) {
  // The filler makes an ignored voxOffset visible, since the reader would then take 0xEE bytes for
  // voxels. The offset is converted to a size, so it must be neither negative nor huge here.
  std::vector<std::uint8_t> b(std::size_t(s.voxOffset), 0xEE);
  // Columns vary fastest, then rows, planes and frames, which is the order of voxels in the data
  // file.
  for (int t = 0; t < s.dim[4]; ++t)
    for (int k = 0; k < s.dim[3]; ++k)
      for (int j = 0; j < s.dim[2]; ++j)
        for (int i = 0; i < s.dim[1]; ++i) c.store(b, fileValue(i, j, k, t, c.real), s.order);
  return b;
}

// Record voxel m[z][y][x] is file voxel (nx-1-x, ny-1-y, nz-1-z): the file's first column at
// the patient's right (x = -pixdim[1] * (i - centre)), the record's at the left; rows and
// planes run the other way too.
void expectFileVoxels(const IMG& img, const TypeCase& c, float slope = 1.0f) {
  // The loops run over the record's own dimensions, so they don't show by themselves that those
  // dimensions are right. A failed ASSERT leaves this helper only, and the calling test goes on.
  const int nx = img.dimX, ny = img.dimY, nz = img.dimZ;
  for (int t = 0; t < img.dimT; ++t)
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
          // In the 4 x 3 x 2 volume, record voxel (0, 0, 0) of frame 0 is file voxel (3, 2, 1),
          // whose value is 3 + 8 + 12 + 1 = 24. The signed short case stores it as -24.
          const double want = stored(c, fileValue(nx - 1 - x, ny - 1 - y, nz - 1 - z, t, c.real));
          ASSERT_FLOAT_EQ(img.m[z][y][x][t], float(want) * slope)
              << "type " << c.datatype << " voxel " << x << "," << y << "," << z << "," << t;
        }
}

TEST(Analyze, ReadsEveryTypeInBothByteOrders) {
  TempDir dir;
  for (const TypeCase& c : kTypeCases)
    for (std::endian order : {std::endian::little, std::endian::big}) {
      // Every combination reuses the same two file names, so the trace is what tells which type
      // and byte order a failure belongs to.
      SCOPED_TRACE(testing::Message()
                   << "datatype " << c.datatype << " big-endian " << (order == std::endian::big));
      HeaderSpec s;
      s.order = order;
      s.datatype = c.datatype;
      s.bitpix = c.bitpix;
      s.voxOffset = c.datatype == ANALYZE_DT_FLOAT ? 16.0f : 0.0f;  // bytes before the voxels
      const std::string base = dir / "pair";
      ASSERT_TRUE(writeBytes(base + ".hdr", header(s)));
      ASSERT_TRUE(writeBytes(base + ".img", dataOf(c, s)));
      Image a;
      ASSERT_EQ(imgReadAnalyze((base + ".hdr").c_str(), &a.img), IMGFILE_OK) << a.img.statusMessage;
      EXPECT_EQ(a.img.dimX, 4);
      EXPECT_EQ(a.img.dimY, 3);
      EXPECT_EQ(a.img.dimZ, 2);
      EXPECT_EQ(a.img.dimT, 2);
      EXPECT_FLOAT_EQ(a.img.sizeX, 2.0f);
      EXPECT_FLOAT_EQ(a.img.sizeY, 2.5f);
      EXPECT_FLOAT_EQ(a.img.sizeZ, 3.0f);
      // This is the unit code expected for the header's "kBq/mL" text.
      EXPECT_EQ(a.img.unit, 3);
      EXPECT_STREQ(a.img.idCode, "TEST01");
      EXPECT_EQ(a.img.savedDataType, c.datatype);
      EXPECT_EQ(a.img.fileFormat, IMG_FORMAT_ANALYZE);
      EXPECT_EQ(a.img.frameEnd[1], 0.0f);  // no SIF: times unknown
      expectFileVoxels(a.img, c);
      // Starts at a value that is neither answer, so a call that leaves it unset fails the check
      // below.
      int little = -1;
      AnaHeader h;
      ASSERT_EQ(anaReadHeader((base + ".hdr").c_str(), &h, &little), 0);
      EXPECT_EQ(little, order == std::endian::little ? 1 : 0);
      EXPECT_EQ(h.datatype, c.datatype);
    }
}

TEST(Analyze, SpmScaleFactorIsApplied) {
  TempDir dir;
  HeaderSpec s;
  s.funused1 = 0.25f;
  const std::string base = dir / "spm";
  ASSERT_TRUE(writeBytes(base + ".hdr", header(s)));
  // Entry 1 matches the signed short type and 16 bits that HeaderSpec has by default, so header
  // and data agree.
  ASSERT_TRUE(writeBytes(base + ".img", dataOf(kTypeCases[1], s)));
  Image a;
  ASSERT_EQ(imgReadAnalyze(base.c_str(), &a.img), IMGFILE_OK);
  // The factor multiplies the stored number: the -24 at record voxel (0, 0, 0) has to come back as
  // -6.
  expectFileVoxels(a.img, kTypeCases[1], 0.25f);
}

// A record of distinct values at every voxel and frame.
void fillRecord(IMG& img, int nx, int ny, int nz, int nt, float step) {
  // imgAllocate takes planes, rows, columns, frames, the reverse of this helper's spatial
  // parameters. Swapping them would go unnoticed only for equal lengths.
  ASSERT_EQ(imgAllocate(&img, nz, ny, nx, nt), 0);
  img.type = IMG_TYPE_IMAGE;
  img.unit = 3;
  img.sizeX = 2.0f;
  img.sizeY = 2.5f;
  img.sizeZ = 3.25f;
  std::snprintf(img.idCode, sizeof img.idCode, "STUDY7");
  std::snprintf(img.freeText, sizeof img.freeText, "Example tracer study");
  // One decimal digit per axis keeps the values distinct as long as no spatial axis is longer than
  // 10. With step 1 they are whole numbers, and a 5 x 4 x 3 x 2 record runs from -700 to 4 + 30 +
  // 200 + 1000 - 700 = 534, well within 16 bits. A fractional step brings in fractions.
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        for (int t = 0; t < nt; ++t)
          img.m[z][y][x][t] = float(x + 10 * y + 100 * z + 1000 * t) * step - 700.0f;
}

TEST(Analyze, WritesInt16WhenExactElseFloat32AndReadsBack) {
  TempDir dir;
  // The extra value decides the type where the step alone would not: -32768 is the lowest 16-bit
  // number and still fits, 40000 is past 32767, and NaN has no integer form.
  struct Case {
    float step, extra;  // extra goes into voxel 0 of frame 0
    short datatype;
  } cases[] = {
      {1.0f, 0.0f, ANALYZE_DT_SIGNED_SHORT},      {0.5f, 0.0f, ANALYZE_DT_FLOAT},  // fractions
      {1.0f, 40000.0f, ANALYZE_DT_FLOAT},  // whole but beyond 16 bits
      {1.0f, -32768.0f, ANALYZE_DT_SIGNED_SHORT}, {1.0f, NAN, ANALYZE_DT_FLOAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << " extra " << c.extra);
    Image a, b;
    fillRecord(a.img, 5, 4, 3, 2, c.step);
    a.img.m[0][0][0][0] = c.extra;
    const std::string base = dir / "out";
    ASSERT_EQ(imgWriteAnalyze((base + ".hdr").c_str(), &a.img), IMGFILE_OK) << a.img.statusMessage;
    AnaHeader h;
    int little = -1;
    ASSERT_EQ(anaReadHeader((base + ".hdr").c_str(), &h, &little), 0);
    // The writer uses the host's byte order, so the expected flag depends on the machine running
    // the test.
    EXPECT_EQ(little, std::endian::native == std::endian::little ? 1 : 0);
    EXPECT_EQ(h.datatype, c.datatype);
    // No scale factor goes into the header, because the 16-bit form is chosen only for values it
    // holds exactly.
    EXPECT_EQ(h.funused1, 0.0f);
    EXPECT_EQ(h.dim[0], 4);
    // The record has 120 voxels: 240 bytes as 16-bit integers, 480 as floats.
    const std::size_t bytes = 5 * 4 * 3 * 2 * (c.datatype == ANALYZE_DT_FLOAT ? 4 : 2);
    EXPECT_EQ(nuk::test::slurp(base + ".img").size(), bytes);
    ASSERT_EQ(imgReadAnalyze((base + ".img").c_str(), &b.img), IMGFILE_OK);
    ASSERT_EQ(b.img.dimX, 5);
    ASSERT_EQ(b.img.dimY, 4);
    ASSERT_EQ(b.img.dimZ, 3);
    ASSERT_EQ(b.img.dimT, 2);
    EXPECT_FLOAT_EQ(b.img.sizeZ, 3.25f);
    EXPECT_EQ(b.img.unit, 3);
    EXPECT_STREQ(b.img.idCode, "STUDY7");
    EXPECT_STREQ(b.img.freeText, "Example tracer study");
    const std::size_t n = std::size_t(5) * 4 * 3 * 2;
    for (std::size_t i = 0; i < n; ++i) {
      // NaN is unequal to itself, so the exact comparison below would fail even for a correct
      // round trip.
      if (std::isnan(a.img.pixel[i])) {
        EXPECT_TRUE(std::isnan(b.img.pixel[i]));
        continue;
      }
      // Equality is exact, since neither stored type may round a value. Both records have the same
      // dimensions, so one flat index means the same voxel in each.
      ASSERT_EQ(a.img.pixel[i], b.img.pixel[i]) << i;
    }
  }
}

TEST(Analyze, PairNamesAndBackups) {
  TempDir dir;
  Image a, b;
  fillRecord(a.img, 3, 2, 2, 1, 1.0f);
  ASSERT_EQ(imgWriteAnalyze((dir / "x").c_str(), &a.img), 0);
  EXPECT_EQ(dir.names(), (std::set<std::string>{"x.hdr", "x.img"}));
  // A bare base name, either member of the pair and an upper-case extension must all lead to the
  // same lower-case files.
  for (const char* name : {"x", "x.HDR", "x.img", "x.hdr"}) {
    EXPECT_EQ(anaIsAnalyze((dir / name).c_str()), 1) << name;
    // The same record is read into each time, so the reader also has to replace what an earlier
    // read left there.
    EXPECT_EQ(imgReadAnalyze((dir / name).c_str(), &b.img), 0) << name;
  }
  EXPECT_EQ(b.img.dimT, 1);
  // A changed voxel lets the read after the second write tell the new pair from the one moved to
  // the backup names.
  a.img.m[0][0][0][0] = 99.0f;
  ASSERT_EQ(imgWriteAnalyze((dir / "x.hdr").c_str(), &a.img), 0);
  EXPECT_EQ(dir.names(), (std::set<std::string>{"x.hdr", "x.img", "x.hdr%", "x.img%"}));
  ASSERT_EQ(imgReadAnalyze((dir / "x").c_str(), &b.img), 0);
  EXPECT_EQ(b.img.m[0][0][0][0], 99.0f);
  // A folder that does not exist: nothing written, the record unchanged.
  EXPECT_EQ(imgWriteAnalyze((dir / "no/x.hdr").c_str(), &a.img), IMGFILE_CANNOT_OPEN);
  EXPECT_EQ(a.img.status, IMG_STATUS_ALLOCATED);
  EXPECT_EQ(anaIsAnalyze((dir / "y").c_str()), 0);
  // Initialized but never allocated, so there are no voxels to write and the call must report a
  // fault.
  Image empty;
  EXPECT_EQ(imgWriteAnalyze((dir / "e").c_str(), &empty.img), IMGFILE_FAULT);
}

TEST(Analyze, HeaderFieldsLieAtTheirOffsets) {
  TempDir dir;
  // Zeroing the struct matters: the byte comparison below expects zero wherever no field is set.
  AnaHeader h{};
  h.sizeof_hdr = 348;
  h.dim[0] = 3;
  h.dim[1] = 7;
  h.datatype = ANALYZE_DT_FLOAT;
  h.bitpix = 32;
  h.pixdim[1] = 1.5f;
  h.vox_offset = 8.0f;
  h.glmax = 123456;
  std::memcpy(h.descrip, "descr", 5);
  h.smin = -5;
  const std::string name = dir / "h.hdr";
  ASSERT_EQ(anaWriteHeader(name.c_str(), &h), 0);
  const auto raw = nuk::test::slurp(name);
  ASSERT_EQ(raw.size(), 348u);
  std::vector<std::uint8_t> want(348);
  const std::endian host = std::endian::native;
  // Places values as in header(), but in host order, because that is how anaWriteHeader writes
  // them.
  auto at = [&](std::size_t off, auto v) {
    std::vector<std::uint8_t> b;
    put(b, v, host);
    std::copy(b.begin(), b.end(), want.begin() + long(off));
  };
  at(0, std::int32_t(348));
  at(40, std::int16_t(3));
  at(42, std::int16_t(7));
  // The literal, not the constant, pins the number that ANALYZE_DT_FLOAT puts into a file.
  at(70, std::int16_t(16));
  at(72, std::int16_t(32));
  at(80, 1.5f);
  at(108, 8.0f);
  at(140, std::int32_t(123456));
  std::memcpy(&want[148], "descr", 5);
  at(344, std::int32_t(-5));
  // Comparing all 348 bytes also catches a value written at a wrong offset, as its bytes would
  // appear where zeros are expected.
  EXPECT_EQ(raw, want);
  AnaHeader back;
  ASSERT_EQ(anaReadHeader(name.c_str(), &back, nullptr), 0);
  // back was not initialized, so this passes only if the reader filled the entire struct. The null
  // byte-order pointer in the call above shows that this output is optional.
  EXPECT_EQ(std::memcmp(&back, &h, sizeof h), 0);
}

TEST(Analyze, DamagedPairsGetACodeAndAnEmptyRecord) {
  TempDir dir;
  // Each entry changes a default header or shortens the data and names the code the reader must
  // return. The file names come from the description, so every case has a pair of its own.
  struct Case {
    const char* what;
    std::function<void(HeaderSpec&)> change;
    int cut;  // bytes taken off the data file (-1: no data file)
    int code;
  } cases[] = {
      {"sizeof_hdr", [](HeaderSpec& s) { s.sizeofHdr = 347; }, 0, IMGFILE_UNSUPPORTED},
      {"complex data", [](HeaderSpec& s) { s.datatype = 32, s.bitpix = 64; }, 0, IMGFILE_DATA_TYPE},
      {"bitpix", [](HeaderSpec& s) { s.bitpix = 8; }, 0, IMGFILE_DATA_TYPE},
      {"5D", [](HeaderSpec& s) { s.dim[0] = 5, s.dim[5] = 2; }, 0, IMGFILE_DIMENSION},
      {"no columns", [](HeaderSpec& s) { s.dim[1] = 0; }, 0, IMGFILE_DIMENSION},
      {"negative rows", [](HeaderSpec& s) { s.dim[2] = -3; }, 0, IMGFILE_DIMENSION},
      {"dim[0]", [](HeaderSpec& s) { s.dim[0] = 8; }, 0, IMGFILE_DIMENSION},
      {"short data", [](HeaderSpec&) {}, 1, IMGFILE_MATRIX_DATA},
      {"fractional offset", [](HeaderSpec& s) { s.voxOffset = 1.5f; }, 0, IMGFILE_MATRIX_DATA},
      {"negative offset", [](HeaderSpec& s) { s.voxOffset = -4.0f; }, 0, IMGFILE_MATRIX_DATA},
      {"huge offset", [](HeaderSpec& s) { s.voxOffset = 1e30f; }, 0, IMGFILE_MATRIX_DATA},
      {"no data file", [](HeaderSpec&) {}, -1, IMGFILE_CANNOT_OPEN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeaderSpec s;
    c.change(s);
    const std::string base = dir / c.what;
    ASSERT_TRUE(writeBytes(base + ".hdr", header(s)));
    // The data always follow an unchanged header. Passing the altered one to dataOf would turn a
    // negative or huge offset into a buffer size.
    HeaderSpec plain;
    auto data = dataOf(kTypeCases[1], plain);
    if (c.cut >= 0) {
      // Taking one byte off leaves 95 of the 96 bytes that the header calls for.
      data.resize(data.size() - std::size_t(c.cut));
      ASSERT_TRUE(writeBytes(base + ".img", data));
    }
    Image a;
    fillRecord(a.img, 2, 2, 2, 1, 1.0f);  // an occupied record is emptied on failure
    EXPECT_EQ(imgReadAnalyze(base.c_str(), &a.img), c.code);
    EXPECT_EQ(a.img.status, IMG_STATUS_INITIALIZED);
    // The message text is pinned for two codes only. For the others it is compared with itself, so
    // just the code and the status count.
    EXPECT_STREQ(a.img.statusMessage, c.code == IMGFILE_MATRIX_DATA   ? "cannot read matrix"
                                      : c.code == IMGFILE_CANNOT_OPEN ? "cannot open file"
                                                                      : a.img.statusMessage);
  }
  // A header file cut short, and none at all.
  auto shortHeader = header({});
  // The first 100 bytes are valid and include the size field, so the refusal has to come from the
  // length of the file.
  shortHeader.resize(100);
  ASSERT_TRUE(writeBytes(dir / "short.hdr", shortHeader));
  Image a;
  EXPECT_EQ(imgReadAnalyze((dir / "short.hdr").c_str(), &a.img), IMGFILE_UNSUPPORTED);
  EXPECT_EQ(anaIsAnalyze((dir / "short.hdr").c_str()), 0);
  EXPECT_EQ(imgReadAnalyze((dir / "none.hdr").c_str(), &a.img), IMGFILE_CANNOT_OPEN);
  EXPECT_EQ(imgReadAnalyze(nullptr, &a.img), IMGFILE_FAULT);
}

TEST(Analyze, FrameTimesFromTheSifBeside) {
  TempDir dir;
  Image a, b;
  fillRecord(a.img, 3, 2, 2, 3, 1.0f);
  const std::string base = dir / "dyn";
  ASSERT_EQ(imgWriteAnalyze(base.c_str(), &a.img), 0);
  ASSERT_EQ(imgReadAnalyze(base.c_str(), &b.img), 0);
  // Without a SIF both times are zero, which sets the baseline for the reads that follow.
  for (int t = 0; t < 3; ++t) EXPECT_EQ(b.img.frameStart[t] + b.img.frameEnd[t], 0.0f);
  EXPECT_EQ(b.img.isotopeHalflife, 0.0f);

  // A lambda returning void, as ASSERT requires. A failure inside ends the lambda, not the test.
  auto writeSif = [&](int frames) {
    SIF sif;
    sifInit(&sif);
    ASSERT_EQ(sifSetmem(&sif, frames), 0);
    sif.scanStart = 1768473000;
    sif.columnCount = 4;
    sif.version = 1;
    std::snprintf(sif.isotope, sizeof sif.isotope, "C-11");
    // Four edges bound three adjoining frames, frame t running from times[t] to times[t + 1]. The
    // argument must therefore not exceed 3.
    const double times[] = {0, 60, 120, 300};
    for (int t = 0; t < frames; ++t) {
      sif.frameStart[t] = times[t];
      sif.frameEnd[t] = times[t + 1];
    }
    ASSERT_EQ(sifWrite(&sif, (base + ".sif").c_str()), 0) << siferrmsg;
    sifEmpty(&sif);
  };
  writeSif(3);
  ASSERT_EQ(imgReadAnalyze((base + ".hdr").c_str(), &b.img), 0);
  EXPECT_EQ(b.img.frameStart[2], 120.0f);
  EXPECT_EQ(b.img.frameEnd[2], 300.0f);
  // The middle of frame 1 is derived from its edges: (60 + 120) / 2 = 90.
  EXPECT_EQ(b.img.frameMid[1], 90.0f);
  // The record holds the half-life in seconds: 20.4 minutes is 1224.
  EXPECT_NEAR(b.img.isotopeHalflife, 20.4 * 60, 1e-3);
  EXPECT_EQ(b.img.scanStart, 1768473000);
  // A SIF of another study (two frames) is never taken for this one.
  writeSif(2);
  // Two SIF frames against three in the image give an error, not a partly timed record, and the
  // record that was read before is emptied.
  EXPECT_EQ(imgReadAnalyze(base.c_str(), &b.img), IMGFILE_FRAME);
  EXPECT_EQ(b.img.status, IMG_STATUS_INITIALIZED);
}

// Analyze as a row of the study layer's format table: the content test and the .img rule,
// .hdr names written by imgWrite, frames by position, and a write that fails before its
// renames leaving the old pair whole.
TEST(Analyze, ThroughTheStudyLayer) {
  TempDir dir;
  Image a;
  fillRecord(a.img, 4, 3, 2, 3, 1.0f);
  for (int t = 0; t < 3; ++t) {
    a.img.frameStart[t] = float(60 * t);
    a.img.frameEnd[t] = float(60 * t + 60);
  }
  ASSERT_EQ(imgWrite((dir / "s.hdr").c_str(), &a.img), 0) << a.img.statusMessage;
  ASSERT_EQ(anaIsAnalyze((dir / "s.img").c_str()), 1);
  // The times reach the reader through this file, since the pair alone gives zeros. The frameStart
  // checks further down depend on it.
  SIF sif;
  sifInit(&sif);
  ASSERT_EQ(sifSetmem(&sif, 3), 0);
  sif.scanStart = 1768473000;
  sif.columnCount = 4;
  sif.version = 1;
  for (int t = 0; t < 3; ++t) {
    sif.frameStart[t] = a.img.frameStart[t];
    sif.frameEnd[t] = a.img.frameEnd[t];
  }
  ASSERT_EQ(sifWrite(&sif, (dir / "s.sif").c_str()), 0);
  sifEmpty(&sif);
  // An ECAT 6.3 .img beside a valid Analyze header stays ECAT 6.3; a .img of neither is none.
  ASSERT_EQ(imgWrite((dir / "e.img").c_str(), &a.img), 0);
  ASSERT_EQ(imgWriteAnalyze((dir / "other.hdr").c_str(), &a.img), 0);
  // Only the header is moved. Writing an Analyze pair under the name e would have replaced the
  // ECAT e.img as well.
  ASSERT_EQ(std::rename((dir / "other.hdr").c_str(), (dir / "e.hdr").c_str()), 0);
  // Bytes of 7 make neither a valid header nor valid image data, so the presence of a .hdr partner
  // alone must not be enough.
  ASSERT_TRUE(writeBytes(dir / "lone.img", std::vector<std::uint8_t>(600, 7)));
  ASSERT_TRUE(writeBytes(dir / "lone.hdr", std::vector<std::uint8_t>(348, 7)));
  const struct {
    const char* name;
    int format;
  } cases[] = {{"s.hdr", IMG_FORMAT_ANALYZE},    {"s.img", IMG_FORMAT_ANALYZE},
               {"S.HDR", IMG_FORMAT_UNKNOWN},  // no such file
               {"e.img", IMG_FORMAT_ECAT63},     {"e.hdr", IMG_FORMAT_ANALYZE},
               {"lone.img", IMG_FORMAT_UNKNOWN}, {"s.sif", IMG_FORMAT_UNKNOWN}};
  for (const auto& c : cases)
    EXPECT_EQ(imgFormatOfFile((dir / c.name).c_str()), c.format) << c.name;
  // These two go by the name alone. An .img name means ECAT 6.3 here, while the checks above find
  // s.img to be Analyze from its contents.
  EXPECT_EQ(imgFormatForName("x.HDR"), IMG_FORMAT_ANALYZE);
  EXPECT_EQ(imgFormatForName("x.img"), IMG_FORMAT_ECAT63);

  Image b;
  ASSERT_EQ(imgRead((dir / "s.img").c_str(), &b.img), 0) << b.img.statusMessage;
  EXPECT_EQ(b.img.fileFormat, IMG_FORMAT_ANALYZE);
  ASSERT_EQ(b.img.dimT, 3);
  int numbers[4] = {};
  ASSERT_EQ(imgFrameNumbers((dir / "s.hdr").c_str(), numbers, 4), 3);
  EXPECT_EQ(numbers[2], 3);
  // Frame numbers start at 1 and record indices at 0, so frame f is compared with index f - 1. The
  // record read holds that single frame at index 0.
  for (int f = 1; f <= 3; ++f) {
    ASSERT_EQ(imgReadFrame((dir / "s.hdr").c_str(), f, &b.img), 0) << f;
    ASSERT_EQ(b.img.dimT, 1);
    EXPECT_EQ(b.img.frameStart[0], float(60 * (f - 1)));
    for (int z = 0; z < 2; ++z)
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(b.img.m[z][y][x][0], a.img.m[z][y][x][f - 1]);
  }
  EXPECT_EQ(imgReadFrame((dir / "s.hdr").c_str(), 4, &b.img), IMGFILE_FRAME);

  // The header's backup name cannot take the old header: refused before any rename, the
  // old pair whole and no backup made.
  ASSERT_EQ(mkdir((dir / "s.hdr%").c_str(), 0700), 0);
  Image c;
  // Step 0.5 gives this record other values than the pair on disk, so a replaced data file would
  // show in the comparison at the end.
  fillRecord(c.img, 4, 3, 2, 3, 0.5f);
  EXPECT_NE(imgWrite((dir / "s.hdr").c_str(), &c.img), 0);
  EXPECT_EQ(nuk::test::fileKind(dir / "s.img%"), 0u);
  Image d;
  ASSERT_EQ(imgRead((dir / "s.hdr").c_str(), &d.img), 0);
  for (std::size_t i = 0; i < std::size_t(4 * 3 * 2 * 3); ++i)
    ASSERT_EQ(d.img.pixel[i], a.img.pixel[i]);
}

std::string peerScript() {
  std::string script = __FILE__;
  // Keeps the folder part of this source file's path with its slash. If there is no slash,
  // find_last_of returns npos, npos + 1 wraps to 0, and the script name is then relative to the
  // working directory.
  return script.substr(0, script.find_last_of('/') + 1) + "analyze_nibabel.py";
}

// Pairs nibabel wrote, every type in both byte orders and an SPM-scaled one: each voxel of
// the record holds what nibabel reads at the same world position.
TEST(AnalyzePeer, ReadsWhatNibabelWrites) {
  NUK_NEED_NIBABEL(python);
  TempDir dir;
  ASSERT_EQ(std::system((python + " '" + peerScript() + "' write '" + dir.str() + "'").c_str()), 0);
  int files = 0;
  for (const std::string& n : dir.names()) {
    // Each pair comes with an .expect and an .f8 file of the same base name, so counting and
    // reading go by the header alone.
    if (!n.ends_with(".hdr")) continue;
    ++files;
    SCOPED_TRACE(n);
    const std::string base = dir / n.substr(0, n.size() - 4);
    std::ifstream ex(base + ".expect");
    std::string word;
    int shape[4] = {1, 1, 1, 1};
    double aff[16];
    // The two words are labels and are skipped. After them come the sixteen affine numbers row by
    // row, with the translation of axis r at r * 4 + 3 and its diagonal entry at r * 5.
    ex >> word >> shape[0] >> shape[1] >> shape[2] >> shape[3] >> word;
    for (double& v : aff) ex >> v;
    // A stream that has failed stays failed, so one check after the last number covers all the
    // reads before it.
    ASSERT_TRUE(ex) << "cannot read " << base << ".expect";
    const std::vector<double> want = nuk::test::readLittleDoubles(base + ".f8");
    Image a;
    ASSERT_EQ(imgReadAnalyze((base + ".hdr").c_str(), &a.img), 0) << a.img.statusMessage;
    // The voxel count has to match before want is indexed with the record's dimensions.
    ASSERT_EQ(std::size_t(a.img.dimX) * a.img.dimY * a.img.dimZ * a.img.dimT, want.size());
    ASSERT_EQ(a.img.dimT, shape[3]);
    // nibabel's voxel sizes are the columns of its affine.
    EXPECT_NEAR(a.img.sizeX, std::fabs(aff[0]), 1e-6);
    EXPECT_NEAR(a.img.sizeY, std::fabs(aff[5]), 1e-6);
    EXPECT_NEAR(a.img.sizeZ, std::fabs(aff[10]), 1e-6);
    const int nx = a.img.dimX, ny = a.img.dimY, nz = a.img.dimZ, nt = a.img.dimT;
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
          // The record's world position (nuk's NIfTI geometry), then nibabel's voxel there
          // (its affine is diagonal: one division per axis).
          const double w[3] = {a.img.sizeX * (x - (nx - 1) / 2.0),
                               -a.img.sizeY * (y - (ny - 1) / 2.0),
                               -a.img.sizeZ * (z - (nz - 1) / 2.0)};
          int idx[3];
          for (int r = 0; r < 3; ++r) {
            const double f = (w[r] - aff[r * 4 + 3]) / aff[r * 5];
            // Rounding is needed because the division may give 1.9999999 for voxel 2, which a
            // plain cast would turn into 1. The check that follows makes sure the position is a
            // voxel centre and not merely near one.
            idx[r] = int(std::lround(f));
            ASSERT_NEAR(f, idx[r], 1e-6);
            ASSERT_GE(idx[r], 0);
            ASSERT_LT(idx[r], shape[r]);
          }
          for (int t = 0; t < nt; ++t) {
            // want is laid out with the last axis fastest, so frames of one voxel lie together.
            // For shape 4, 3, 2, 2, voxel (1, 2, 0) at frame 1 is entry ((1 * 3 + 2) * 2 + 0) * 2
            // + 1 = 21.
            const double v =
                want[((std::size_t(idx[0]) * shape[1] + idx[1]) * shape[2] + idx[2]) * nt + t];
            // The tolerance is relative for large values and an absolute 1e-6 for those below 1,
            // where a relative one would shrink towards zero.
            ASSERT_NEAR(a.img.m[z][y][x][t], v, 1e-6 * std::max(1.0, std::fabs(v)))
                << x << "," << y << "," << z << "," << t;
          }
        }
  }
  // Five types in two byte orders and one scaled pair make 11. Without this count, a folder with
  // no headers would pass.
  EXPECT_EQ(files, 11);
}

// Pairs this library wrote (16-bit and float, 3D and 4D, patient orientations that reverse
// different axes): nibabel reads every voxel at the world position imgGeometryAffine gives
// the record, with the same voxel sizes; reading the pair back keeps those positions.
TEST(AnalyzePeer, NibabelReadsWhatIsWritten) {
  NUK_NEED_NIBABEL(python);
  TempDir dir;
  // The three spatial lengths differ within each case, so swapped axes cannot go unnoticed. Step 1
  // leads to 16-bit data, the fractional steps to float.
  struct Case {
    int nx, ny, nz, nt;
    float step;
    int orientation;
  } cases[] = {
      {5, 4, 3, 2, 1.0f, 0}, {6, 3, 4, 1, 0.37f, 0}, {5, 4, 3, 1, 1.0f, 3}, {4, 3, 5, 1, 0.5f, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    Image a;
    fillRecord(a.img, c.nx, c.ny, c.nz, c.nt, c.step);
    a.img.patientOrientation = short(c.orientation);
    const std::string base =
        dir / ("w" + std::to_string(c.nt) + "_" + std::to_string(c.orientation));
    ASSERT_EQ(imgWriteAnalyze((base + ".hdr").c_str(), &a.img), 0);
    // The dump holds the voxels in the order of the pixel array as little-endian floats, so its
    // bytes don't depend on the host.
    std::vector<std::uint8_t> le;
    const std::size_t n = std::size_t(c.nx) * c.ny * c.nz * c.nt;
    for (std::size_t i = 0; i < n; ++i) put(le, a.img.pixel[i], std::endian::little);
    ASSERT_TRUE(writeBytes(base + ".dump", le));
    double aff[16];
    ASSERT_EQ(imgGeometryAffine(&a.img, nullptr, aff), 0);
    std::ostringstream cmd;
    cmd << python << " '" << peerScript() << "' check '" << base << ".hdr' '" << base << ".dump' "
        << c.nx << ' ' << c.ny << ' ' << c.nz << ' ' << c.nt;
    for (double v : aff) cmd << ' ' << v;
    // The script reports agreement through its exit status, and the command is shown on failure so
    // that it can be run by hand.
    EXPECT_EQ(std::system(cmd.str().c_str()), 0) << cmd.str();

    // Read back: code 0 geometry, every voxel where it was.
    Image b;
    ASSERT_EQ(imgReadAnalyze((base + ".hdr").c_str(), &b.img), 0);
    double back[16];
    ASSERT_EQ(imgGeometryAffine(&b.img, nullptr, back), 0);
    for (int z = 0; z < c.nz; ++z)
      for (int y = 0; y < c.ny; ++y)
        for (int x = 0; x < c.nx; ++x) {
          int idx[3];
          for (int r = 0; r < 3; ++r) {
            // The world position of voxel (x, y, z) along axis r, from the full affine of the
            // record that was written.
            const double w =
                aff[r * 4] * x + aff[r * 4 + 1] * y + aff[r * 4 + 2] * z + aff[r * 4 + 3];
            // Going back to an index takes a single division per axis because the affine of the
            // record read back is diagonal.
            idx[r] = int(std::lround((w - back[r * 4 + 3]) / back[r * 5]));
          }
          // The indices are checked before they are used on m. They may differ from (x, y, z)
          // where the orientation reverses an axis, so voxels are matched by position and not by
          // index.
          ASSERT_TRUE(idx[0] >= 0 && idx[0] < b.img.dimX && idx[1] >= 0 && idx[1] < b.img.dimY &&
                      idx[2] >= 0 && idx[2] < b.img.dimZ);
          for (int t = 0; t < c.nt; ++t)
            ASSERT_EQ(b.img.m[idx[2]][idx[1]][idx[0]][t], a.img.m[z][y][x][t]);
        }
  }
}

}  // namespace
