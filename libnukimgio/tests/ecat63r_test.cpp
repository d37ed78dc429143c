// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/ecat63r.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ecat63_fixture.hpp"
#include "ecat63_golden.hpp"
#include "libnukimgio/ecat63p.h"
#include "libnukmisc/swap.h"
#include "nuk/testutil.hpp"

namespace {

using ecat63fx::Blk;
using nuk::test::CaptureStdout;
using nuk::test::CutStream;
using nuk::test::TempFile;

// Copies a block into the byte vector that TempFile and CutStream take, so a lone block becomes a
// whole file. A main header made this way is 512 bytes with nothing after it, which is enough for
// the main header reader.
std::vector<std::uint8_t> toFile(const Blk& b) { return {b.bytes().begin(), b.bytes().end()}; }

// Resets the shared switches around each test.
class Ecat63Read : public testing::Test {
 protected:
  // ECAT63_TEST is a global trace level and ecat63errmsg a global buffer, so both would leak from
  // one test into the next. The marker text lets a test prove that a reader left the message
  // alone: the header readers report through their return code, while the matrix readers also
  // write a message on failure.
  void SetUp() override {
    ECAT63_TEST = 0;
    std::strcpy(ecat63errmsg, "untouched");
  }
  // Tests that raise the trace level leave it raised when they end or when an ASSERT stops them.
  // The golden and number tests do not use this fixture, so without this reset they could run with
  // tracing still on.
  void TearDown() override { ECAT63_TEST = 0; }
};

// --- numbers --------------------------------------------------------------------------

struct RealCase {
  // Doubles as the gtest case name, so it has to be unique within the table and made of letters,
  // digits and underscores.
  const char* name;
  // The four bytes in file order, before any swapping.
  std::array<unsigned char, 4> in;
  int vax;
  // The expected result is held as raw bits because a float comparison could not tell -0 from +0.
  std::uint32_t bits;
};
// A VAX real is two little-endian 16-bit words, high word first, and its value is a quarter of the
// same bits read as IEEE. For one_vax, 80 40 00 00 gives 0x40800000, and taking 2 off the exponent
// (0x01000000) gives 0x3F800000, which is 1.0. All-zero input must skip that subtraction to stay
// zero. In borrow_to_inf, 0x00800000 minus 0x01000000 wraps to 0xFF800000, which is minus
// infinity, and the table pins that result.
constexpr RealCase kReals[] = {
    {"zero_vax", {0x00, 0x00, 0x00, 0x00}, 1, 0x00000000},
    {"zero_ieee", {0x00, 0x00, 0x00, 0x00}, 0, 0x00000000},
    {"one_vax", {0x80, 0x40, 0x00, 0x00}, 1, 0x3F800000},
    {"one_ieee", {0x00, 0x00, 0x80, 0x3F}, 0, 0x3F800000},
    {"minus_zero_vax", {0x00, 0x81, 0x00, 0x00}, 1, 0x80000000},
    {"low_word_vax", {0x80, 0x40, 0x34, 0x12}, 1, 0x3F801234},
    {"borrow_to_inf", {0x80, 0x00, 0x00, 0x00}, 1, 0xFF800000},
    {"ieee_bytes_in_order", {0x78, 0x56, 0x34, 0x12}, 0, 0x12345678},
};
// gtest finds this overload by argument lookup and prints the case name in failures instead of a
// dump of the struct's bytes.
void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name; }
class ReadReal : public testing::TestWithParam<RealCase> {};
TEST_P(ReadReal, GivesBitPattern) {
  const auto in = GetParam().in;
  // The last argument is the byte order of the machine running the test, so the expected bits are
  // the same on either kind of host.
  const float f = ecat63rFloat(in.data(), GetParam().vax, little_endian());
  EXPECT_EQ(std::bit_cast<std::uint32_t>(f), GetParam().bits);
}
INSTANTIATE_TEST_SUITE_P(Ecat63, ReadReal, testing::ValuesIn(kReals),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Ecat63Numbers, IntsAreLittleEndianUnderEveryForm) {
  const unsigned char one[4] = {0x01, 0x00, 0x00, 0x00};
  const unsigned char minus[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // Reading starts at index 1, so the integer begins one byte past the array start. Bytes 04 03 02
  // 81 in little-endian order give 0x81020304, whose top bit also makes the result negative.
  const unsigned char mixed[5] = {0x00, 0x04, 0x03, 0x02, 0x81};  // unaligned start
  // The VAX flag changes how reals are decoded but must make no difference to integers.
  for (int vax : {0, 1}) {
    EXPECT_EQ(ecat63rInt(one, vax, little_endian()), 1);
    EXPECT_EQ(ecat63rInt(minus, vax, little_endian()), -1);
    EXPECT_EQ(ecat63rInt(mixed + 1, vax, little_endian()), static_cast<int>(0x81020304u));
  }
}

TEST(Ecat63Numbers, PixelBytesByCode) {
  // Codes outside 1 to 7 have no pixel size and give 0. The last two rows show that just the low
  // 16 bits of the code count: 65537 acts as 1 (one byte) and 65542 as 6 (two bytes).
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4},  {4, 4},     {5, 4},
                                       {6, 2}, {7, 4}, {8, 0}, {-1, 0}, {65537, 1}, {65536 + 6, 2}};
  for (auto [code, bytes] : cases) EXPECT_EQ(ecat63pxlbytes(code), bytes) << code;
}

// --- main header ------------------------------------------------------------------------

// Text of width n at off holds 'A' + (byte offset % 26) in every byte.
void patternText(Blk& b, std::size_t off, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    b.byte(off + i, static_cast<std::uint8_t>('A' + (off + i) % 26));
}
// Checks exactly n bytes and needs no terminator, since fixed-width header fields may fill their
// whole width. The ASSERT leaves this helper at the first wrong byte, but the calling test goes on
// with its next field.
void expectText(const char* field, std::size_t off, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    ASSERT_EQ(field[i], static_cast<char>('A' + (off + i) % 26)) << "byte " << off + i;
}
// Every int16 field holds its own offset, every int32 offset * 65537, every real offset + 0.25:
// a field read from the wrong place shows at once.
std::int32_t i32At(std::size_t off) { return static_cast<std::int32_t>(off * 65537); }
// The quarter is a power of two, so values such as 86.25 are exact as VAX and as IEEE reals and
// can be compared with plain equality.
float realAt(std::size_t off) { return static_cast<float>(off) + 0.25f; }

// Builds a main header that must still pass the reader's checks, so not every field can hold its
// offset: the format is ECAT63, data_type is the parameter and file_type is 2. The calibration
// factor at 154 becomes 154.25, which is inside the accepted range. Reals are encoded in the form
// that the data type implies.
Blk fullMainBlock(int dataType) {
  const bool vax = ecat63fx::readsVax(dataType);
  Blk b;
  b.text(0, "ECAT63");
  patternText(b, 6, 8);
  patternText(b, 14, 14);
  patternText(b, 28, 20);
  b.i16(48, 48).i16(50, dataType).i16(52, 52).i16(54, 2);
  patternText(b, 56, 10);
  for (int off = 66; off <= 76; off += 2) b.i16(off, off);
  patternText(b, 78, 8);
  b.real(86, realAt(86), vax);
  patternText(b, 90, 32);
  for (int off : {122, 126, 130, 140, 144, 154, 384, 448, 458}) b.real(off, realAt(off), vax);
  for (int off :
       {134, 136, 138, 148, 150, 152, 158, 160, 350, 352, 354, 376, 378, 380, 382, 452, 454, 456})
    b.i16(off, off);
  patternText(b, 162, 12);
  patternText(b, 174, 16);
  patternText(b, 190, 32);
  patternText(b, 222, 1);
  patternText(b, 223, 10);
  patternText(b, 233, 10);
  patternText(b, 243, 10);
  patternText(b, 253, 1);
  patternText(b, 254, 32);
  patternText(b, 286, 32);
  patternText(b, 318, 32);
  patternText(b, 356, 20);
  for (int i = 0; i < 15; ++i) b.real(388 + 4 * i, realAt(388 + 4 * i), vax);
  patternText(b, 462, 10);
  // The trailing filler is negative so that it cannot be mistaken for a field holding its positive
  // offset. Twenty values of two bytes from 472 end exactly at byte 512.
  for (int i = 0; i < 20; ++i) b.i16(472 + 2 * i, -(472 + 2 * i));
  return b;
}

