// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/ecat63p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "ecat63_print.hpp"
#include "nuk/testutil.hpp"

namespace {

using nuk::test::CaptureStdout;

// Copies text into a fixed-width field the way the file holds it: no NUL when it fills the
// field.
template <std::size_t N>
void setText(char (&field)[N], const char* s) {
  // Clearing the field first leaves zeros behind a short text: "C-11" in the 8-byte isotope_code
  // gives four letters and four zeros. The copy is limited to N bytes, so a longer text is cut.
  std::memset(field, 0, N);
  std::memcpy(field, s, std::min(N, std::strlen(s)));
}

// Leaves no NUL in the field, so whatever reads it must stop at the field width and not search for
// a terminator.
template <std::size_t N>
void fillText(char (&field)[N], char c) {
  std::memset(field, c, N);
}

// Returns what print writes to stdout. The capture has to exist before print runs, and finish()
// hands over the collected text.
template <class F>
std::string printed(F&& print) {
  CaptureStdout capture;
  print();
  return capture.finish();
}

// ECAT63_TEST is a global that switches the title lines on. The fixture saves it, starts each test
// at 0 and puts the saved value back, so a test may change the level without undoing it, even when
// an ASSERT ends it early.
class Ecat63Print : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = ECAT63_TEST;
    ECAT63_TEST = 0;
  }
  void TearDown() override { ECAT63_TEST = saved_; }

 private:
  int saved_ = 0;
};

// The code is a short so that the tables can go to both ends of that type, SHRT_MIN and SHRT_MAX,
// as well as just past the named codes.
struct NameCase {
  short code;
  const char* name;
};

TEST(Ecat63Names, DatatypeNamesAndCodesOutOfRange) {
  // Names exist for codes 1 to 7 only. The neighbours 0 and 8, a negative code and the extremes
  // must all fall back to "Unknown" rather than index past a name table.
  constexpr NameCase kCases[] = {
      {0, "Unknown"},        {1, "BYTE_TYPE"},      {2, "VAX_I2"},   {3, "VAX_I4"},
      {4, "VAX_R4"},         {5, "IEEE_R4"},        {6, "SUN_I2"},   {7, "SUN_I4"},
      {8, "Unknown"},        {9, "Unknown"},        {10, "Unknown"}, {-1, "Unknown"},
      {SHRT_MAX, "Unknown"}, {SHRT_MIN, "Unknown"},
  };
  for (const auto& c : kCases) {
    // Adds the code to a failure message, since the loop runs the same assertion for each row.
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(ecat63Datatype(c.code), c.name);
  }
}

