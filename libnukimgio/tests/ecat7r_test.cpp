// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/ecat7r.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ecat7_fixture.hpp"
#include "libnukimgio/ecat7p.h"
#include "libnukmisc/swap.h"
#include "nuk/testutil.hpp"

namespace {

using ecat7fx::Blk;
using ecat7fx::Enc;
using ecat7fx::GoldenField;
using nuk::test::CaptureStdout;
using nuk::test::TempFile;

// Resets the two library globals these tests depend on: the trace level and the error message
// buffer. The message starts as a known text, so a test can tell a call that wrote no message from
// one that did.
class Ecat7Read : public testing::Test {
 protected:
  void SetUp() override {
    ECAT7_TEST = 0;
    std::strcpy(ecat7errmsg, "untouched");
  }
  void TearDown() override { ECAT7_TEST = 0; }
};

// Some readers print the host's byte order in their trace, so the expected line is built at run
// time instead of being fixed in the test.
std::string littleLine() { return "little=" + std::to_string(little_endian()) + "\n"; }

// --- numbers --------------------------------------------------------------------------

TEST(Ecat7Numbers, RealsAndInts) {
  struct Case {
    std::array<unsigned char, 4> in;
    int vax;
    std::uint32_t bits;
  };
  // A VAX real stores its high 16-bit word first, each word low byte first, and reads four times
  // too large as an IEEE pattern. Bytes 80 40 34 12 give 0x40801234; taking 2 off the exponent
  // subtracts 0x01000000 and leaves 0x3F801234. Zero has no exponent to lower and must stay zero.
  const Case cases[] = {{{0x80, 0x40, 0x00, 0x00}, 1, 0x3F800000},
                        {{0x00, 0x00, 0x00, 0x00}, 1, 0x00000000},
                        {{0x00, 0x00, 0x00, 0x00}, 0, 0x00000000},
                        {{0x00, 0x00, 0x80, 0x3F}, 0, 0x3F800000},
                        {{0x80, 0x40, 0x34, 0x12}, 1, 0x3F801234}};
  // Bit patterns are compared because == would accept -0.0 for 0.0.
  for (const Case& c : cases)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(ecat7rFloat(c.in.data(), c.vax, little_endian())),
              c.bits);
  const unsigned char mixed[5] = {0x00, 0x04, 0x03, 0x02, 0x81};  // unaligned start
  // The four bytes are little-endian on disk, and both values of the VAX flag must give the same
  // integer. The top byte 0x81 sets the sign bit, so the expected value is negative.
  EXPECT_EQ(ecat7rInt(mixed + 1, 0, little_endian()), static_cast<int>(0x81020304u));
  EXPECT_EQ(ecat7rInt(mixed + 1, 1, little_endian()), static_cast<int>(0x81020304u));
}

TEST(Ecat7Numbers, PixelBytesTakeTheSixteenBitCode) {
  // The last two rows show the narrowing to short: 65539 is 0x10003 and becomes code 3 with 4
  // bytes, while 65536 becomes 0 and has no size.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4},  {4, 4},     {5, 4},
                                       {6, 2}, {7, 4}, {8, 0}, {-1, 0}, {65539, 4}, {65536, 0}};
  for (auto [code, bytes] : cases)
    EXPECT_EQ(ecat7pxlbytes(static_cast<short>(code)), bytes) << code;
}

// --- headers: one set of checks over every kind ----------------------------------------

struct HeaderKind {
  const char* name;
  const GoldenField* fields;
  std::size_t fieldCount;
  // Size of the struct in memory, which is kept apart from the size of the header on disk.
  std::size_t recordSize;
  std::size_t bytes;    // on disk
  std::size_t covered;  // bytes of the header that are fields
  // The void pointer gives the readers one signature, so a single test body can run over all
  // header types. The lambdas in headerKinds cast it back to the record type.
  int (*read)(FILE*, int, void*);
  std::string trace;  // with ECAT7_TEST = 1
  bool main = false;
};

// Takes the field count from the array type and the record size from Rec, so neither can drift
// from the table or the struct it describes.
template <class Rec, std::size_t N>
HeaderKind kind(const char* name, const GoldenField (&f)[N], std::size_t bytes, std::size_t covered,
                int (*read)(FILE*, int, void*), std::string trace, bool main = false) {
  return {name, f, N, sizeof(Rec), bytes, covered, read, std::move(trace), main};
}