// Ecat63Read already supplies testing::Test, so the parameter comes from WithParamInterface.
// Deriving from TestWithParam as well would bring in a second Test base.
class MainheaderForm : public Ecat63Read, public testing::WithParamInterface<int> {};

TEST_P(MainheaderForm, EveryFieldFromItsOffset) {
  const int dataType = GetParam();
  TempFile f(toFile(fullMainBlock(dataType)));
  Ecat63Mainheader h;
  // A field that the reader fails to set keeps the 0x55 pattern and so fails its comparison, where
  // a zeroed or leftover struct might happen to match.
  std::memset(&h, 0x55, sizeof h);
  ASSERT_EQ(ecat63ReadMainheader(f.get(), &h), 0);
  // The reader must consume exactly one 512-byte block and leave the stream at its end.
  EXPECT_EQ(std::ftell(f.get()), 512);
  EXPECT_EQ(std::memcmp(h.ecat_format, "ECAT63", 6), 0);
  expectText(h.ecat_format + 6, 6, 8);
  expectText(h.fill1, 14, 14);
  expectText(h.original_file_name, 28, 20);
  EXPECT_EQ(h.sw_version, 48);
  EXPECT_EQ(h.data_type, dataType);
  EXPECT_EQ(h.system_type, 52);
  EXPECT_EQ(h.file_type, 2);
  expectText(h.node_id, 56, 10);
  EXPECT_EQ(h.scan_start_day, 66);
  EXPECT_EQ(h.scan_start_month, 68);
  EXPECT_EQ(h.scan_start_year, 70);
  EXPECT_EQ(h.scan_start_hour, 72);
  EXPECT_EQ(h.scan_start_minute, 74);
  EXPECT_EQ(h.scan_start_second, 76);
  expectText(h.isotope_code, 78, 8);
  EXPECT_EQ(h.isotope_halflife, realAt(86));
  expectText(h.radiopharmaceutical, 90, 32);
  EXPECT_EQ(h.gantry_tilt, realAt(122));
  EXPECT_EQ(h.gantry_rotation, realAt(126));
  EXPECT_EQ(h.bed_elevation, realAt(130));
  EXPECT_EQ(h.rot_source_speed, 134);
  EXPECT_EQ(h.wobble_speed, 136);
  EXPECT_EQ(h.transm_source_type, 138);
  EXPECT_EQ(h.axial_fov, realAt(140));
  EXPECT_EQ(h.transaxial_fov, realAt(144));
  EXPECT_EQ(h.transaxial_samp_mode, 148);
  EXPECT_EQ(h.coin_samp_mode, 150);
  EXPECT_EQ(h.axial_samp_mode, 152);
  EXPECT_EQ(h.calibration_factor, realAt(154));
  EXPECT_EQ(h.calibration_units, 158);
  EXPECT_EQ(h.compression_code, 160);
  expectText(h.study_name, 162, 12);
  expectText(h.patient_id, 174, 16);
  expectText(h.patient_name, 190, 32);
  expectText(&h.patient_sex, 222, 1);
  expectText(h.patient_age, 223, 10);
  expectText(h.patient_height, 233, 10);
  expectText(h.patient_weight, 243, 10);
  expectText(&h.patient_dexterity, 253, 1);
  expectText(h.physician_name, 254, 32);
  expectText(h.operator_name, 286, 32);
  expectText(h.study_description, 318, 32);
  EXPECT_EQ(h.acquisition_type, 350);
  EXPECT_EQ(h.bed_type, 352);
  EXPECT_EQ(h.septa_type, 354);
  expectText(h.facility_name, 356, 20);
  EXPECT_EQ(h.num_planes, 376);
  EXPECT_EQ(h.num_frames, 378);
  EXPECT_EQ(h.num_gates, 380);
  EXPECT_EQ(h.num_bed_pos, 382);
  EXPECT_EQ(h.init_bed_position, realAt(384));
  for (int i = 0; i < 15; ++i) EXPECT_EQ(h.bed_offset[i], realAt(388 + 4 * i)) << i;
  EXPECT_EQ(h.plane_separation, realAt(448));
  EXPECT_EQ(h.lwr_sctr_thres, 452);
  EXPECT_EQ(h.lwr_true_thres, 454);
  EXPECT_EQ(h.upr_true_thres, 456);
  EXPECT_EQ(h.collimator, realAt(458));
  expectText(h.user_process_code, 462, 10);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(h.fill2[i], -(472 + 2 * i)) << i;
}
// 1 and 4 carry VAX reals, 5 and 7 IEEE.
INSTANTIATE_TEST_SUITE_P(Ecat63, MainheaderForm, testing::Values(1, 2, 4, 5, 7));

// One change to a valid main header, with the code the reader must then return.
struct MainCheck {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing. It edits
  // the block in place after the valid header has been built.
  void (*change)(Blk&);
  int rc;
};
// Return codes are 3 for the format, 5 for the data type, 6 for the calibration factor and 7 for
// the file type. Both ends of the calibration range, 0 and 1.0E12, are accepted. NaN is accepted
// too: comparisons with NaN are false, so a test for "below 0 or above the maximum" lets it
// through, while a rewritten test for "not inside the range" would reject it. Type 8 makes the
// reals IEEE, so that row rewrites the calibration in IEEE form to leave the type as the one bad
// field.
const MainCheck kMainChecks[] = {
    {"valid", [](Blk&) {}, 0},
    {"empty_format", [](Blk& b) { b.text(0, std::string(14, '\0')); }, 0},
    {"other_format", [](Blk& b) { b.text(0, "ECAT72"); }, 3},
    {"data_type_0", [](Blk& b) { b.i16(50, 0); }, 5},
    {"data_type_8", [](Blk& b) { b.i16(50, 8).real(154, 1.0f, false); }, 5},
    {"calibration_0", [](Blk& b) { b.real(154, 0.0f, true); }, 0},
    {"calibration_max", [](Blk& b) { b.real(154, 1.0E12f, true); }, 0},
    {"calibration_above", [](Blk& b) { b.real(154, 1.1E12f, true); }, 6},
    {"calibration_negative", [](Blk& b) { b.real(154, -0.5f, true); }, 6},
    {"calibration_nan", [](Blk& b) { b.real(154, std::nanf(""), true); }, 0},
    {"file_type_0", [](Blk& b) { b.i16(54, 0); }, 7},
    {"file_type_5", [](Blk& b) { b.i16(54, 5); }, 7},
};

TEST_F(Ecat63Read, MainheaderChecks) {
  for (const MainCheck& c : kMainChecks) {
    SCOPED_TRACE(c.name);
    Blk b = ecat63fx::mainHeader();
    c.change(b);
    TempFile f(toFile(b));
    Ecat63Mainheader h{};
    EXPECT_EQ(ecat63ReadMainheader(f.get(), &h), c.rc);
  }
  // Checked once after the whole table, so it covers the rejected headers as well as the accepted
  // ones.
  EXPECT_STREQ(ecat63errmsg, "untouched");
}

TEST_F(Ecat63Read, MainheaderRejectedStillFilled) {
  // data_type 0 reads its reals as VAX, 8 as IEEE, before the header is rejected.
  Blk vax = ecat63fx::mainHeader(0);
  // The half-life is rounded to float before it is stored, so it must come back bit for bit equal
  // to 109.8f. Decoding it in the wrong form would give a quite different number.
  vax.real(86, 109.8f, true);
  Blk ieee = ecat63fx::mainHeader(8);
  ieee.real(86, 109.8f, false);
  for (const Blk* b : {&vax, &ieee}) {
    TempFile f(toFile(*b));
    Ecat63Mainheader h{};
    // Code 5 is the data type rejection. The half-life check after it shows that the fields are
    // decoded before validation, so a caller can still look at a rejected header.
    EXPECT_EQ(ecat63ReadMainheader(f.get(), &h), 5);
    EXPECT_EQ(h.isotope_halflife, 109.8f);
  }
}