TEST(Ecat63Names, FiletypeNamesAndCodesOutOfRange) {
  // The fallback here is lower-case "unknown", unlike the "Unknown" of the data type and unit
  // names. The comparison is case-sensitive, so the two spellings can't be swapped.
  constexpr NameCase kCases[] = {
      {0, "unknown"},       {1, "sinogram"}, {2, "image"},    {3, "attenuation"},
      {4, "normalization"}, {5, "unknown"},  {-1, "unknown"}, {SHRT_MIN, "unknown"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(ecat63Filetype(c.code), c.name);
  }
}

TEST(Ecat63Names, UnitNamesAndCodesOutOfRange) {
  // Unit names start at 2 and end at 16, so 0 and 1 below them and 17 and 18 above them give the
  // fallback.
  constexpr NameCase kCases[] = {
      {0, "Unknown"},
      {1, "Unknown"},
      {2, "ECAT counts"},
      {3, "uCi/ml"},
      {4, "LMRGlu"},
      {5, "LMRUGlu umol/min/100g"},
      {6, "LMRUGlu mg/min/100g"},
      {7, "nCi/mL"},
      {8, "Well counts"},
      {9, "Becquerels"},
      {10, "kBq/mL"},
      {11, "1/min"},
      {12, "mL/min/100g"},
      {13, "sec*kBq/mL"},
      {14, "sec*nCi/mL"},
      {15, "1/sec"},
      {16, "Unitless"},
      {17, "Unknown"},
      {18, "Unknown"},
      {-1, "Unknown"},
      {SHRT_MAX, "Unknown"},
      {SHRT_MIN, "Unknown"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(ecat63Unit(c.code), c.name);
  }
}

// Shared by several tests, and its values must stay in step with kMainheaderText. Day 5, month 3
// and minute 7 have one digit to show the zero padding, and the mix of whole, negative and
// fractional floats shows that trailing zeros are dropped.
Ecat63Mainheader sampleMainheader() {
  Ecat63Mainheader h{};
  setText(h.ecat_format, "ECAT63");
  setText(h.original_file_name, "study01.img");
  h.sw_version = 6;
  h.data_type = 2;
  h.system_type = 931;
  h.file_type = 2;
  h.scan_start_day = 5;
  h.scan_start_month = 3;
  h.scan_start_year = 1996;
  h.scan_start_hour = 9;
  h.scan_start_minute = 7;
  h.scan_start_second = 2;
  setText(h.isotope_code, "C-11");
  h.isotope_halflife = 1223.4f;
  setText(h.radiopharmaceutical, "Raclopride");
  h.gantry_tilt = 0.0f;
  h.gantry_rotation = -1.5f;
  h.bed_elevation = 12.25f;
  h.axial_fov = 10.8f;
  h.transaxial_fov = 55.5f;
  // Large enough to switch the listing to exponent form: it is expected as 1.25e+06, while 1223.4
  // stays in plain decimals.
  h.calibration_factor = 1.25e6f;
  h.calibration_units = 10;
  setText(h.study_name, "st1234");
  setText(h.patient_id, "ID-42");
  setText(h.patient_name, "Test Patient");
  h.patient_sex = 'F';
  setText(h.patient_age, "45");
  setText(h.patient_height, "170");
  setText(h.patient_weight, "65");
  h.patient_dexterity = 'R';
  setText(h.physician_name, "Test Physician");
  setText(h.operator_name, "Op");
  setText(h.study_description, "baseline");
  h.num_planes = 15;
  h.num_frames = 22;
  h.num_gates = 1;
  h.num_bed_pos = 1;
  h.init_bed_position = 0.5f;
  h.plane_separation = 0.675f;
  setText(h.user_process_code, "proc");
  return h;
}

// Compared byte for byte, so the double spaces and the spelling of the labels are part of the
// expected output. The ecat_format text set in the sample has no line here.
constexpr const char* kMainheaderText =
    "original_file_name = 'study01.img'\n"
    "data_type = 2 (VAX_I2)  system_type=931\n"
    "file_type = 2 (image)\n"
    "sw_version = 6\n"
    "scan start = 05.03.1996 09:07:02\n"
    "isotope_code = 'C-11'  isotope_halflife = 1223.4\n"
    "radiopharmaceutical = 'Raclopride'\n"
    "gantry_tilt = 0  gantry_rotation = -1.5  bed_elevation = 12.25\n"
    "axial_fov = 10.8  transaxial_fov = 55.5\n"
    "calibration_factor = 1.25e+06  calibration_units = 10 (kBq/mL)\n"
    "study_name = 'st1234'  patient_id = 'ID-42'\n"
    "patient_name = 'Test Patient'\n"
    "sex=F  age=45  height=170  weigth=65  dexterity=R\n"
    "physician_name = Test Physician  operator_name = Op\n"
    "study_description = baseline\n"
    "15 planes  22 frames  1 gates  1 bed_pos\n"
    "init_bed_position = 0.5\n"
    "plane_separation = 0.675\n"
    "user_process_code = proc\n";

TEST_F(Ecat63Print, MainheaderListing) {
  // SetUp has left ECAT63_TEST at 0, so the expected text starts directly with the first field and
  // has no title line.
  const Ecat63Mainheader h = sampleMainheader();
  EXPECT_EQ(printed([&] { ecat63PrintMainheader(&h); }), kMainheaderText);
}

TEST_F(Ecat63Print, TitleLinesOnlyWhenVerbose) {
  const Ecat63Mainheader mh = sampleMainheader();
  Ecat63Imageheader ih{};
  // Both bodies are taken while the level is still 0. The loop below then expects the same text
  // with just a title in front.
  const std::string mainBody = printed([&] { ecat63PrintMainheader(&mh); });
  const std::string imageBody = printed([&] { ecat63PrintImageheader(&ih); });
  // rfind with position 0 can match only at the start of the text, which makes this a "starts
  // with" check. It also shows that a zeroed header prints no title at level 0.
  ASSERT_EQ(imageBody.rfind("data_type = 0 (Unknown) dimension = 0x0\n", 0), 0U) << imageBody;
  // A negative level counts as verbose too: the test is for nonzero, not for greater than zero.
  for (int level : {1, -1}) {
    SCOPED_TRACE(level);
    ECAT63_TEST = level;
    EXPECT_EQ(printed([&] { ecat63PrintMainheader(&mh); }),
              "Main header listing for ECAT 6.3 format:\n" + mainBody);
    EXPECT_EQ(printed([&] { ecat63PrintImageheader(&ih); }),
              "Image subheader listing for ECAT 6.3 format:\n" + imageBody);
  }
}

TEST_F(Ecat63Print, MainheaderFileTypeNames) {
  constexpr NameCase kCases[] = {
      {1, "sinogram"}, {2, "image"},   {3, "attenuation"}, {4, "normalization"},
      {0, "unknown"},  {5, "unknown"}, {-1, "unknown"},
  };
  Ecat63Mainheader h = sampleMainheader();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    h.file_type = c.code;
    const std::string out = printed([&] { ecat63PrintMainheader(&h); });
    // The newline in front ties the match to the start of a line, and the one at the end makes
    // sure nothing follows the name. For code 2 the searched text is "file_type = 2 (image)"
    // between two newlines.
    const std::string line = "\nfile_type = " + std::to_string(c.code) + " (" + c.name + ")\n";
    EXPECT_NE(out.find(line), std::string::npos) << out;
  }
}

// Every text field filled to its width without a NUL, and the bytes around them set too,
// so a print that runs past a field shows up in the text.
TEST_F(Ecat63Print, MainheaderFullWidthTextStaysInItsField) {
  Ecat63Mainheader h{};
  // This must come before the assignments below, which it would otherwise overwrite. The numbers
  // then go back to 0 because two 'Z' bytes left in a short would read as 0x5A5A, or 23130, and
  // clutter the expected text.
  std::memset(&h, 'Z', sizeof h);
  h.sw_version = h.data_type = h.system_type = h.file_type = 0;
  h.scan_start_day = h.scan_start_month = h.scan_start_year = 0;
  h.scan_start_hour = h.scan_start_minute = h.scan_start_second = 0;
  h.isotope_halflife = h.gantry_tilt = h.gantry_rotation = h.bed_elevation = 0.0f;
  h.axial_fov = h.transaxial_fov = h.calibration_factor = 0.0f;
  h.calibration_units = 0;
  h.num_planes = h.num_frames = h.num_gates = h.num_bed_pos = 0;
  h.init_bed_position = h.plane_separation = 0.0f;
  // Each text field gets its own letter, so a field printed in the wrong place shows up as well as
  // one that runs on.
  fillText(h.original_file_name, 'a');
  fillText(h.isotope_code, 'b');
  fillText(h.radiopharmaceutical, 'c');
  fillText(h.study_name, 'd');
  fillText(h.patient_id, 'e');
  fillText(h.patient_name, 'f');
  h.patient_sex = 'M';
  fillText(h.patient_age, 'g');
  fillText(h.patient_height, 'h');
  fillText(h.patient_weight, 'i');
  h.patient_dexterity = 'L';
  fillText(h.physician_name, 'j');
  fillText(h.operator_name, 'k');
  fillText(h.study_description, 'l');
  fillText(h.user_process_code, 'm');
  // Builds the expected run of letters. The widths are written as plain numbers and not taken from
  // the struct with sizeof, so a changed field width makes the test fail instead of changing the
  // expectation with it.
  const auto s = [](std::size_t n, char c) { return std::string(n, c); };
  const std::string expected =
      "original_file_name = '" + s(20, 'a') + "'\n" +
      "data_type = 0 (Unknown)  system_type=0\n"
      "file_type = 0 (unknown)\n"
      "sw_version = 0\n"
      "scan start = 00.00.0000 00:00:00\n"
      "isotope_code = '" +
      s(8, 'b') + "'  isotope_halflife = 0\n" + "radiopharmaceutical = '" + s(32, 'c') + "'\n" +
      "gantry_tilt = 0  gantry_rotation = 0  bed_elevation = 0\n"
      "axial_fov = 0  transaxial_fov = 0\n"
      "calibration_factor = 0  calibration_units = 0 (Unknown)\n"
      "study_name = '" +
      s(12, 'd') + "'  patient_id = '" + s(16, 'e') + "'\n" + "patient_name = '" + s(32, 'f') +
      "'\n" + "sex=M  age=" + s(10, 'g') + "  height=" + s(10, 'h') + "  weigth=" + s(10, 'i') +
      "  dexterity=L\n" + "physician_name = " + s(32, 'j') + "  operator_name = " + s(32, 'k') +
      "\n" + "study_description = " + s(32, 'l') + "\n" +
      "0 planes  0 frames  0 gates  0 bed_pos\n"
      "init_bed_position = 0\n"
      "plane_separation = 0\n"
      "user_process_code = " +
      s(10, 'm') + "\n";
  EXPECT_EQ(printed([&] { ecat63PrintMainheader(&h); }), expected);
}

// Shared by the listing, annotation and stream tests. A change of value here has to be repeated in
// the text that ImageheaderListing expects.
Ecat63Imageheader sampleImageheader() {
  Ecat63Imageheader h{};
  h.data_type = 5;
  h.dimension_1 = 128;
  h.dimension_2 = 96;
  h.x_origin = 1.5f;
  h.y_origin = -2.0f;
  h.recon_scale = 1.0f;
  h.quant_scale = 0.00123f;
  h.image_min = -12;
  h.image_max = 32767;
  h.slice_width = 0.675f;
  h.pixel_size = 0.2f;
  h.frame_start_time = 1999;
  h.frame_duration = -1500;
  h.recon_start_day = 1;
  h.recon_start_month = 12;
  h.recon_start_year = 1995;
  h.recon_start_hour = 23;
  h.recon_start_minute = 59;
  h.recon_start_second = 0;
  h.filter_code = 3;
  h.image_rotation = 90.0f;
  h.intrinsic_tilt = 0.0f;
  // sizeof covers the whole array, so six floats are copied; their order is the order in which the
  // filter_params line shows them.
  const float params[6] = {0.5f, 0.0f, 0.0f, 1.0f, 2.0f, 3.25f};
  std::memcpy(h.filter_params, params, sizeof params);
  h.plane_eff_corr_fctr = 1.0f;
  h.decay_corr_fctr = 1.5f;
  h.loss_corr_fctr = 1.02f;
  // One of the codes without a unit name, so the listing has to show the number together with
  // "Unknown".
  h.quant_units = 18;
  // Small enough for exponent form, 2.5e-05, while the quant_scale of 0.00123 above is still
  // printed in plain decimals.
  h.ecat_calibration_fctr = 2.5e-5f;
  h.well_counter_cal_fctr = 1.0f;
  setText(h.annotation, "test ann");
  return h;
}

// Frame times are milliseconds truncated toward zero: 1999 shows 1 and -1500 shows -1.
TEST_F(Ecat63Print, ImageheaderListing) {
  const Ecat63Imageheader h = sampleImageheader();
  EXPECT_EQ(printed([&] { ecat63PrintImageheader(&h); }),
            "data_type = 5 (IEEE_R4) dimension = 128x96\n"
            "x_origin = 1.5  y_origin = -2  recon_scale = 1\n"
            "quant_scale = 0.00123  image_min = -12  image_max = 32767\n"
            "slice_width = 0.675  pixel_size = 0.2\n"
            "frame_start_time = 1  frame_duration = -1 sec\n"
            "reconstruction start = 01.12.1995 23:59:00\n"
            "filter_code = 3  image_rotation = 90  intrinsic_tilt = 0\n"
            "filter_params: 0.5 0 0 1 2 3.25\n"
            "plane_eff_corr_fctr= 1  decay_corr_fctr= 1.5  loss_corr_fctr= 1.02\n"
            "quant_units = 18 (Unknown)\n"
            "ecat_calibration_fctr = 2.5e-05  well_counter_cal_fctr = 1\n"
            "annotation = 'test ann'\n");
}

TEST_F(Ecat63Print, ImageheaderFullWidthAnnotationStaysInItsField) {
  Ecat63Imageheader h = sampleImageheader();
  fillText(h.annotation, 'q');
  // If the print ran on into fill2, 'Z' letters would appear before the closing quote and the tail
  // would no longer match.
  std::memset(h.fill2, 'Z', sizeof h.fill2);
  const std::string out = printed([&] { ecat63PrintImageheader(&h); });
  const std::string tail = "annotation = '" + std::string(40, 'q') + "'\n";
  // Must stop the test when the output is too short: the unsigned subtraction below would wrap to
  // a huge position and substr would throw.
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// The listings go to the stream they are given, all of it (title lines included), and to
// nowhere else; the public functions give the same text on stdout.
TEST_F(Ecat63Print, ListingsToAnyStream) {
  const Ecat63Mainheader mh = sampleMainheader();
  const Ecat63Imageheader ih = sampleImageheader();
  // Turns the title lines on, so that a title sent to stdout instead of the given stream would be
  // caught.
  ECAT63_TEST = 1;
  std::string inStream;
  // Two captures are nested: the inner one collects what goes to the stream, the outer one
  // whatever reaches stdout meanwhile. The outer text must be empty.
  const std::string onStdout = printed([&] {
    inStream = nuk::test::streamText([&](std::FILE* f) {
      nuk::ecat63::print(f, mh);
      nuk::ecat63::print(f, ih);
    });
  });
  EXPECT_EQ(onStdout, "");
  // The public functions run in the same order as the stream prints above, since the two joined
  // texts are compared as one.
  EXPECT_EQ(inStream, printed([&] {
              ecat63PrintMainheader(&mh);
              ecat63PrintImageheader(&ih);
            }));
}

TEST_F(Ecat63Print, ScanheaderListing) {
  Ecat63Scanheader h{};
  h.data_type = 6;
  h.dimension_1 = 192;
  h.dimension_2 = 256;
  h.sample_distance = 0.3125f;
  h.isotope_halflife = 6586.2f;
  h.gate_duration = 0;
  h.r_wave_offset = -3;
  h.scale_factor = 1.0f;
  h.scan_min = -5;
  h.scan_max = 1000;
  h.prompts = 123456;
  h.delayed = 2345;
  h.multiples = 0;
  h.net_trues = 121111;
  // Values are rounded to whole numbers and set in columns 8 wide after a space: 1.4 gives 1, 2.6
  // gives 3 and 0.4 gives 0. Floats of this size are 8 apart, so 123456789 is stored and shown as
  // 123456792; its nine digits widen the column but the space still separates it.
  const float cor[16] = {0.0f,      1.0f,       22.0f,        333.0f, 4444.0f, 55555.0f,
                         666666.0f, 7777777.0f, 88888888.0f,  -1.0f,  -22.0f,  1.4f,
                         2.6f,      0.4f,       123456789.0f, 5.0f};
  std::memcpy(h.cor_singles, cor, sizeof cor);
  // Only the first and last entries are set. With the zeros between them the line shows that all
  // 16 are printed, in order.
  h.uncor_singles[0] = 10.0f;
  h.uncor_singles[15] = 99.0f;
  h.tot_avg_cor = 12.5f;
  h.tot_avg_uncor = 13.0f;
  h.total_coin_rate = 4567;
  h.frame_start_time = 60000;
  // Milliseconds are cut to whole seconds, not rounded: 30999 shows as 30.
  h.frame_duration = 30999;
  h.loss_correction_fctr = 1.125f;
  EXPECT_EQ(printed([&] { ecat63PrintScanheader(&h); }),
            "data_type = 6 (SUN_I2)  dimension = 192x256\n"
            "sample_distance = 0.3125 cm\n"
            "isotope_halflife = 6586.2 sec\n"
            "gate_duration = 0  r_wave_offset = -3\n"
            "scale_factor = 1  min = -5  max = 1000\n"
            "prompts = 123456  delayed = 2345  multiples = 0  net trues = 121111\n"
            "cor_singles[]:  (Total singles with loss correction factoring)\n"
            "        0        1       22      333     4444    55555   666666  7777777"
            " 88888888       -1      -22        1        3        0 123456792        5\n"
            "uncor_singles[]:  (Total singles without loss correction factoring)\n"
            "       10        0        0        0        0        0        0        0"
            "        0        0        0        0        0        0        0       99\n"
            "tot_avg_cor=12.5  tot_avg_uncor=13\n"
            "total_coin_rate=4567  (measured coincidence rate from IPCP)\n"
            "frame_start_time = 60  frame_duration = 30 sec\n"
            "loss_correction_fctr = 1.125\n");
}

TEST_F(Ecat63Print, AttnheaderListing) {
  Ecat63Attnheader h{};
  // Lies past the last named data type, 7, so the number is printed with "Unknown".
  h.data_type = 9;
  h.attenuation_type = 1;
  h.dimension_1 = 128;
  h.dimension_2 = 64;
  h.scale_factor = 1.5f;
  h.x_origin = 0.25f;
  h.y_origin = -0.25f;
  h.x_radius = 10.0f;
  h.y_radius = 8.5f;
  h.tilt_angle = 0.0f;
  h.attenuation_coeff = 0.096f;
  h.sample_distance = 0.3125f;
  EXPECT_EQ(printed([&] { ecat63PrintAttnheader(&h); }),
            "data_type = 9 (Unknown)  dimension = 128x64  attenuation_type = 1\n"
            "scale_factor = 1.5\n"
            "x_origin = 0.25  y_origin = -0.25  x_radius = 10  y_radius = 8.5\n"
            "tilt_angle = 0  attenuation_coeff = 0.096  sample_distance = 0.3125\n");
}

TEST_F(Ecat63Print, NormheaderListing) {
  Ecat63Normheader h{};
  // A negative code has to keep its sign in the listing and still get the fallback name.
  h.data_type = -1;
  h.dimension_1 = 1;
  h.dimension_2 = 2;
  h.scale_factor = 2.0f;
  h.norm_day = 7;
  h.norm_month = 8;
  h.norm_year = 1997;
  h.norm_hour = 6;
  h.norm_minute = 5;
  h.norm_second = 4;
  EXPECT_EQ(printed([&] { ecat63PrintNormheader(&h); }),
            "data_type = -1 (Unknown)  dimension = 1x2\n"
            "scale_factor = 2\n"
            "norm time = 07.08.1997 06:05:04\n");
}

TEST_F(Ecat63Print, NullRecordsPrintNothing) {
  // With the level raised, a print that wrote its title before checking the pointer would leave
  // text behind and fail.
  ECAT63_TEST = 1;
  EXPECT_EQ(printed([] {
              ecat63PrintMainheader(nullptr);
              ecat63PrintImageheader(nullptr);
              ecat63PrintScanheader(nullptr);
              ecat63PrintAttnheader(nullptr);
              ecat63PrintNormheader(nullptr);
              float2parts(nullptr);
            }),
            "");
}

TEST(Ecat63FloatParts, PrintsSignFractionAndExponent) {
  struct Case {
    // Kept as a bit pattern so that negative zero, the smallest subnormal and infinity are given
    // exactly.
    std::uint32_t bits;
    const char* text;
  };
  // The text shows the raw sign, 23-bit fraction and 8-bit exponent. For 0x3F400000 the exponent
  // is 126 and the fraction 4194304, so (0.5 + 1) * 2^(126-127) = 0.75. Zeros, the subnormal and
  // infinity are expected in the same pattern, with their stored fields filled in.
  constexpr Case kCases[] = {
      {0x3F800000U, "1.000000e+00 = + (0/8388608 + 1)*2^(127-127)\n"},
      {0xC0000000U, "-2.000000e+00 = - (0/8388608 + 1)*2^(128-127)\n"},
      {0x3F400000U, "7.500000e-01 = + (4194304/8388608 + 1)*2^(126-127)\n"},
      {0x00000000U, "0.000000e+00 = + (0/8388608 + 1)*2^(0-127)\n"},
      {0x80000000U, "-0.000000e+00 = - (0/8388608 + 1)*2^(0-127)\n"},
      {0x00000001U, "1.401298e-45 = + (1/8388608 + 1)*2^(0-127)\n"},
      {0x7F800000U, "inf = + (0/8388608 + 1)*2^(255-127)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    float f = std::bit_cast<float>(c.bits);
    EXPECT_EQ(printed([&] { float2parts(&f); }), c.text);
  }
}

}  // namespace