std::vector<HeaderKind> headerKinds() {
  using namespace ecat7fx;
  const std::string l = littleLine();
  // The trace strings are what the readers print, which is not always the function's own name:
  // ecat7ReadPolmapheader announces itself as ecat7ReadPolarmapheader(). The main, image and 3D
  // scan readers add the byte order line; the other five print the name alone.
  return {
      kind<Ecat7Mainheader>(
          "main", kMainGolden, 512, 512,
          [](FILE* f, int, void* r) {
            // The main header reader takes no block number, so the block argument is dropped here.
            return ecat7ReadMainheader(f, static_cast<Ecat7Mainheader*>(r));
          },
          "ecat7ReadMainheader()\n" + l, true),
      kind<Ecat7Imageheader>(
          "image", kImageGolden, 512, 510,
          [](FILE* f, int b, void* r) {
            return ecat7ReadImageheader(f, b, static_cast<Ecat7Imageheader*>(r));
          },
          "ecat7ReadImageheader()\n" + l),
      kind<Ecat7Scanheader>(
          "scan3d", kScanGolden, 1024, 1024,
          [](FILE* f, int b, void* r) {
            return ecat7ReadScanheader(f, b, static_cast<Ecat7Scanheader*>(r));
          },
          "ecat7ReadScanheader()\n" + l),
      kind<Ecat7_2DScanheader>(
          "scan2d", kScan2DGolden, 512, 512,
          [](FILE* f, int b, void* r) {
            return ecat7Read2DScanheader(f, b, static_cast<Ecat7_2DScanheader*>(r));
          },
          "ecat7Read2DScanheader()\n"),
      kind<Ecat7Attenheader>(
          "atten", kAttenGolden, 512, 512,
          [](FILE* f, int b, void* r) {
            return ecat7ReadAttenheader(f, b, static_cast<Ecat7Attenheader*>(r));
          },
          "ecat7ReadAttenheader()\n"),
      kind<Ecat7Polmapheader>(
          "polmap", kPolmapGolden, 512, 458,
          [](FILE* f, int b, void* r) {
            return ecat7ReadPolmapheader(f, b, static_cast<Ecat7Polmapheader*>(r));
          },
          "ecat7ReadPolarmapheader()\n"),
      kind<Ecat7Normheader>(
          "norm3d", kNormGolden, 512, 512,
          [](FILE* f, int b, void* r) {
            return ecat7ReadNormheader(f, b, static_cast<Ecat7Normheader*>(r));
          },
          "ecat7ReadNormheader()\n"),
      kind<Ecat7_2DNormheader>(
          "norm2d", kNorm2DGolden, 512, 512,
          [](FILE* f, int b, void* r) {
            return ecat7Read2DNormheader(f, b, static_cast<Ecat7_2DNormheader*>(r));
          },
          "ecat7Read2Dnormheader()\n"),
  };
}

// GoogleTest finds this overload by argument lookup and prints the kind's name in failure
// messages, where it would otherwise dump the struct's contents.
void PrintTo(const HeaderKind& k, std::ostream* os) { *os << k.name; }

// Runs the header tests once per entry of headerKinds, building the file and choosing the block
// number to suit the kind.
class Header : public Ecat7Read, public testing::WithParamInterface<HeaderKind> {
 protected:
  // Subheaders go to block 3, after two blocks of other bytes, and end the file.
  int block() const { return GetParam().main ? 1 : 3; }
  std::vector<std::uint8_t> file(const Blk& b) const {
    std::vector<std::uint8_t> out = b.bytes();
    // The two leading blocks are filled with 0xEE, so a reader that ignored its block number would
    // return values that fail the comparison.
    if (!GetParam().main) out.insert(out.begin(), 2 * ecat7fx::kBlock, 0xEE);
    return out;
  }
  std::vector<unsigned char> read(const std::vector<std::uint8_t>& bytes, int* rc) const {
    TempFile f(bytes);
    std::vector<unsigned char> rec(GetParam().recordSize, 0x55);
    *rc = GetParam().read(f.get(), block(), rec.data());
    return rec;
  }
};

// Fills a header with values computed from their own file offsets. The tests can work out the
// expected value again from the offset alone, and a field read from a neighbour's place shows up
// as a mismatch.
Blk patternOf(const HeaderKind& k) {
  Blk b(k.bytes);
  for (std::size_t i = 0; i < k.fieldCount; ++i) {
    const GoldenField& f = k.fields[i];
    for (std::size_t j = 0; j < f.count; ++j) {
      // Array fields are laid out without gaps: element 2 of a 16-bit array at offset 100 lies at
      // 104.
      const std::size_t o = f.fileOffset + j * ecat7fx::width(f.enc);
      switch (f.enc) {
        // Both encodings are written alike; they differ in what the reader is expected to do with
        // the bytes.
        case Enc::i16:
        case Enc::stored:
          b.i16(o, ecat7fx::i16At(o));
          break;
        case Enc::i32:
          b.i32(o, ecat7fx::i32At(o));
          break;
        case Enc::f32:
          b.f32(o, ecat7fx::f32At(o));
          break;
        case Enc::text:
          b.byte(o, static_cast<std::uint8_t>(ecat7fx::textAt(o)));
          break;
      }
    }
  }
  // Bytes past the fields (image: 2, polar map: 54) hold other values; they must not matter.
  for (std::size_t o = k.covered; o < k.bytes; ++o) b.byte(o, 0xAB);
  return b;
}