TEST_F(Ecat63Read, MainheaderFillsEmptyFormat) {
  Blk b = ecat63fx::mainHeader();
  // Seven NULs make the format an empty string, and the letters after them act as a marker in the
  // rest of the 14-byte field.
  b.text(0, std::string(7, '\0')).text(7, "XYZWVUT");
  TempFile f(toFile(b));
  Ecat63Mainheader h{};
  ECAT63_TEST = 1;
  CaptureStdout out;
  ASSERT_EQ(ecat63ReadMainheader(f.get(), &h), 0);
  // With tracing on, the format is printed once as read and once more after it has been filled in.
  EXPECT_EQ(out.finish(), "ecat63ReadMainheader()\necat_format=''\necat_format='ECAT63'\n");
  // All 14 bytes are compared. The reader must write the name and its terminator and leave the
  // seven bytes behind them alone, so a fill that pads the field with zeros would fail here.
  EXPECT_EQ(std::memcmp(h.ecat_format, "ECAT63\0XYZWVUT", 14), 0);
}

TEST_F(Ecat63Read, MainheaderMessagesWhenTraced) {
  struct {
    void (*change)(Blk&);
    const char* text;
  } cases[] = {
      {[](Blk& b) { b.i16(50, 9); }, "Invalid data types; probable conversion error.\n"},
      {[](Blk& b) { b.real(154, -1.0f, true); },
       "Invalid calibration factor; possible conversion error.\n"},
      {[](Blk& b) { b.i16(54, 9); }, "Invalid file types; probable conversion error.\n"},
  };
  for (const auto& c : cases) {
    Blk b = ecat63fx::mainHeader();
    c.change(b);
    TempFile f(toFile(b));
    Ecat63Mainheader h{};
    ECAT63_TEST = 1;
    CaptureStdout out;
    ecat63ReadMainheader(f.get(), &h);
    // The trace comes first and the reason for the rejection last, with one message per header.
    // The whole output is compared, so an extra line fails as well.
    EXPECT_EQ(out.finish(), std::string("ecat63ReadMainheader()\necat_format='ECAT63'\n") + c.text);
  }
}

TEST_F(Ecat63Read, MainheaderCutAtAnyByte) {
  const std::vector<std::uint8_t> whole = toFile(ecat63fx::mainHeader());
  // Covers every short length from 0 to 511. A partial block must give 2 even when the cut falls
  // after the last field of interest, because the reader wants the full 512 bytes.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    CutStream f(whole, n);
    Ecat63Mainheader h{};
    ASSERT_EQ(ecat63ReadMainheader(f.get(), &h), 2) << n;
  }
  Ecat63Mainheader h{};
  // A null stream or a null header is a parameter error, code 1, which is distinct from the read
  // failure above.
  EXPECT_EQ(ecat63ReadMainheader(nullptr, &h), 1);
  TempFile f(whole);
  EXPECT_EQ(ecat63ReadMainheader(f.get(), nullptr), 1);
}

// --- subheaders -------------------------------------------------------------------------

Blk fullImageBlock(int dataType) {
  const bool vax = ecat63fx::readsVax(dataType);
  Blk b;
  patternText(b, 0, 126);
  b.i16(126, dataType);
  for (int off : {128, 132, 134, 176, 178, 200, 202, 204, 206, 236, 376, 380, 382, 384, 386})
    b.i16(off, off);
  for (int off : {160, 164, 168, 172, 184, 188, 296, 300, 304, 308, 312, 388, 392})
    b.real(off, realAt(off), vax);
  for (int off : {192, 196, 208, 238, 242, 246}) b.i32(off, i32At(off));
  for (int i = 0; i < 6; ++i) b.real(396 + 4 * i, realAt(396 + 4 * i), vax);
  patternText(b, 420, 40);
  // The negative filler starts at 460, and 26 two-byte values bring it to the block's end at 512.
  for (int i = 0; i < 26; ++i) b.i16(460 + 2 * i, -(460 + 2 * i));
  return b;
}

// Runs each subheader layout with data types from both real encodings. The main header in the file
// stays the default one, so the encoding has to follow the data type at offset 126 of the
// subheader itself.
class SubheaderForm : public Ecat63Read, public testing::WithParamInterface<int> {};

TEST_P(SubheaderForm, ImageFieldsFromTheirOffsets) {
  const int dt = GetParam();
  ecat63fx::File file(ecat63fx::mainHeader());
  // Blocks are numbered from 1, so block 3 starts at byte 1024.
  file.put(3, fullImageBlock(dt));
  TempFile f(file.bytes);
  Ecat63Imageheader h;
  std::memset(&h, 0x55, sizeof h);
  ASSERT_EQ(ecat63ReadImageheader(f.get(), 3, &h), 0);
  expectText(h.fill1, 0, 126);
  EXPECT_EQ(h.data_type, dt);
  EXPECT_EQ(h.num_dimensions, 128);
  EXPECT_EQ(h.dimension_1, 132);
  EXPECT_EQ(h.dimension_2, 134);
  EXPECT_EQ(h.x_origin, realAt(160));
  EXPECT_EQ(h.y_origin, realAt(164));
  EXPECT_EQ(h.recon_scale, realAt(168));
  EXPECT_EQ(h.quant_scale, realAt(172));
  EXPECT_EQ(h.image_min, 176);
  EXPECT_EQ(h.image_max, 178);
  EXPECT_EQ(h.pixel_size, realAt(184));
  EXPECT_EQ(h.slice_width, realAt(188));
  EXPECT_EQ(h.frame_duration, i32At(192));
  EXPECT_EQ(h.frame_start_time, i32At(196));
  EXPECT_EQ(h.slice_location, 200);
  EXPECT_EQ(h.recon_start_hour, 202);
  EXPECT_EQ(h.recon_start_minute, 204);
  EXPECT_EQ(h.recon_start_second, 206);
  EXPECT_EQ(h.recon_duration, i32At(208));
  EXPECT_EQ(h.filter_code, 236);
  EXPECT_EQ(h.scan_matrix_num, i32At(238));
  EXPECT_EQ(h.norm_matrix_num, i32At(242));
  EXPECT_EQ(h.atten_cor_matrix_num, i32At(246));
  EXPECT_EQ(h.image_rotation, realAt(296));
  EXPECT_EQ(h.plane_eff_corr_fctr, realAt(300));
  EXPECT_EQ(h.decay_corr_fctr, realAt(304));
  EXPECT_EQ(h.loss_corr_fctr, realAt(308));
  EXPECT_EQ(h.intrinsic_tilt, realAt(312));
  EXPECT_EQ(h.processing_code, 376);
  EXPECT_EQ(h.quant_units, 380);
  EXPECT_EQ(h.recon_start_day, 382);
  EXPECT_EQ(h.recon_start_month, 384);
  EXPECT_EQ(h.recon_start_year, 386);
  EXPECT_EQ(h.ecat_calibration_fctr, realAt(388));
  EXPECT_EQ(h.well_counter_cal_fctr, realAt(392));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(h.filter_params[i], realAt(396 + 4 * i)) << i;
  expectText(h.annotation, 420, 40);
  for (int i = 0; i < 26; ++i) EXPECT_EQ(h.fill2[i], -(460 + 2 * i)) << i;
}