TEST_P(Header, EveryFieldFromItsOffset) {
  const HeaderKind& k = GetParam();
  const Blk b = patternOf(k);
  TempFile f(file(b));
  // The record is filled with 0x55 beforehand, so a field the reader skips does not pass by
  // happening to be zero.
  std::vector<unsigned char> rec(k.recordSize, 0x55);
  ASSERT_EQ(k.read(f.get(), block(), rec.data()), 0);
  // Left at the byte after the header.
  EXPECT_EQ(std::ftell(f.get()), static_cast<long>((block() - 1) * 512 + k.bytes));
  for (std::size_t i = 0; i < k.fieldCount; ++i) {
    const GoldenField& fd = k.fields[i];
    SCOPED_TRACE(fd.name);
    for (std::size_t j = 0; j < fd.count; ++j) {
      const std::size_t o = fd.fileOffset + j * ecat7fx::width(fd.enc);
      // An element has the same width in the record as on disk, so one step serves both sides.
      const unsigned char* m = rec.data() + fd.recordOffset + j * ecat7fx::width(fd.enc);
      switch (fd.enc) {
        case Enc::i16: {
          std::int16_t v;
          // The record is a plain byte buffer here, so values are copied out rather than read
          // through a cast pointer, which could break alignment and aliasing rules.
          std::memcpy(&v, m, 2);
          ASSERT_EQ(v, ecat7fx::i16At(o)) << "element " << j;
          break;
        }
        case Enc::stored:  // the file's bytes, unconverted on every host
          ASSERT_EQ(std::memcmp(m, b.bytes().data() + o, 2), 0) << "element " << j;
          break;
        case Enc::i32: {
          std::int32_t v;
          std::memcpy(&v, m, 4);
          ASSERT_EQ(v, ecat7fx::i32At(o)) << "element " << j;
          break;
        }
        case Enc::f32: {
          float v;
          std::memcpy(&v, m, 4);
          ASSERT_EQ(v, ecat7fx::f32At(o)) << "element " << j;
          break;
        }
        case Enc::text:
          ASSERT_EQ(static_cast<char>(*m), ecat7fx::textAt(o));
          break;
      }
    }
  }
}

TEST_P(Header, CutAtAnyByteLeavesTheRecord) {
  const std::vector<std::uint8_t> whole = file(patternOf(GetParam()));
  // The longest cut lacks a single byte. Even a cut inside the tail that holds no fields must
  // fail, so the reader has to demand the whole header. Cuts before block 3 also give 3 and not 2,
  // since seeking past the end of a file succeeds.
  for (std::size_t len = 0; len < whole.size(); ++len) {
    const nuk::test::CutStream f(whole, len);
    std::vector<unsigned char> rec(GetParam().recordSize, 0x55);
    ASSERT_EQ(GetParam().read(f.get(), block(), rec.data()), 3) << "cut at " << len;
    // An untouched record means the reader gets the complete header before it stores the first
    // field.
    ASSERT_TRUE(std::all_of(rec.begin(), rec.end(), [](unsigned char c) { return c == 0x55; }))
        << "cut at " << len;
  }
}

TEST_P(Header, ArgumentsAndPlaces) {
  const HeaderKind& k = GetParam();
  TempFile f(file(patternOf(k)));
  std::vector<unsigned char> rec(k.recordSize, 0x55);
  EXPECT_EQ(k.read(nullptr, block(), rec.data()), 1);
  {
    ECAT7_TEST = 1;
    CaptureStdout out;
    EXPECT_EQ(k.read(f.get(), block(), nullptr), 1);
    // Just the first line is compared, which leaves open whether the byte order line is printed
    // before or after the record is checked.
    const std::string text = out.finish();
    // The name line comes first even when the record is missing.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), k.trace.substr(0, k.trace.find('\n') + 1));
    ECAT7_TEST = 0;
  }
  {
    ECAT7_TEST = 1;
    CaptureStdout out;
    EXPECT_EQ(k.read(f.get(), block(), rec.data()), 0);
    EXPECT_EQ(out.finish(), k.trace);
    ECAT7_TEST = 0;
  }
  if (!k.main) {
    EXPECT_EQ(k.read(f.get(), 0, rec.data()), 2);
    EXPECT_EQ(k.read(f.get(), -1, rec.data()), 2);
    // (8388609 - 1) * 512 wraps to 0 in 32 bits: the main header must not come back as a
    // subheader. In 64 bits the block lies far past the end and the read comes up short.
    std::vector<unsigned char> far(k.recordSize, 0x55);
    EXPECT_EQ(k.read(f.get(), 8388609, far.data()), 3);
    // (4194306 - 1) * 512 is 2^31 + 512, which would turn negative in a signed 32-bit offset.
    EXPECT_EQ(k.read(f.get(), 4194306, far.data()), 3);
    EXPECT_TRUE(std::all_of(far.begin(), far.end(), [](unsigned char c) { return c == 0x55; }));
  }
  // A stream that cannot seek.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::vector<std::uint8_t> bytes = file(patternOf(k));
  // 512 bytes make a full main header, so a reader that ignored the failed seek would succeed on
  // it. The amount fits the pipe's buffer, so the write does not wait for a reader.
  ASSERT_EQ(write(fds[1], bytes.data(), 512), 512);
  close(fds[1]);
  // The stream takes over the descriptor, so the fclose below also closes the read end.
  FILE* p = fdopen(fds[0], "rb");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(k.read(p, block(), rec.data()), 2);
  std::fclose(p);
}

// The kind's name becomes the test's suffix, as in Ecat7/Header.EveryFieldFromItsOffset/image, and
// must therefore consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Ecat7, Header, testing::ValuesIn(headerKinds()),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Ecat7Read, MainheaderSmallCases) {
  Blk b;
  // Bytes 62 to 65 hold the start time with the high byte first, so 00 00 00 01 reads as 1; the
  // opposite order would give 16777216.
  b.byte(62, 0).byte(63, 0).byte(64, 0).byte(65, 1);
  // The explicit length keeps the NUL and the letters after it, where the plain literal would end
  // at "ab".
  b.text(0, std::string("ab\0cd", 5));
  TempFile f(b.bytes());
  Ecat7Mainheader h;
  ASSERT_EQ(ecat7ReadMainheader(f.get(), &h), 0);
  EXPECT_EQ(h.scan_start_time, 1);
  EXPECT_EQ(std::memcmp(h.magic_number, "ab\0cd", 5), 0);  // bytes after a NUL kept
  EXPECT_EQ(std::ftell(f.get()), 512);
}

// --- matrix data ----------------------------------------------------------------------

struct TypeCase {
  int type;
  // Doubles hold the test values of the integer types exactly, including 16777217.
  std::vector<double> stored;
  float scale;
  std::vector<float> want;
};
// Each wanted value is the stored one times the scale, as a float. 16777217 is 2^24 + 1, which a
// float cannot hold, so it rounds to 16777216. The small types use the ends of their ranges: -128
// * 2 is -256 and 32767 * 0.5 is 16383.5.
const TypeCase kTypes[] = {
    {1, {1, -1, 127, -128}, 2.0f, {2.0f, -2.0f, 254.0f, -256.0f}},
    {2, {1, -2, 3, 32767}, 0.5f, {0.5f, -1.0f, 1.5f, 16383.5f}},
    {3, {1, -2, 3, 16777217}, 1.0f, {1.0f, -2.0f, 3.0f, 16777216.0f}},
    {4, {1, -2.5, 0, 1e-3}, 2.0f, {2.0f, -5.0f, 0.0f, 2e-3f}},
    {5, {1, -2.5, 0, 1e30}, 0.5f, {0.5f, -1.25f, 0.0f, 5e29f}},
    {6, {1, -2, 3, 4}, 0.5f, {0.5f, -1.0f, 1.5f, 2.0f}},
    {7, {1, -2, 3, 16777217}, 1.0f, {1.0f, -2.0f, 3.0f, 16777216.0f}},
};

// ecat7ReadMatrixdata changes byte order and number format but leaves the pixels in their own type
// and unscaled; scaling to float is left to the matrix readers.
TEST_F(Ecat7Read, MatrixdataToHostForEveryType) {
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(c.type);
    // Block 1 is zeros and the pixels start at block 2, so reading the wrong block gives zeros.
    std::vector<std::uint8_t> bytes(512, 0);
    const auto px = ecat7fx::padded(ecat7fx::pixelBytes(c.type, c.stored));
    bytes.insert(bytes.end(), px.begin(), px.end());
    TempFile f(bytes);
    std::vector<unsigned char> buf(512);
    ASSERT_EQ(ecat7ReadMatrixdata(f.get(), 2, 1, buf.data(), c.type), 0);
    for (std::size_t i = 0; i < c.stored.size(); ++i) {
      double v = 0;
      switch (c.type) {
        case 1:
          v = static_cast<std::int8_t>(buf[i]);
          break;
        case 2:
        case 6: {
          std::int16_t s;
          std::memcpy(&s, &buf[2 * i], 2);
          v = s;
          break;
        }
        case 3:
        case 7: {
          std::int32_t s;
          std::memcpy(&s, &buf[4 * i], 4);
          v = s;
          break;
        }
        // Types 4 and 5 both arrive as host floats, although they are stored in different formats.
        default: {
          float s;
          std::memcpy(&s, &buf[4 * i], 4);
          v = s;
          break;
        }
      }
      EXPECT_EQ(static_cast<float>(v), static_cast<float>(c.stored[i])) << i;
    }
  }
}

TEST_F(Ecat7Read, MatrixdataFailures) {
  std::vector<std::uint8_t> bytes(1024, 0x12);
  TempFile f(bytes);
  std::vector<unsigned char> buf(1024);
  EXPECT_EQ(ecat7ReadMatrixdata(f.get(), 1, 0, buf.data(), 6), 1);
  EXPECT_EQ(ecat7ReadMatrixdata(f.get(), 0, 1, buf.data(), 6), 1);
  EXPECT_EQ(ecat7ReadMatrixdata(f.get(), 1, 1, nullptr, 6), 1);
  // Blocks 2 and 3 are asked for, but the file ends with block 2.
  EXPECT_EQ(ecat7ReadMatrixdata(f.get(), 2, 2, buf.data(), 6), 2);
  for (int type : {0, 8, -1}) {
    // Cleared for each type, so the 0x12 checked below must come from this call. Code 2 is also
    // what a short read gives, so the buffer is what tells the two cases apart.
    buf.assign(1024, 0);
    EXPECT_EQ(ecat7ReadMatrixdata(f.get(), 1, 2, buf.data(), type), 2);
    EXPECT_EQ(buf[0], 0x12);  // read, not converted
  }
  ECAT7_TEST = 1;
  CaptureStdout out;
  ecat7ReadMatrixdata(f.get(), 1, 1, buf.data(), 6);
  EXPECT_EQ(out.finish(), "ecat7ReadMatrixdata(fp, 1, 1, data, 6)\n");
}

enum class MatKind { image, scan2d, scan3d };
void PrintTo(MatKind k, std::ostream* os) { *os << static_cast<int>(k); }