// The scan layout reuses offsets that mean something else in an image subheader: 192 is a 16-bit
// scan_min here and a 32-bit duration there. Here the scale at 182 and the duration at 460 are the
// fields that the reader checks, and both receive acceptable values.
TEST_P(SubheaderForm, ScanFieldsFromTheirOffsets) {
  const int dt = GetParam();
  const bool vax = ecat63fx::readsVax(dt);
  Blk b;
  patternText(b, 0, 126);
  b.i16(126, dt);
  for (int off : {132, 134, 136, 138, 170, 192, 194}) b.i16(off, off);
  for (int off : {146, 166, 182, 444, 448, 464}) b.real(off, realAt(off), vax);
  for (int off : {172, 176, 196, 200, 204, 208, 452, 456, 460}) b.i32(off, i32At(off));
  // Thirty-two reals in a row from 316 cover two arrays of 16. The first takes 64 bytes, so the
  // second starts at 380.
  for (int i = 0; i < 32; ++i) b.real(316 + 4 * i, realAt(316 + 4 * i), vax);
  for (int i = 0; i < 22; ++i) b.i16(468 + 2 * i, -(468 + 2 * i));
  ecat63fx::File file(ecat63fx::mainHeader());
  file.put(4, b);
  TempFile f(file.bytes);
  Ecat63Scanheader h;
  std::memset(&h, 0x55, sizeof h);
  ASSERT_EQ(ecat63ReadScanheader(f.get(), 4, &h), 0);
  expectText(h.fill1, 0, 126);
  EXPECT_EQ(h.data_type, dt);
  EXPECT_EQ(h.dimension_1, 132);
  EXPECT_EQ(h.dimension_2, 134);
  EXPECT_EQ(h.smoothing, 136);
  EXPECT_EQ(h.processing_code, 138);
  EXPECT_EQ(h.sample_distance, realAt(146));
  EXPECT_EQ(h.isotope_halflife, realAt(166));
  EXPECT_EQ(h.frame_duration_sec, 170);
  EXPECT_EQ(h.gate_duration, i32At(172));
  EXPECT_EQ(h.r_wave_offset, i32At(176));
  EXPECT_EQ(h.scale_factor, realAt(182));
  EXPECT_EQ(h.scan_min, 192);
  EXPECT_EQ(h.scan_max, 194);
  EXPECT_EQ(h.prompts, i32At(196));
  EXPECT_EQ(h.delayed, i32At(200));
  EXPECT_EQ(h.multiples, i32At(204));
  EXPECT_EQ(h.net_trues, i32At(208));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(h.cor_singles[i], realAt(316 + 4 * i)) << i;
    EXPECT_EQ(h.uncor_singles[i], realAt(380 + 4 * i)) << i;
  }
  EXPECT_EQ(h.tot_avg_cor, realAt(444));
  EXPECT_EQ(h.tot_avg_uncor, realAt(448));
  EXPECT_EQ(h.total_coin_rate, i32At(452));
  EXPECT_EQ(h.frame_start_time, i32At(456));
  EXPECT_EQ(h.frame_duration, i32At(460));
  EXPECT_EQ(h.loss_correction_fctr, realAt(464));
  for (int i = 0; i < 22; ++i) EXPECT_EQ(h.fill2[i], -(468 + 2 * i)) << i;
}

// Both kinds sit in one file, at blocks 3 and 4, because their layouts overlap: offset 186 is a
// real in the attenuation subheader and a 16-bit hour in the normalization one. Offset 182 holds
// the scale in both.
TEST_P(SubheaderForm, AttnAndNormFieldsFromTheirOffsets) {
  const int dt = GetParam();
  const bool vax = ecat63fx::readsVax(dt);
  Blk a;
  a.i16(126, dt).i16(128, 128).i16(132, 132).i16(134, 134);
  // Eight consecutive reals, from 182 to 210 in steps of 4, fill the scale and the seven geometry
  // fields that follow.
  for (int off = 182; off <= 210; off += 4) a.real(off, realAt(off), vax);
  Blk n;
  n.i16(126, dt)
      .i16(132, 132)
      .i16(134, 134)
      .real(182, realAt(182), vax)
      .real(198, realAt(198), vax);
  for (int off = 186; off <= 196; off += 2) n.i16(off, off);
  ecat63fx::File file(ecat63fx::mainHeader());
  file.put(3, a);
  file.put(4, n);
  TempFile f(file.bytes);
  Ecat63Attnheader ah;
  ASSERT_EQ(ecat63ReadAttnheader(f.get(), 3, &ah), 0);
  EXPECT_EQ(ah.data_type, dt);
  EXPECT_EQ(ah.attenuation_type, 128);
  EXPECT_EQ(ah.dimension_1, 132);
  EXPECT_EQ(ah.dimension_2, 134);
  EXPECT_EQ(ah.scale_factor, realAt(182));
  EXPECT_EQ(ah.x_origin, realAt(186));
  EXPECT_EQ(ah.y_origin, realAt(190));
  EXPECT_EQ(ah.x_radius, realAt(194));
  EXPECT_EQ(ah.y_radius, realAt(198));
  EXPECT_EQ(ah.tilt_angle, realAt(202));
  EXPECT_EQ(ah.attenuation_coeff, realAt(206));
  EXPECT_EQ(ah.sample_distance, realAt(210));
  Ecat63Normheader nh;
  ASSERT_EQ(ecat63ReadNormheader(f.get(), 4, &nh), 0);
  EXPECT_EQ(nh.data_type, dt);
  EXPECT_EQ(nh.dimension_1, 132);
  EXPECT_EQ(nh.dimension_2, 134);
  EXPECT_EQ(nh.scale_factor, realAt(182));
  EXPECT_EQ(nh.norm_hour, 186);
  EXPECT_EQ(nh.norm_minute, 188);
  EXPECT_EQ(nh.norm_second, 190);
  EXPECT_EQ(nh.norm_day, 192);
  EXPECT_EQ(nh.norm_month, 194);
  EXPECT_EQ(nh.norm_year, 196);
  EXPECT_EQ(nh.fov_source_width, realAt(198));
}
INSTANTIATE_TEST_SUITE_P(Ecat63, SubheaderForm, testing::Values(1, 4, 5, 7));

// The golden table of each header kind, read through the public readers from a file whose
// block 1 (main header) or block 3 (subheaders) is the hand-built block.
template <class Kind>
class GoldenRead : public testing::Test {};
using GoldenSubKinds = testing::Types<ecat63golden::ImageKind, ecat63golden::ScanKind,
                                      ecat63golden::AttnKind, ecat63golden::NormKind>;
// Runs the golden test once per header kind. The kind supplies the record type and the reader, so
// another kind is added to the type list and needs no new test body.
TYPED_TEST_SUITE(GoldenRead, GoldenSubKinds);

TYPED_TEST(GoldenRead, SubheaderGivesTheGoldenRecord) {
  // The loop variable is a short, the width that the data type has in the headers.
  for (short dataType : {1, 2, 4, 5, 6}) {
    SCOPED_TRACE(dataType);
    ecat63golden::Golden g;
    const auto h = ecat63golden::subheader<TypeParam>(g, dataType);
    ecat63fx::File file(ecat63fx::mainHeader());
    file.put(3, g.block);
    TempFile f(file.bytes);
    typename TypeParam::Rec back;
    // memcmp also compares padding between members. Clearing the record first keeps those bytes
    // from holding stack leftovers, so do not replace this with a default-initialized struct.
    std::memset(&back, 0, sizeof back);
    ASSERT_EQ(TypeParam::readHeader(f.get(), 3, &back), 0);
    EXPECT_EQ(std::memcmp(&back, &h, sizeof h), 0);
  }
}

TEST(GoldenRead, MainheaderGivesTheGoldenRecord) {
  for (short dataType : {1, 2, 4, 5, 6}) {
    SCOPED_TRACE(dataType);
    ecat63golden::Golden g;
    Ecat63Mainheader h = ecat63golden::mainHeader(g, dataType);
    // The golden block leaves the format field empty, so the expected record has to be adjusted to
    // what the reader fills in before the two can be compared.
    std::memset(h.ecat_format, 0, sizeof h.ecat_format);
    std::memcpy(h.ecat_format, "ECAT63", 6);  // what the reader puts into an empty field
    TempFile f(toFile(g.block));
    Ecat63Mainheader back;
    std::memset(&back, 0, sizeof back);
    ASSERT_EQ(ecat63ReadMainheader(f.get(), &back), 0);
    EXPECT_EQ(std::memcmp(&back, &h, sizeof h), 0);
  }
}