// A file of one matrix of the kind, 2 x 2 x 1 pixels (3D: 2 x 2 over one plane), its entry
// in the directory; returns the rc and fills out.
struct Read {
  int rc;
  std::vector<float> values;
  // True when the reader left the caller's pointer null, which an empty values vector alone would
  // not show.
  bool null;
};
// Declared ahead because the overload below passes its FILE pointer on to this one.
Read readOne(MatKind kind, std::FILE* fp, int first, int last);
Read readOne(MatKind kind, const std::vector<std::uint8_t>& file, int first, int last) {
  const TempFile f(file);
  return readOne(kind, f.get(), first, last);
}
// Calls the matrix reader for the kind and copies its pixels into a vector. The pixel count comes
// from the subheader the call filled in, and is computed only on success with an array, because
// otherwise the header may not have been set.
Read readOne(MatKind kind, std::FILE* fp, int first, int last) {
  float* data = reinterpret_cast<float*>(1);  // must become null unless filled
  Read r{};
  std::size_t n = 0;
  switch (kind) {
    case MatKind::image: {
      Ecat7Imageheader h;
      r.rc = ecat7ReadImageMatrix(fp, first, last, &h, &data);
      n = r.rc == 0 && data ? static_cast<std::size_t>(h.x_dimension * h.y_dimension) *
                                  static_cast<std::size_t>(h.num_dimensions > 2 ? h.z_dimension : 1)
                            : 0;
      break;
    }
    case MatKind::scan2d: {
      Ecat7_2DScanheader h;
      r.rc = ecat7Read2DScanMatrix(fp, first, last, &h, &data);
      n = r.rc == 0 && data
              ? static_cast<std::size_t>(h.num_r_elements * h.num_angles) *
                    static_cast<std::size_t>(h.num_dimensions > 2 ? h.num_z_elements : 1)
              : 0;
      break;
    }
    case MatKind::scan3d: {
      Ecat7Scanheader h;
      r.rc = ecat7ReadScanMatrix(fp, first, last, &h, &data);
      int planes = 0;
      // A 3D scan has one plane count per segment, and the matrix holds the sum of them.
      for (short z : h.num_z_elements) planes += z;
      n = r.rc == 0 && data ? static_cast<std::size_t>(h.num_r_elements * h.num_angles * planes)
                            : 0;
      break;
    }
  }
  r.null = data == nullptr;
  // The value 1 is the marker set above and not an allocation, so it must be neither read nor
  // freed. Arrays from the reader belong to the caller and are released with free.
  if (data != nullptr && data != reinterpret_cast<float*>(1)) {
    r.values.assign(data, data + n);
    std::free(data);
  }
  return r;
}

// Builds the subheader for the kind from one set of dimensions. For a 3D scan z becomes a list
// with a single segment.
Blk subFor(MatKind kind, int type, float scale, int x = 2, int y = 2, int z = 1) {
  switch (kind) {
    case MatKind::image:
      return ecat7fx::imageSub(type, x, y, z, scale);
    case MatKind::scan2d:
      return ecat7fx::scan2DSub(type, x, y, z, scale);
    case MatKind::scan3d:
      break;
  }
  return ecat7fx::scan3DSub(type, x, y, {z}, scale);
}

// Main header, an empty directory block, the subheader at block 3 and the data after it.
std::vector<std::uint8_t> matrixFile(const Blk& sub, const std::vector<std::uint8_t>& data) {
  // The directory block can stay empty because the matrix readers get their first and last block
  // from the caller and do not look them up.
  std::vector<std::uint8_t> out = ecat7fx::mainHeader(2).bytes();
  out.resize(1024, 0);
  out.insert(out.end(), sub.bytes().begin(), sub.bytes().end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

class Matrix : public Ecat7Read, public testing::WithParamInterface<MatKind> {
 protected:
  // A 3D scan subheader is 1024 bytes, the other two are 512, so the pixels start at block 5 or
  // block 4.
  int subBlocks() const { return GetParam() == MatKind::scan3d ? 2 : 1; }
  // Last block of a matrix whose subheader starts at block 3, with the data rounded up to whole
  // blocks. For 600 bytes an image ends at 3 + 1 - 1 + 2 = 5 and a 3D scan at 6.
  int lastOf(std::size_t dataBytes) const {
    return 3 + subBlocks() - 1 + static_cast<int>((dataBytes + 511) / 512);
  }
};

TEST_P(Matrix, EveryDataType) {
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(c.type);
    const auto px = ecat7fx::padded(ecat7fx::pixelBytes(c.type, c.stored));
    const Read r = readOne(GetParam(), matrixFile(subFor(GetParam(), c.type, c.scale), px), 3,
                           lastOf(px.size()));
    ASSERT_EQ(r.rc, 0) << ecat7errmsg;
    ASSERT_EQ(r.values.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(std::bit_cast<std::uint32_t>(r.values[i]), std::bit_cast<std::uint32_t>(c.want[i]))
          << i;
  }
  EXPECT_STREQ(ecat7errmsg, "untouched");
}

TEST_P(Matrix, FileEndingRightAfterTheLastPixel) {
  // Three 16-bit pixels: the file ends 6 bytes into the data block, while the directory
  // claims 100 blocks more; all headers and pixels are there.
  const auto px = ecat7fx::pixelBytes(6, {7, -8, 9});
  // The entry's last block is only an upper limit: an image here claims blocks up to 104, yet the
  // 6 pixel bytes suffice.
  const Read r = readOne(GetParam(), matrixFile(subFor(GetParam(), 6, 1.0f, 3, 1, 1), px), 3,
                         lastOf(512) + 100);
  ASSERT_EQ(r.rc, 0) << ecat7errmsg;
  EXPECT_EQ(r.values, (std::vector<float>{7, -8, 9}));
  // One byte less: a pixel byte is missing.
  const Read cut = readOne(
      GetParam(), matrixFile(subFor(GetParam(), 6, 1.0f, 3, 1, 1), {px.begin(), px.end() - 1}), 3,
      lastOf(512));
  EXPECT_EQ(cut.rc, 9);
  EXPECT_TRUE(cut.null);
  EXPECT_STREQ(ecat7errmsg, "cannot read matrix data (2).\n");
}

struct Failure {
  const char* name;
  int type, x, y, z;
  int lastDelta;  // last block relative to the last block the data need
  int rc;
  const char* msg;  // null: unchanged
};

TEST_P(Matrix, Failures) {
  const bool is3d = GetParam() == MatKind::scan3d;
  // In the first row 300 pixels take 600 bytes, or two blocks, and one is granted. In
  // negative_pair the product is 4, so checking the product alone would miss it. The triple 32767
  // makes about 3.5e13 pixels, far beyond 32 bits.
  const Failure cases[] = {
      {"fewer_blocks_than_pixels", 6, 300, 1, 1, -1, 6, "invalid matrix dimension.\n"},
      {"zero_dimension", 6, 0, 2, 1, 0, 6, "invalid matrix dimension.\n"},
      {"negative_pair", 6, -2, -2, 1, 0, 6, "invalid matrix dimension.\n"},
      {"count_overflows", 6, 32767, 32767, 32767, 0, 6, "invalid matrix dimension.\n"},
      {"type_9", 9, 2, 2, 1, 0, 9,
       is3d ? "cannot read matrix data (1).\n" : "cannot read matrix data (2).\n"},
      {"type_0", 0, 2, 2, 1, 0, 9,
       is3d ? "cannot read matrix data (1).\n" : "cannot read matrix data (2).\n"},
      // 2^30 pixels of 2 bytes claimed by a directory that says they are there: the file is
      // asked before 2 GB are allocated.
      {"huge_claim_small_file", 6, 32767, 32767, 1, 4200000, 9, "cannot read matrix data (2).\n"},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, since the message left by the previous one could otherwise satisfy
    // this check.
    std::strcpy(ecat7errmsg, "untouched");
    const auto px = ecat7fx::padded(ecat7fx::pixelBytes(6, std::vector<double>(600, 1)));
    Blk sub = subFor(GetParam(), c.type, 1.0f, c.x, c.y, c.z);
    // Counts two bytes per pixel, leaves z out and grants at least one block, so a zero dimension
    // is refused for itself and not for lack of blocks. For huge_claim_small_file it gives
    // 4194049.
    const std::int64_t needBlocks =
        std::max<std::int64_t>(1, (static_cast<std::int64_t>(c.x) * c.y * 2 + 511) / 512);
    const int last = static_cast<int>(
        std::min<std::int64_t>(INT32_MAX, 3 + subBlocks() - 1 + needBlocks + c.lastDelta));
    const Read r = readOne(GetParam(), matrixFile(sub, px), 3, last);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_TRUE(r.null);
    EXPECT_STREQ(ecat7errmsg, c.msg);
  }
}

TEST_P(Matrix, EdgesOfTheEntry) {
  const auto px = ecat7fx::padded(ecat7fx::pixelBytes(6, {1, 2, 3, 4}));
  const auto file = matrixFile(subFor(GetParam(), 6, 1.0f), px);
  // No data blocks: success without an array and without a message.
  Read r = readOne(GetParam(), file, 3, 3 + subBlocks() - 1);
  // An entry that ends with its subheader is a valid empty matrix. Callers must therefore test the
  // pointer as well as the return code.
  EXPECT_EQ(r.rc, 0);
  EXPECT_TRUE(r.null);
  EXPECT_STREQ(ecat7errmsg, "untouched");
  // Last block before the first: damage.
  r = readOne(GetParam(), file, 4, 3);
  EXPECT_EQ(r.rc, 6);
  EXPECT_STREQ(ecat7errmsg, "invalid matrix dimension.\n");
  // The first block must lie after the directory; the caller's pointer stays.
  TempFile f(file);
  // A second marker value: a refused argument must leave the pointer as it was, unlike the later
  // failures, which set it to null.
  float* keep = reinterpret_cast<float*>(8);
  Ecat7Imageheader ih;
  Ecat7_2DScanheader sh2;
  Ecat7Scanheader sh3;
  int rc = GetParam() == MatKind::image    ? ecat7ReadImageMatrix(f.get(), 2, 4, &ih, &keep)
           : GetParam() == MatKind::scan2d ? ecat7Read2DScanMatrix(f.get(), 2, 4, &sh2, &keep)
                                           : ecat7ReadScanMatrix(f.get(), 2, 5, &sh3, &keep);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(keep, reinterpret_cast<float*>(8));
  EXPECT_STREQ(ecat7errmsg, "invalid function parameter.\n");
  rc = GetParam() == MatKind::image    ? ecat7ReadImageMatrix(f.get(), 3, 4, &ih, nullptr)
       : GetParam() == MatKind::scan2d ? ecat7Read2DScanMatrix(f.get(), 3, 4, &sh2, nullptr)
                                       : ecat7ReadScanMatrix(f.get(), 3, 5, &sh3, nullptr);
  EXPECT_EQ(rc, 1);
  // A subheader far past the end: the subheader reader's code.
  r = readOne(GetParam(), file, 8388609, 8388612);
  // Any subheader failure becomes 5 here, and the header reader's own code, 3 for a short read,
  // appears in the message's parentheses.
  EXPECT_EQ(r.rc, 5);
  EXPECT_STREQ(ecat7errmsg, "cannot read subheader (3).\n");
}

TEST_P(Matrix, CutAtAnyByte) {
  const auto px = ecat7fx::pixelBytes(6, std::vector<double>(300, 5));  // 600 bytes, 2 blocks
  const auto whole = matrixFile(subFor(GetParam(), 6, 1.0f, 300, 1, 1), px);
  // For an image the subheader ends at 1536 and the file at 2136. A cut at 1535 gives 5, cuts from
  // 1536 to 2135 give 9, and the full length, which the loop includes, gives 0.
  const std::size_t subEnd = 1024 + 512 * static_cast<std::size_t>(subBlocks());
  for (std::size_t len = 0; len <= whole.size(); ++len) {
    const Read r = readOne(GetParam(), nuk::test::CutStream(whole, len).get(), 3, lastOf(600));
    const int want = len < subEnd ? 5 : len < whole.size() ? 9 : 0;
    ASSERT_EQ(r.rc, want) << "cut at " << len;
    ASSERT_EQ(r.null, want != 0) << "cut at " << len;
  }
}

TEST_P(Matrix, TraceAndListing) {
  const auto px = ecat7fx::padded(ecat7fx::pixelBytes(6, {1, 2, 3, 4}));
  const auto file = matrixFile(subFor(GetParam(), 6, 1.0f), px);
  const int last = lastOf(px.size());
  const std::string first = GetParam() == MatKind::image    ? "ecat7ReadImagematrix(fp, 3, "
                            : GetParam() == MatKind::scan2d ? "ecat7Read2DScanMatrix(fp, 3, "
                                                            : "ecat7ReadScanMatrix(fp, 3, ";
  const std::string sub = GetParam() == MatKind::image ? "ecat7ReadImageheader()\n" + littleLine()
                          : GetParam() == MatKind::scan2d
                              ? "ecat7Read2DScanheader()\n"
                              : "ecat7ReadScanheader()\n" + littleLine();
  // The reader asks for the one block the 8 pixel bytes need, starting right after the subheader.
  const std::string data =
      "ecat7ReadMatrixdata(fp, " + std::to_string(3 + subBlocks()) + ", 1, data, 6)\n";
  {
    ECAT7_TEST = 1;
    CaptureStdout out;
    readOne(GetParam(), file, 3, last);
    // The whole output is compared, which also fixes the order: the matrix reader first, then the
    // subheader reader, then the data reader.
    EXPECT_EQ(out.finish(), first + std::to_string(last) + ", hdr, fdata)\n" + sub + data);
  }
  {
    // Level 5 adds a listing of the subheader. The test looks for its opening lines within the
    // output instead of fixing the full text.
    ECAT7_TEST = 5;
    CaptureStdout out;
    readOne(GetParam(), file, 3, last);
    const std::string text = out.finish();
    const std::string title = GetParam() == MatKind::image    ? "ecat7PrintImageheader()\n"
                              : GetParam() == MatKind::scan2d ? "ecat7Print2DScanheader()\n"
                                                              : "ecat7PrintScanheader()\n";
    const std::size_t listing = text.find(title + "data_type := 6 (SUN 2 byte integer)\n");
    ASSERT_NE(listing, std::string::npos) << text;
    EXPECT_GT(text.find(data), listing);  // listed before the data are read
  }
}

INSTANTIATE_TEST_SUITE_P(Ecat7, Matrix,
                         testing::Values(MatKind::image, MatKind::scan2d, MatKind::scan3d),
                         [](const auto& i) {
                           return std::string(i.param == MatKind::image    ? "image"
                                              : i.param == MatKind::scan2d ? "scan2d"
                                                                           : "scan3d");
                         });

// The subheader gives z as 0 but declares two dimensions. If z were counted, the matrix would have
// no pixels; ignored, it has 2 * 2 = 4.
TEST_F(Ecat7Read, ImageWithTwoDimensionsIgnoresZ) {
  const auto px = ecat7fx::padded(ecat7fx::pixelBytes(6, {1, -2, 3, 4}));
  const Read r =
      readOne(MatKind::image, matrixFile(ecat7fx::imageSub(6, 2, 2, 0, 0.5f, 2), px), 3, 4);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.values, (std::vector<float>{0.5f, -1.0f, 1.5f, 2.0f}));
}

TEST_F(Ecat7Read, ScanOf3DSumsThePlanesOfEverySegment) {
  // Planes 1, 1, 0, ...: 8 pixels in one block, read from block 5 although the entry runs to 7.
  {
    const auto px = ecat7fx::padded(ecat7fx::pixelBytes(6, {1, 2, 3, 4, 5, 6, 7, 8}));
    std::vector<std::uint8_t> data = px;
    // The two spare blocks hold 0x7F, which would show up in the values if more than the 16 pixel
    // bytes were used.
    data.resize(3 * 512, 0x7F);
    const Read r =
        readOne(MatKind::scan3d, matrixFile(ecat7fx::scan3DSub(6, 2, 2, {1, 1}, 1.0f), data), 3, 7);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.values, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
  }
  // All 64 segments: 64 planes of 2 x 2.
  std::vector<double> values(256);
  // The values run from -100 to 155. At 4 bytes each they fill two blocks, so with the subheader
  // in blocks 3 and 4 the entry ends at block 6.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i) - 100;
  const auto px = ecat7fx::padded(ecat7fx::pixelBytes(7, values));
  const Read r = readOne(MatKind::scan3d,
                         matrixFile(ecat7fx::scan3DSub(7, 2, 2, std::vector<int>(64, 1), 2.0f), px),
                         3, 4 + static_cast<int>(px.size() / 512));
  ASSERT_EQ(r.rc, 0) << ecat7errmsg;
  ASSERT_EQ(r.values.size(), 256u);
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(r.values[i], 2.0f * static_cast<float>(values[i]));
  // Plane counts whose sum overflows no int but whose pixels do.
  const Read big = readOne(
      MatKind::scan3d,
      matrixFile(ecat7fx::scan3DSub(6, 32767, 32767, std::vector<int>(64, 32767), 1.0f), px), 3,
      100);
  // The planes add up to 64 * 32767 = 2097088, which fits an int, but times 32767 * 32767 the
  // count is about 2.25e15.
  EXPECT_EQ(big.rc, 6);
}

}  // namespace