// Reads block 3 of a file whose block 3 is b with the reader of one kind.
int readKind(char kind, const Blk& b, int blk = 3) {
  ecat63fx::File file(ecat63fx::mainHeader());
  file.put(3, b);
  TempFile f(file.bytes);
  switch (kind) {
    case 'i': {
      Ecat63Imageheader h;
      return ecat63ReadImageheader(f.get(), blk, &h);
    }
    case 's': {
      Ecat63Scanheader h;
      return ecat63ReadScanheader(f.get(), blk, &h);
    }
    case 'a': {
      Ecat63Attnheader h;
      return ecat63ReadAttnheader(f.get(), blk, &h);
    }
    default: {
      Ecat63Normheader h;
      return ecat63ReadNormheader(f.get(), blk, &h);
    }
  }
}

// Valid subheader of each kind: data type 2, scale 1, duration 1000.
Blk validSub(char kind) {
  Blk b;
  b.i16(126, 2).i16(132, 4).i16(134, 1);
  if (kind == 'i') b.real(172, 1.0f, true).i32(192, 1000);
  if (kind == 's') b.real(182, 1.0f, true).i32(460, 1000);
  if (kind == 'a' || kind == 'n') b.real(182, 1.0f, true);
  return b;
}

// Like MainCheck, with the kind deciding both the starting block and the reader.
struct SubCheck {
  const char* name;
  char kind;
  void (*change)(Blk&);
  int rc;
};
// Across the kinds, 4 means the data type, 5 the calibration or scale and 6 the duration. A zero
// image calibration is fine, but a zero scale is rejected for scan, attenuation and normalization.
// The row with both a bad type and a bad duration must give 4, which fixes the order of the
// checks. The normalization reader accepts type 0, so adding a type check there would change what
// files it takes.
const SubCheck kSubChecks[] = {
    {"image_valid", 'i', [](Blk&) {}, 0},
    {"image_type_0", 'i', [](Blk& b) { b.i16(126, 0); }, 4},
    {"image_type_8", 'i', [](Blk& b) { b.i16(126, 8); }, 4},
    {"image_calibration_0", 'i', [](Blk& b) { b.real(388, 0.0f, true); }, 0},
    {"image_calibration_max", 'i', [](Blk& b) { b.real(388, 1.0E10f, true); }, 0},
    {"image_calibration_above", 'i', [](Blk& b) { b.real(388, 2.0E10f, true); }, 5},
    {"image_calibration_negative", 'i', [](Blk& b) { b.real(388, -1.0f, true); }, 5},
    {"image_calibration_nan", 'i', [](Blk& b) { b.real(388, std::nanf(""), true); }, 0},
    {"image_duration_negative", 'i', [](Blk& b) { b.i32(192, -1); }, 6},
    {"image_type_before_duration", 'i', [](Blk& b) { b.i16(126, 0).i32(192, -1); }, 4},
    {"scan_valid", 's', [](Blk&) {}, 0},
    {"scan_type_0", 's', [](Blk& b) { b.i16(126, 0); }, 4},
    {"scan_scale_0", 's', [](Blk& b) { b.real(182, 0.0f, true); }, 5},
    {"scan_scale_max", 's', [](Blk& b) { b.real(182, 1.0E8f, true); }, 0},
    {"scan_scale_above", 's', [](Blk& b) { b.real(182, 2.0E8f, true); }, 5},
    {"scan_duration_negative", 's', [](Blk& b) { b.i32(460, -5); }, 6},
    {"attn_valid", 'a', [](Blk&) {}, 0},
    {"attn_type_9", 'a', [](Blk& b) { b.i16(126, 9); }, 4},
    {"attn_scale_0", 'a', [](Blk& b) { b.real(182, 0.0f, true); }, 5},
    {"norm_valid", 'n', [](Blk&) {}, 0},
    {"norm_type_0_unchecked", 'n', [](Blk& b) { b.i16(126, 0).real(182, 1.0f, true); }, 0},
    {"norm_scale_0", 'n', [](Blk& b) { b.real(182, 0.0f, true); }, 5},
};

TEST_F(Ecat63Read, SubheaderChecks) {
  for (const SubCheck& c : kSubChecks) {
    SCOPED_TRACE(c.name);
    Blk b = validSub(c.kind);
    c.change(b);
    EXPECT_EQ(readKind(c.kind, b), c.rc);
  }
  EXPECT_STREQ(ecat63errmsg, "untouched");
}

TEST_F(Ecat63Read, SubheaderPlaceAndLength) {
  for (char kind : {'i', 's', 'a', 'n'}) {
    SCOPED_TRACE(kind);
    // Blocks below 2 are refused as parameter errors before any data counts: block 1 is the main
    // header and 0 is not a block number.
    EXPECT_EQ(readKind(kind, validSub(kind), 1), 1);
    EXPECT_EQ(readKind(kind, validSub(kind), 0), 1);
    EXPECT_EQ(readKind(kind, validSub(kind), 4), 3);        // past the end of the file
    EXPECT_EQ(readKind(kind, validSub(kind), INT_MAX), 3);  // far past it, no wrap
  }
  // Block 2 is accepted here (the matrix readers want 3 or more).
  ecat63fx::File file(ecat63fx::mainHeader());
  file.put(2, validSub('i'));
  TempFile f(file.bytes);
  Ecat63Imageheader h;
  EXPECT_EQ(ecat63ReadImageheader(f.get(), 2, &h), 0);
  EXPECT_EQ(ecat63ReadImageheader(nullptr, 2, &h), 1);
  EXPECT_EQ(ecat63ReadImageheader(f.get(), 2, nullptr), 1);
}

TEST_F(Ecat63Read, SubheaderCutAtAnyByte) {
  ecat63fx::File file(ecat63fx::mainHeader());
  file.put(3, validSub('s'));
  // The file is 1536 bytes and block 3 starts at 1024, so the cuts run from no subheader bytes at
  // all to nearly the whole block. Steps of 7 keep the loop short while landing on odd and even
  // offsets.
  for (std::size_t n = 1024; n < file.bytes.size(); n += 7) {
    CutStream f(file.bytes, n);
    Ecat63Scanheader h;
    ASSERT_EQ(ecat63ReadScanheader(f.get(), 3, &h), 3) << n;
  }
}

// Compares the output character for character, including the differing punctuation of the trace
// lines, so tidying a format string in a reader breaks this test. The normalization row is valid
// and shows that nothing but the trace line is then printed.
TEST_F(Ecat63Read, SubheaderTraceAndMessages) {
  struct {
    char kind;
    void (*change)(Blk&);
    const char* text;
  } cases[] = {
      {'i', [](Blk& b) { b.real(388, -1.0f, true); },
       "ecat63ReadImageheader(fp, 3 ih)\nInvalid calibration factor; probable conversion error.\n"},
      {'i', [](Blk& b) { b.i32(192, -1); },
       "ecat63ReadImageheader(fp, 3 ih)\nInvalid frame duration; probable conversion error.\n"},
      {'s', [](Blk& b) { b.i16(126, 0); },
       "ecat63ReadScanheader(fp, 3, sh)\nInvalid data types; probable conversion error.\n"},
      {'a', [](Blk& b) { b.real(182, 0.0f, true); },
       "ecat63ReadAttnheader(fp, 3, ah)\nInvalid scale factor; probable conversion error.\n"},
      {'n', [](Blk&) {}, "ecat63ReadNormheader(fp, 3, nh)\n"},
  };
  for (const auto& c : cases) {
    Blk b = validSub(c.kind);
    c.change(b);
    ECAT63_TEST = 1;
    CaptureStdout out;
    readKind(c.kind, b);
    EXPECT_EQ(out.finish(), c.text);
  }
}

// --- matrix data ------------------------------------------------------------------------

struct PixelCase {
  // Selects both how the values are encoded in the file and which host type hostValue reads back.
  int dataType;
  // Doubles hold every 8, 16 and 32-bit integer exactly, so a single type serves the whole table.
  std::vector<double> values;
};
// The integer rows include the extremes of their width, to catch lost sign bits and half-done byte
// swaps. 16777217 is 2^24 + 1, the first whole number a float cannot hold: it must survive the
// conversion to host integers, and it rounds to 16777216 once the matrix reader turns it into a
// float.
const PixelCase kPixels[] = {
    {1, {1, -1, 127, -128, 0}},
    {2, {1, -2, 32767, -32768, 0}},
    {6, {1, -2, 32767, -32768, 0}},
    {3, {1, -2, 2147483647.0, -2147483648.0, 0}},
    {7, {1, -2, 2147483647.0, -2147483648.0, 16777217}},
    {4, {1.0, -2.5, 0.0, 3.0e10, 1.0e-20}},
    {5, {1.0, -2.5, 0.0, 3.0e10, 1.0e-20}},
};

// Host value i of a converted buffer, as a double.
double hostValue(int dataType, const std::uint8_t* p, std::size_t i) {
  switch (dataType) {
    case 1:
      return static_cast<std::int8_t>(p[i]);
    case 2:
    case 6: {
      // After conversion types 2 and 6 look the same in memory, whatever order they had in the
      // file.
      std::int16_t v;
      std::memcpy(&v, p + 2 * i, 2);
      return v;
    }
    case 3:
    case 7: {
      std::int32_t v;
      std::memcpy(&v, p + 4 * i, 4);
      return v;
    }
    default: {
      float v;
      std::memcpy(&v, p + 4 * i, 4);
      return v;
    }
  }
}

TEST_F(Ecat63Read, MatdataToHostForEveryType) {
  for (const PixelCase& c : kPixels) {
    SCOPED_TRACE(c.dataType);
    ecat63fx::File file(ecat63fx::mainHeader());
    const auto data = ecat63fx::pixelBlocks(c.dataType, c.values);
    file.put(4, data.data(), data.size());
    TempFile f(file.bytes);
    // Prefilled with 0xAA so that a pixel that was not written cannot pass for a zero, which is
    // one of the expected values.
    std::vector<std::uint8_t> buf(512, 0xAA);
    ASSERT_EQ(ecat63ReadMatdata(f.get(), 4, 1, buf.data(), c.dataType), 0);
    for (std::size_t i = 0; i < c.values.size(); ++i)
      EXPECT_EQ(hostValue(c.dataType, buf.data(), i),
                c.dataType == 4 || c.dataType == 5 ? static_cast<float>(c.values[i]) : c.values[i])
          << i;
  }
}

TEST_F(Ecat63Read, MatdataFailures) {
  ecat63fx::File file(ecat63fx::mainHeader());
  file.put(3, Blk{}.text(0, "THIRD"));
  // Stored little-endian as 02 01, which the unconverted read further down must return unchanged.
  file.put(4, Blk{}.i16(0, 0x0102));
  TempFile f(file.bytes);
  std::vector<std::uint8_t> buf(1024, 0);
  EXPECT_EQ(ecat63ReadMatdata(f.get(), 4, 0, buf.data(), 2), 1);
  EXPECT_EQ(ecat63ReadMatdata(f.get(), 0, 1, buf.data(), 2), 1);
  EXPECT_EQ(ecat63ReadMatdata(f.get(), 4, 1, nullptr, 2), 1);
  // Block 4 is the last block of the file, so a request for two blocks comes up short and gives 2.
  EXPECT_EQ(ecat63ReadMatdata(f.get(), 4, 2, buf.data(), 2), 2);  // one block short
  // An unknown type still reads the bytes, unconverted.
  EXPECT_EQ(ecat63ReadMatdata(f.get(), 4, 1, buf.data(), 0), 2);
  EXPECT_EQ(buf[0], 0x02);
  EXPECT_EQ(buf[1], 0x01);
  // (2^23 + 2) * 512 is 2^32 + 1024: with a 32-bit offset this would read block 3.
  std::memset(buf.data(), 0, buf.size());
  // The wrapped offset would be 1024, the start of block 3, and the call would then succeed with
  // the THIRD text. Both the return code and the buffer are checked to rule that out.
  EXPECT_EQ(ecat63ReadMatdata(f.get(), (1 << 23) + 3, 1, buf.data(), 1), 2);
  EXPECT_NE(std::memcmp(buf.data(), "THIRD", 5), 0);
  EXPECT_EQ(ecat63ReadMatdata(f.get(), INT_MAX, 1, buf.data(), 1), 2);
}

// The trace line shows the arguments as passed: first block, block count and data type.
TEST_F(Ecat63Read, MatdataTrace) {
  ecat63fx::File file(ecat63fx::mainHeader());
  file.put(3, Blk{});
  TempFile f(file.bytes);
  std::vector<std::uint8_t> buf(512);
  ECAT63_TEST = 1;
  CaptureStdout out;
  ecat63ReadMatdata(f.get(), 3, 1, buf.data(), 5);
  EXPECT_EQ(out.finish(), "ecat63ReadMatdata(fp, 3, 1, data, 5)\n");
}

// A file with one image matrix at blocks 3 to 3 + data blocks.
struct OneMatrix {
  ecat63fx::File file{ecat63fx::mainHeader()};
  // The subheader of the single matrix goes to block 3 and its pixels start at block 4. The
  // constructor replaces last with the real end block, so one data block gives 4.
  int first = 3, last = 3;
  OneMatrix(const Blk& sub, const std::vector<std::uint8_t>& data) {
    file.layout({{ecat63fx::matnum(1, 1), sub, data}});
    last = file.placed[0].endblk;
  }
};

// Frees what the readers hand over.
struct Floats {
  // Starts as null, so the destructor is harmless when a read hands over no array. The arrays must
  // be released with free, not delete.
  float* p = nullptr;
  ~Floats() { std::free(p); }
};

TEST_F(Ecat63Read, ImageMatrixEveryType) {
  for (const PixelCase& c : kPixels) {
    SCOPED_TRACE(c.dataType);
    ecat63fx::ImageSub s;
    s.dataType = c.dataType;
    s.dim1 = static_cast<int>(c.values.size());
    // 0.5 times the calibration 2.0 is 1.0, so the pixels must come out unscaled. The test also
    // requires quant_scale in the returned header to hold that product, not the 0.5 stored in the
    // file.
    s.quantScale = 0.5f;
    s.calibration = 2.0f;
    OneMatrix m(ecat63fx::imageSubheader(s), ecat63fx::pixelBlocks(c.dataType, c.values));
    TempFile f(m.file.bytes);
    Ecat63Imageheader h;
    Floats out;
    ASSERT_EQ(ecat63ReadImageMatrix(f.get(), m.first, m.last, &h, &out.p), 0);
    ASSERT_NE(out.p, nullptr);
    EXPECT_EQ(h.quant_scale, 1.0f);
    for (std::size_t i = 0; i < c.values.size(); ++i)
      EXPECT_EQ(out.p[i], static_cast<float>(c.values[i])) << i;
  }
  EXPECT_STREQ(ecat63errmsg, "untouched");
}

TEST_F(Ecat63Read, ImageMatrix128x128WithCalibration) {
  // Exactly 128 * 128 * 2 = 32768 bytes, or 64 full blocks, so an error in the block count shows
  // up at either end. The values run from -32768 to -16385.
  std::vector<double> values(128 * 128);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<double>(i % 65536) - 32768;
  // A calibration of 0 means none is given: the factor is then the plain quant_scale of 0.5, not a
  // product with 0 that would blank the image.
  for (float calibration : {2.0f, 0.0f}) {
    SCOPED_TRACE(calibration);
    ecat63fx::ImageSub s;
    s.dim1 = s.dim2 = 128;
    s.quantScale = 0.5f;
    s.calibration = calibration;
    OneMatrix m(ecat63fx::imageSubheader(s), ecat63fx::pixelBlocks(2, values));
    ASSERT_EQ(m.last - m.first, 64);
    TempFile f(m.file.bytes);
    Ecat63Imageheader h;
    Floats out;
    ASSERT_EQ(ecat63ReadImageMatrix(f.get(), m.first, m.last, &h, &out.p), 0);
    const float factor = calibration > 0 ? 1.0f : 0.5f;
    EXPECT_EQ(h.quant_scale, factor);
    // ASSERT stops at the first wrong pixel, where EXPECT could print 16384 failures.
    for (std::size_t i = 0; i < values.size(); ++i)
      ASSERT_EQ(out.p[i], static_cast<float>(values[i]) * factor) << i;
  }
}