namespace {

// Seeds of the read fuzz target: NUK_ECAT7_CORPUS=<dir> writes them there.
TEST(Ecat7Corpus, WriteSeeds) {
  // Without the variable the test is reported as skipped, so ordinary runs write no files.
  const char* dir = std::getenv("NUK_ECAT7_CORPUS");
  if (dir == nullptr) GTEST_SKIP() << "NUK_ECAT7_CORPUS not set";
  const auto save = [dir](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen((std::string(dir) + "/" + name).c_str(), "wb");
    // A failed ASSERT returns from this lambda alone, so the test goes on with the remaining seeds
    // and is still marked as failed.
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  using namespace ecat7fx;
  const std::vector<double> values = {1, -2, 3, 4, 5, -6, 7, 8};
  for (int type = 1; type <= 7; ++type) {
    File f(mainHeader(ECAT7_VOLUME16));
    // Two frames with the same pixels but scales of 0.5 and 2; the eight values fill 2 x 2 x 2.
    f.layout({{matnum(1, 1), imageSub(type, 2, 2, 2, 0.5f), padded(pixelBytes(type, values))},
              {matnum(2, 1), imageSub(type, 2, 2, 2, 2.0f), padded(pixelBytes(type, values))}});
    save("image_type" + std::to_string(type), f.bytes);
  }
  {
    File f(mainHeader(ECAT7_2DSCAN));
    f.layout({{matnum(1, 1), scan2DSub(5, 2, 2, 2, 1.0f), padded(pixelBytes(5, values))}});
    save("scan2d_type5", f.bytes);
  }
  {
    File f(mainHeader(ECAT7_3DSCAN));
    f.layout({{matnum(1, 1), scan3DSub(6, 2, 2, {1, 1}, 1.0f), padded(pixelBytes(6, values))}});
    save("scan3d_type6", f.bytes);
  }
  const std::pair<const char*, int> corrections[] = {{"atten", ECAT7_ATTEN},
                                                     {"polmap", ECAT7_POLARMAP},
                                                     {"norm3d", ECAT7_3DNORM},
                                                     {"norm2d", ECAT7_2DNORM}};
  for (const auto& [name, type] : corrections) {
    File f(mainHeader(type));
    Blk sub;
    // The same four leading words serve all four kinds, so one loop can write their seeds.
    sub.i16(0, 5).i16(2, 2).i16(4, 2).i16(6, 2);
    f.layout({{matnum(1, 1), sub, padded(pixelBytes(5, values))}});
    save(name, f.bytes);
  }
  {
    File f(mainHeader(ECAT7_VOLUME16));
    std::vector<Mat> mats;
    for (int i = 0; i < 35; ++i) {
      Mat m{matnum(1 + i, 1), imageSub(6, 2, 2, 1, 1.0f), {}};
      // Marks indices 3, 10, 17, 24 and 31. With 31 entries to a block, the last of these is the
      // first entry of the second directory block.
      m.status = i % 7 == 3 ? -1 : 1;
      mats.push_back(m);
    }
    f.layout(mats);
    save("two_dirblocks_deleted", f.bytes);
  }
  {
    // About 1 MB: 32 directory blocks of 31 small volumes each.
    File f(mainHeader(ECAT7_VOLUME16));
    std::vector<Mat> mats;
    // Frames stop at 500, within the 511 that the 9-bit field can hold, and the rest go to plane
    // 2. Each matrix takes one subheader block and one block for its 64 pixel bytes, so 992 of
    // them come to about 1 MB.
    for (int i = 0; i < 31 * 32; ++i)
      mats.push_back({matnum(1 + i % 500, 1 + i / 500), imageSub(6, 4, 4, 2, 0.5f),
                      padded(pixelBytes(6, std::vector<double>(32, i % 100)))});
    f.layout(mats);
    save("chained_dirblocks_1mb", f.bytes);
  }
  // 4 MB of full directory blocks (250,000 entries): a list whose cost grows faster than its
  // length exceeds the target's per-input time limit on it.
  save("chained_dirblocks_only_4mb", ecat7fx::chainedDirectoryFile(4u << 20));
  {
    // Ends right after its last pixel byte while the directory claims more.
    File f(mainHeader(ECAT7_VOLUME16));
    f.layout({{matnum(1, 1), imageSub(6, 3, 1, 1, 1.0f), pixelBytes(6, {1, 2, 3})}});
    // Rewrites the first entry after the layout, so its end block says 50 while the file stops 6
    // bytes into block 4.
    f.setEntry(2, 0, matnum(1, 1), 3, 50);
    save("ends_after_last_pixel", f.bytes);
  }
}

}  // namespace