TEST_F(Ecat63Read, ImageMatrixEdgeCases) {
  ecat63fx::ImageSub s;
  s.dataType = 1;
  s.quantScale = 3.0f;
  OneMatrix m(ecat63fx::imageSubheader(s), ecat63fx::pixelBlocks(1, {-1, 2, 3, 4}));
  TempFile f(m.file.bytes);
  Ecat63Imageheader h;
  {
    Floats out;
    ASSERT_EQ(ecat63ReadImageMatrix(f.get(), 3, 4, &h, &out.p), 0);
    EXPECT_EQ(out.p[0], -3.0f);  // byte 0xFF is -1
  }
  {
    // No data blocks: success without an array, the subheader read.
    float* out = reinterpret_cast<float*>(&h);
    std::memset(&h, 0, sizeof h);
    EXPECT_EQ(ecat63ReadImageMatrix(f.get(), 3, 3, &h, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(h.dimension_1, 4);
    // A last block below the first counts as no data as well. INT_MIN is the hard case, since
    // subtracting the first block from it would overflow an int.
    EXPECT_EQ(ecat63ReadImageMatrix(f.get(), 3, INT_MIN, &h, &out), 0);
  }
  EXPECT_STREQ(ecat63errmsg, "untouched");
  {
    float sentinel = 0;
    float* out = &sentinel;
    // Block 2 is refused here although the subheader reader takes it. On a parameter error the
    // output pointer is left as it was, unlike the later failures, which set it to null.
    EXPECT_EQ(ecat63ReadImageMatrix(f.get(), 2, 4, &h, &out), 1);
    EXPECT_EQ(out, &sentinel);
    EXPECT_STREQ(ecat63errmsg, "invalid function parameter.\n");
    EXPECT_EQ(ecat63ReadImageMatrix(nullptr, 3, 4, &h, &out), 1);
    EXPECT_EQ(ecat63ReadImageMatrix(f.get(), 3, 4, nullptr, &out), 1);
    EXPECT_EQ(ecat63ReadImageMatrix(f.get(), 3, 4, &h, nullptr), 1);
  }
}

// One unreadable matrix, with the expected code and the exact text left in ecat63errmsg.
struct MatrixFailure {
  const char* name;
  ecat63fx::ImageSub sub;
  // Number of zero-filled data blocks really present in the file, which may be fewer than the
  // dimensions call for.
  std::size_t dataBlocks;
  int lastBlockDelta;  // added to the matrix's true last block
  int rc;
  const char* text;
};

TEST_F(Ecat63Read, ImageMatrixFailures) {
  auto sub = [](int dt, int d1, int d2, float calibration) {
    ecat63fx::ImageSub s;
    s.dataType = dt;
    s.dim1 = d1;
    s.dim2 = d2;
    s.calibration = calibration;
    return s;
  };
  // Code 5 wraps a subheader error and shows the inner code in the message. Code 6 is a dimension
  // that is not positive; -2 by -2 has the positive product 4, so checking the product alone would
  // miss it. Code 12 means the entry claims too few blocks: 129 four-byte pixels take 516 bytes,
  // so 2 blocks, but 1 is claimed. Code 9 means the claim is large enough but the file ends too
  // soon. INT_MAX - 4 is added to a last block of 4, so it reaches INT_MAX without overflow.
  const MatrixFailure cases[] = {
      {"negative_calibration", sub(2, 4, 1, -1.0f), 1, 0, 5, "cannot read subheader (5).\n"},
      {"type_0", sub(0, 4, 1, 0.0f), 1, 0, 5, "cannot read subheader (4).\n"},
      {"no_pixels", sub(2, 0, 7, 0.0f), 1, 0, 6, "invalid matrix dimension.\n"},
      {"negative_dimension", sub(2, -4, 4, 0.0f), 1, 0, 6, "invalid matrix dimension.\n"},
      {"blocks_too_few", sub(2, 128, 128, 0.0f), 10, 0, 12, "invalid matrix dimension.\n"},
      {"vax_i4_too_few", sub(3, 129, 1, 0.0f), 1, 0, 12, "invalid matrix dimension.\n"},
      {"both_dimensions_negative", sub(2, -2, -2, 0.0f), 1, 0, 6, "invalid matrix dimension.\n"},
      // The blocks that the pixels need run past the end of the file.
      {"past_end_of_file", sub(2, 512, 1, 0.0f), 1, 1, 9, "cannot read matrix data (2).\n"},
      {"far_past_end", sub(2, 128, 128, 0.0f), 1, INT_MAX - 4, 9, "cannot read matrix data (2).\n"},
      {"huge_past_end", sub(2, 32767, 300, 0.0f), 1, INT_MAX - 4, 9,
       "cannot read matrix data (2).\n"},
  };
  for (const MatrixFailure& c : cases) {
    SCOPED_TRACE(c.name);
    OneMatrix m(ecat63fx::imageSubheader(c.sub), std::vector<std::uint8_t>(c.dataBlocks * 512, 0));
    TempFile f(m.file.bytes);
    Ecat63Imageheader h;
    // Starts non-null so that the check below shows the reader clearing the pointer on failure. A
    // caller may then free it without asking which error occurred.
    float* out = reinterpret_cast<float*>(&h);
    EXPECT_EQ(ecat63ReadImageMatrix(f.get(), m.first, m.last + c.lastBlockDelta, &h, &out), c.rc);
    EXPECT_EQ(out, nullptr);
    EXPECT_STREQ(ecat63errmsg, c.text);
  }
}

// Only the blocks the pixel count needs are read: an entry that claims more, even far past
// the end of the file, gives the pixels of the first blocks.
TEST_F(Ecat63Read, ImageMatrixReadsOnlyTheBlocksThePixelsNeed) {
  ecat63fx::ImageSub s;
  s.dim1 = 2;
  s.dim2 = 2;
  // Four two-byte pixels fit in one block, so the claimed end has no influence on the result. The
  // largest delta puts the last block at INT_MAX.
  for (int delta : {0, 1, 1000, INT_MAX - 4}) {
    SCOPED_TRACE(delta);
    OneMatrix m(ecat63fx::imageSubheader(s), ecat63fx::pixelBlocks(2, {1, -2, 3, 4}));
    TempFile f(m.file.bytes);
    Ecat63Imageheader h;
    Floats out;
    ASSERT_EQ(ecat63ReadImageMatrix(f.get(), m.first, m.last + delta, &h, &out.p), 0);
    ASSERT_NE(out.p, nullptr);
    EXPECT_EQ(out.p[0], 1.0f);
    EXPECT_EQ(out.p[1], -2.0f);
    EXPECT_EQ(out.p[3], 4.0f);
    EXPECT_STREQ(ecat63errmsg, "untouched");
  }
}

TEST_F(Ecat63Read, ImageMatrixCutAtAnyByte) {
  ecat63fx::ImageSub s;
  s.dim1 = 16;
  s.dim2 = 40;  // 1280 bytes: 3 data blocks
  std::vector<double> values(640, 7.0);
  OneMatrix m(ecat63fx::imageSubheader(s), ecat63fx::pixelBlocks(2, values));
  // Subheader in block 3 and pixels in blocks 4 to 6, 3072 bytes in total.
  ASSERT_EQ(m.last, 6);
  for (std::size_t n = 1024; n < m.file.bytes.size(); ++n) {
    CutStream f(m.file.bytes, n);
    Ecat63Imageheader h;
    float* out = reinterpret_cast<float*>(&h);
    const int rc = ecat63ReadImageMatrix(f.get(), m.first, m.last, &h, &out);
    // Byte 1536 is where the subheader block ends: before it the subheader read fails, from there
    // on the pixel read does. The pixels themselves end at byte 2816, yet cuts between there and
    // 3071 still fail, because whole blocks are read.
    ASSERT_EQ(rc, n < 1536 ? 5 : 9) << n;
    ASSERT_EQ(out, nullptr);
    ASSERT_STREQ(ecat63errmsg,
                 n < 1536 ? "cannot read subheader (3).\n" : "cannot read matrix data (2).\n");
  }
}

TEST_F(Ecat63Read, ImageMatrixTrace) {
  OneMatrix m(ecat63fx::imageSubheader({}), ecat63fx::pixelBlocks(2, {1, 2, 3, 4}));
  TempFile f(m.file.bytes);
  Ecat63Imageheader h;
  Floats out;
  ECAT63_TEST = 1;
  CaptureStdout cap;
  // The trace shows the order of work: the matrix reader calls the subheader reader on block 3,
  // then the data reader on block 4 with a count of 1.
  ASSERT_EQ(ecat63ReadImageMatrix(f.get(), 3, 4, &h, &out.p), 0);
  EXPECT_EQ(cap.finish(),
            "ecat63ReadImageMatrix(fp, 3, 4, hdr, fdata)\n"
            "ecat63ReadImageheader(fp, 3 ih)\n"
            "ecat63ReadMatdata(fp, 4, 1, data, 2)\n");

  // Above 4 the subheader is listed between the subheader read and the data read.
  ECAT63_TEST = 5;
  Floats again;
  CaptureStdout cap5;
  ASSERT_EQ(ecat63ReadImageMatrix(f.get(), 3, 4, &h, &again.p), 0);
  const std::string traced = cap5.finish();
  CaptureStdout listing;
  // Printing the returned header gives the expected listing without copying its format here. This
  // works as long as the header prints the same after the call as it did during it.
  ecat63PrintImageheader(&h);  // at the same level, so with its title line
  const std::string expected =
      "ecat63ReadImageMatrix(fp, 3, 4, hdr, fdata)\n"
      "ecat63ReadImageheader(fp, 3 ih)\n" +
      listing.finish() + "ecat63ReadMatdata(fp, 4, 1, data, 2)\n";
  EXPECT_EQ(traced, expected);
}

TEST_F(Ecat63Read, ScanMatrixScalesWithoutCalibration) {
  for (int dt : {6, 4}) {
    SCOPED_TRACE(dt);
    ecat63fx::ScanSub s;
    s.dataType = dt;
    s.scale = 0.5f;
    Blk sub = ecat63fx::scanSubheader(s);
    // In a scan subheader this place is the third of the uncorrected singles (380 + 2 * 4). If it
    // were taken for a calibration, the factor would be 0.5 * 4 = 2 and every non-zero pixel would
    // come out four times too large.
    sub.real(388, 4.0f, ecat63fx::readsVax(dt));  // where images keep calibration: not used
    OneMatrix m(sub, ecat63fx::pixelBlocks(dt, {1, -2, 3, 4}));
    TempFile f(m.file.bytes);
    Ecat63Scanheader h;
    Floats out;
    ECAT63_TEST = 1;
    CaptureStdout cap;
    ASSERT_EQ(ecat63ReadScanMatrix(f.get(), m.first, m.last, &h, &out.p), 0);
    EXPECT_EQ(cap.finish(),
              "ecat63ReadScanMatrix(fp, 3, 4, hdr, fdata)\n"
              "ecat63ReadScanheader(fp, 3, sh)\n"
              "ecat63ReadMatdata(fp, 4, 1, data, " +
                  std::to_string(dt) + ")\n");
    // Tracing is switched off again so that the second matrix and the error case after the loop
    // start from a known level.
    ECAT63_TEST = 0;
    EXPECT_EQ(h.scale_factor, 0.5f);
    const float expected[] = {0.5f, -1.0f, 1.5f, 2.0f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out.p[i], expected[i]);
  }
  float* out = nullptr;
  Ecat63Scanheader h;
  ecat63fx::ScanSub bad;
  // A zero scale is rejected by the subheader reader with 5. The matrix reader returns 5 for any
  // subheader failure, so the two equal numbers have separate meanings, and the one in the message
  // is the inner code.
  bad.scale = 0.0f;
  OneMatrix m(ecat63fx::scanSubheader(bad), ecat63fx::pixelBlocks(6, {1, 2, 3, 4}));
  TempFile f(m.file.bytes);
  EXPECT_EQ(ecat63ReadScanMatrix(f.get(), m.first, m.last, &h, &out), 5);
  EXPECT_STREQ(ecat63errmsg, "cannot read subheader (5).\n");
}

}  // namespace

namespace {

// Writes the fuzz seeds: small valid files of every kind. Run with NUK_ECAT63_CORPUS set to
// the corpus directory; skipped otherwise.
TEST(Ecat63Corpus, WriteSeeds) {
  // An environment variable guards this because the test writes files that are kept. A normal test
  // run skips it.
  const char* dir = std::getenv("NUK_ECAT63_CORPUS");
  if (dir == nullptr) GTEST_SKIP() << "NUK_ECAT63_CORPUS not set";
  // The ASSERT returns from this lambda, not from the test, so a file that cannot be opened is
  // reported and the remaining seeds are still written.
  auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = std::string(dir) + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  std::vector<double> ramp(64);
  // Values from -20 to 43 fit a signed byte, so the same ramp can be encoded in each pixel type
  // used below. Its 64 values match the 8 by 8 matrices.
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<double>(i) - 20;
  // Type 6 is not in this list because the scan seed below covers it.
  for (int dt : {1, 2, 3, 4, 5, 7}) {
    ecat63fx::File file(ecat63fx::mainHeader(dt, 2));
    ecat63fx::ImageSub s;
    s.dataType = dt;
    s.dim1 = s.dim2 = 8;
    s.quantScale = 0.5f;
    s.calibration = 2.0f;
    file.layout(
        {{ecat63fx::matnum(1, 1), ecat63fx::imageSubheader(s), ecat63fx::pixelBlocks(dt, ramp)},
         {ecat63fx::matnum(2, 1), ecat63fx::imageSubheader(s), ecat63fx::pixelBlocks(dt, ramp)}});
    file.setEntry(2, 2, -1, 3, 4);
    write(("image_type" + std::to_string(dt)).c_str(), file.bytes);
  }
  {
    ecat63fx::File file(ecat63fx::mainHeader(6, 1));
    ecat63fx::ScanSub s;
    s.dim1 = s.dim2 = 8;
    file.layout(
        {{ecat63fx::matnum(1, 1), ecat63fx::scanSubheader(s), ecat63fx::pixelBlocks(6, ramp)}});
    write("scan_type6", file.bytes);
  }
  for (int fileType : {3, 4}) {
    ecat63fx::File file(ecat63fx::mainHeader(5, fileType));
    Blk sub;
    // Hand-built because one block serves both kinds: the fields written here lie at the same
    // offsets in the attenuation and normalization layouts. The scale is IEEE because type 5 reads
    // IEEE reals.
    sub.i16(126, 5).i16(132, 8).i16(134, 8).real(182, 1.0f, false);
    file.layout({{ecat63fx::matnum(1, 1), sub, ecat63fx::pixelBlocks(5, ramp)}});
    write(fileType == 3 ? "attn_type5" : "norm_type5", file.bytes);
  }
  {
    // 33 matrices: two directory blocks; all but one without data blocks.
    ecat63fx::File file(ecat63fx::mainHeader(2, 2));
    std::vector<ecat63fx::Mat> mats;
    for (int i = 1; i <= 33; ++i) {
      ecat63fx::ImageSub s;
      s.dim1 = s.dim2 = 4;
      // Only matrix 33 carries pixels, 16 values in one data block. A reader has to follow the
      // chain into the second directory block to find it.
      mats.push_back({ecat63fx::matnum(1, i), ecat63fx::imageSubheader(s),
                      i == 33 ? ecat63fx::pixelBlocks(2, std::vector<double>(16, 3))
                              : std::vector<std::uint8_t>{}});
    }
    file.layout(mats);
    write("image_two_dirblocks", file.bytes);
  }
  // About 1 MB of chained directory blocks (62,000 entries): a list that only a sort and a
  // list growth of n log n cost read within the fuzz run's time limit per input.
  write("chained_dirblocks_1mb", ecat63fx::chainedDirectoryFile(1u << 20));
}

}  // namespace
