// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/ecat7p.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ecat7_fixture.hpp"
#include "nuk/testutil.hpp"
#include "timezone.hpp"

namespace {

using nuk::test::CaptureStdout;
using nuk::test::streamText;

// Checks the text listings of the ECAT 7 main header and subheaders, and the names given to their
// type codes. Some tests fill a record and compare the exact text; others print zeroed records and
// match the lines against golden field tables for order and completeness. Listings go to the
// stream passed in, while the trace lines switched on by ECAT7_TEST go to stdout, so the two are
// captured separately. The fixture clears that global flag around each test and sets the process
// time zone to UTC, because time stamps are printed in local time.
class Ecat7List : public testing::Test {
 protected:
  void SetUp() override { ECAT7_TEST = 0; }
  void TearDown() override { ECAT7_TEST = 0; }
  nuk::test::LocalZone zone_{"UTC"};
};

// The newline that ends the text adds no empty last element, so the size equals the number of
// printed lines, and empty text gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Each lookup is probed at or near the ends of its table and just outside, where a fallback string
// must come back instead of a read past the table. The fallback differs: acquisition types give
// "undefined", the other two "unknown".
TEST(Ecat7Names, CodesAndOutOfRange) {
  EXPECT_STREQ(ecat7filetype(0), "unknown");
  EXPECT_STREQ(ecat7filetype(3), "attenuation correction");
  EXPECT_STREQ(ecat7filetype(14), "3D sinogram fit");
  EXPECT_STREQ(ecat7filetype(15), "unknown");
  EXPECT_STREQ(ecat7filetype(-1), "unknown");
  EXPECT_STREQ(ecat7acquisitiontype(4), "dynamic emission");
  EXPECT_STREQ(ecat7acquisitiontype(7), "emission rectilinear");
  EXPECT_STREQ(ecat7acquisitiontype(8), "undefined");
  EXPECT_STREQ(ecat7acquisitiontype(-32768), "undefined");
  EXPECT_STREQ(ecat7datatype(5), "IEEE 4 byte float");
  EXPECT_STREQ(ecat7datatype(1), "byte");
  EXPECT_STREQ(ecat7datatype(8), "unknown");
  // Narrowing to short keeps the low 16 bits: 65539 - 65536 = 3, so the name for code 3 is
  // expected.
  EXPECT_STREQ(ecat7datatype(static_cast<short>(65539)), "VAX 4 byte integer");
}

// Fills a fixed-width header field and pads it with zero bytes. Text as long as the field or
// longer is cut at width and leaves no terminating NUL, so the field cannot then be treated as a C
// string.
void put(char* field, std::size_t width, const char* text) {
  std::memset(field, 0, width);
  std::memcpy(field, text, std::min(width, std::strlen(text)));
}

// Compares the whole listing as one string, so a change in field order, number format, unit or
// spacing fails here. Fields not set below stay zero and must still appear, as gantry_tilt and
// wobble_speed do.
TEST_F(Ecat7List, MainheaderWhole) {
  Ecat7Mainheader h{};
  std::memcpy(h.magic_number, "MATRIX7201ABCD", 14);  // no NUL: 14 bytes and no more
  put(h.original_file_name, 32, "example.v");
  h.sw_version = 72;
  h.system_type = 962;
  h.file_type = 7;
  put(h.serial_number, 10, "1234");
  // One day plus 1 h 1 min 1 s (3600 + 60 + 1), so each part of the printed time can be
  // recognised: 1970-01-02 01:01:01.
  h.scan_start_time = 86400 + 3661;
  put(h.isotope_name, 8, "C-11");
  h.isotope_halflife = 1224.0f;
  put(h.radiopharmaceutical, 32, "Example Tracer");
  h.gantry_rotation = 1.5f;
  h.bed_elevation = -2.0f;
  h.intrinsic_tilt = 0.25f;
  h.transm_source_type = 1;
  h.distance_scanned = 15.5f;
  h.transaxial_fov = 58.5f;
  // Printed in exponent form, like the half-life and the well counter factor; the other floats in
  // this header use the short form, such as 58.5.
  h.ecat_calibration_factor = 1.5e7f;
  h.calibration_units = 1;
  h.calibration_units_label = 2;
  put(h.study_type, 12, "TEST");
  put(h.patient_id, 16, "P123");
  put(h.patient_name, 32, "Test Patient");
  // A zero character is listed as a space, which is why the expected line has two spaces after
  // ":=". Writing the NUL itself would put a zero byte into the text.
  h.patient_sex = 0;
  h.patient_dexterity = 'R';
  h.patient_age = 40.0f;
  h.patient_height = 170.5f;
  h.patient_weight = 70.0f;
  // Listed as the plain integer, unlike the two start times, which are turned into a calendar date
  // and time.
  h.patient_birth_date = 19800101;
  put(h.physician_name, 32, "Doctor Example");
  put(h.operator_name, 32, "Operator Example");
  put(h.study_description, 32, "Example study");
  h.acquisition_type = 4;
  h.patient_orientation = 3;
  put(h.facility_name, 20, "Example Hospital");
  h.num_planes = 63;
  h.num_frames = 20;
  h.num_gates = 1;
  h.init_bed_position = 10.5f;
  // Steps of 0.5 are exact in binary, so the 15 values print as 0, 0.5, 1 and so on up to 7
  // without rounding digits.
  for (int i = 0; i < 15; ++i) h.bed_position[i] = 0.5f * static_cast<float>(i);
  h.plane_separation = 0.2425f;
  h.lwr_true_thres = 350;
  h.upr_true_thres = 650;
  put(h.user_process_code, 10, "proc");
  h.bin_size = 0.3f;
  h.branching_fraction = 0.998f;
  // Zero is not treated as "no time": it prints as the epoch, 1970-01-01 00:00:00.
  h.dose_start_time = 0;
  h.dosage = 370.0f;
  h.well_counter_corr_factor = 1.0f;
  put(h.data_units, 32, "Bq/ml");
  for (int i = 0; i < 6; ++i) h.fill_cti[i] = static_cast<short>(i + 1);
  const std::string want =
      "magic_number := MATRIX7201ABCD\n"
      "original_file_name := example.v\n"
      "sw_version := 72\n"
      "system_type := 962\n"
      "file_type := 7 (volume 16)\n"
      "serial_number := 1234\n"
      "scan_start_time := 1970-01-02 01:01:01\n"
      "isotope_name := C-11\n"
      "isotope_halflife := 1.224000E+03 sec\n"
      "radiopharmaceutical := Example Tracer\n"
      "gantry_tilt := 0\n"
      "gantry_rotation := 1.5\n"
      "bed_elevation := -2\n"
      "intrinsic_tilt := 0.25\n"
      "wobble_speed := 0\n"
      "transm_source_type := 1\n"
      "distance_scanned := 15.5\n"
      "transaxial_fov := 58.5\n"
      "angular_compression := 0\n"
      "coin_samp_mode := 0\n"
      "axial_samp_mode := 0\n"
      "ecat_calibration_factor := 1.500000E+07\n"
      "calibration_units := 1\n"
      "calibration_units_label := 2\n"
      "compression_code := 0\n"
      "study_type := TEST\n"
      "patient_id := P123\n"
      "patient_name := Test Patient\n"
      "patient_sex :=  \n"
      "patient_dexterity := R\n"
      "patient_age := 40\n"
      "patient_height := 170.5\n"
      "patient_weight := 70\n"
      "patient_birth_date := 19800101\n"
      "physician_name := Doctor Example\n"
      "operator_name := Operator Example\n"
      "study_description := Example study\n"
      "acquisition_type := 4 (dynamic emission)\n"
      "patient_orientation := 3\n"
      "facility_name := Example Hospital\n"
      "num_planes := 63\n"
      "num_frames := 20\n"
      "num_gates := 1\n"
      "num_bed_pos := 0\n"
      "init_bed_position := 10.5\n"
      "bed_position := 0 0.5 1 1.5 2 2.5 3 3.5 4 4.5 5 5.5 6 6.5 7\n"
      "plane_separation := 0.2425 cm\n"
      "lwr_sctr_thres := 0\n"
      "lwr_true_thres := 350\n"
      "upr_true_thres := 650\n"
      "user_process_code := proc\n"
      "acquisition_mode := 0\n"
      "bin_size := 0.3 cm\n"
      "branching_fraction := 0.998\n"
      "dose_start_time := 1970-01-01 00:00:00\n"
      "dosage := 370\n"
      "well_counter_corr_factor := 1.000000E+00\n"
      "data_units := Bq/ml\n"
      "septa_state := 0\n"
      "fill_cti := 1 2 3 4 5 6\n";
  EXPECT_EQ(streamText([&](FILE* f) { ecat7PrintMainheader(&h, f); }), want);
  // Local time of the process, not UTC.
  nuk::test::LocalZone east("EST5");
  EXPECT_NE(streamText([&](FILE* f) {
              ecat7PrintMainheader(&h, f);
            }).find("scan_start_time := 1970-01-01 20:01:01\n"),
            std::string::npos);
}

// Another comparison of the full text, for a header whose long array must stay on one line and
// whose fill words must not be listed.
TEST_F(Ecat7List, Normalization2DWhole) {
  Ecat7_2DNormheader h{};
  h.data_type = 6;
  h.num_dimensions = 2;
  h.num_r_elements = 160;
  h.num_angles = 192;
  h.num_z_elements = 47;
  h.ring_difference = 5;
  h.scale_factor = 0.5f;
  h.norm_min = -1.5f;
  h.norm_max = 2.25f;
  h.fov_source_width = 12.5f;
  h.norm_quality_factor = 1.0f;
  h.norm_quality_factor_code = 3;
  h.storage_order = 1;
  h.span = 9;
  // No space follows ":=" here because each value brings its own leading space; a trailing blank
  // in the listing would therefore fail.
  std::string z = "z_elements :=";
  for (int i = 0; i < 64; ++i) {
    // Starting at -1 checks that the values are printed as signed; the line runs from -1 to 62.
    h.z_elements[i] = static_cast<short>(i - 1);
    z += " " + std::to_string(i - 1);
  }
  // A nonzero value would stand out in the failure message if these words were listed.
  for (short& v : h.fill_cti) v = 99;  // left out
  const std::string want =
      "data_type := 6 (SUN 2 byte integer)\n"
      "num_dimensions := 2\n"
      "num_r_elements := 160\n"
      "num_angles := 192\n"
      "num_z_elements := 47\n"
      "ring_difference := 5\n"
      "scale_factor := 5.000000E-01\n"
      "norm_min := -1.5\n"
      "norm_max := 2.25\n"
      "fov_source_width := 12.5\n"
      "norm_quality_factor := 1\n"
      "norm_quality_factor_code := 3\n"
      "storage_order := 1\n"
      "span := 9\n" +
      z + "\n";
  EXPECT_EQ(streamText([&](FILE* f) { ecat7Print2DNormheader(&h, f); }), want);
}

// Every listing names its fields in record order, leaving out only the ones it should, and
// prints arrays whole on one line.
struct ListingCase {
  const char* name;
  const ecat7fx::GoldenField* fields;
  std::size_t n;
  // Golden fields that the listing is expected to omit; the test steps over them without using up
  // a printed line.
  std::set<std::string> leftOut;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  std::string (*list)();
};

// Rec is deduced from the printer's parameter, so one helper serves every header type. With a
// zeroed record the values hold no spaces of their own, which the counting of array values relies
// on.
template <class Rec>
std::string listZero(void (*print)(const Rec*, FILE*)) {
  Rec h{};
  return streamText([&](FILE* f) { print(&h, f); });
}

TEST_F(Ecat7List, EveryListingHasItsFieldsInOrder) {
  using namespace ecat7fx;
  const ListingCase cases[] = {
      {"main",
       kMainGolden,
       std::size(kMainGolden),
       {},
       [] { return listZero(ecat7PrintMainheader); }},
      {"image",
       kImageGolden,
       std::size(kImageGolden),
       {},
       [] { return listZero(ecat7PrintImageheader); }},
      {"scan3d",
       kScanGolden,
       std::size(kScanGolden),
       {"fill_reserved", "fill_cti", "fill_user"},
       [] { return listZero(ecat7PrintScanheader); }},
      {"scan2d",
       kScan2DGolden,
       std::size(kScan2DGolden),
       {"fill_reserved", "fill_cti", "fill_user"},
       [] { return listZero(ecat7Print2DScanheader); }},
      {"atten",
       kAttenGolden,
       std::size(kAttenGolden),
       {"fill_cti", "fill_user"},
       [] { return listZero(ecat7PrintAttenheader); }},
      {"polmap",
       kPolmapGolden,
       std::size(kPolmapGolden),
       {"fill_cti"},
       [] { return listZero(ecat7PrintPolmapheader); }},
      {"norm3d",
       kNormGolden,
       std::size(kNormGolden),
       {"fill_cti", "fill_user"},
       [] { return listZero(ecat7PrintNormheader); }},
      {"norm2d",
       kNorm2DGolden,
       std::size(kNorm2DGolden),
       {"fill_cti", "fill_user"},
       [] { return listZero(ecat7Print2DNormheader); }},
  };
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = lines(c.list());
    // i walks the golden fields and k the printed lines; k moves only for fields that should be
    // listed. If an omitted field were printed after all, the next name would no longer match its
    // line.
    std::size_t k = 0;
    for (std::size_t i = 0; i < c.n; ++i) {
      const GoldenField& f = c.fields[i];
      if (c.leftOut.count(f.name)) continue;
      // Must be an ASSERT: with too few lines, the access below would run past the end of the
      // vector.
      ASSERT_LT(k, got.size());
      const std::string& l = got[k++];
      // A text field also has a count above 1, its width, but is listed as a single string.
      const bool array = f.enc != Enc::text && f.count > 1;
      if (!array) {
        // rfind with position 0 tests only the start of the line, so this means "begins with".
        EXPECT_EQ(l.rfind(std::string(f.name) + " := ", 0), 0u) << l;
        continue;
      }
      EXPECT_EQ(l.rfind(std::string(f.name) + " :=", 0), 0u) << l;
      // One space stands before ":=" and one before each value: "fill_cti := 1 2 3 4 5 6" has 7
      // spaces, hence 6 values.
      const std::size_t values =
          static_cast<std::size_t>(std::count(l.begin(), l.end(), ' ')) - 1;  // after ":="
      EXPECT_EQ(values, f.count) << l;
    }
    // No lines may be left over once the fields run out.
    EXPECT_EQ(k, got.size());
  }
  // A fixed count that does not depend on the golden table, so an unintended change to both table
  // and listing is still noticed.
  EXPECT_EQ(lines(listZero(ecat7PrintScanheader)).size(), 30u);
}

TEST_F(Ecat7List, SpecialLinesOfTheSubheaders) {
  Ecat7Scanheader s{};
  // One of the codes outside the table of data types; the number itself must still be shown beside
  // "unknown".
  s.data_type = 9;
  s.axial_compression = 7;
  s.x_resolution = 0.5f;
  s.v_resolution = 0.25f;
  s.z_resolution = 2.0f;
  s.scale_factor = 2.0f;
  const std::string scan = streamText([&](FILE* f) { ecat7PrintScanheader(&s, f); });
  // Each string ends in a newline, so a missing or extra unit is caught. The w_resolution line
  // pins down that this field has no unit, unlike x, v and z.
  for (const char* want :
       {"data_type := 9 (unknown)\n", "axial_compression := 7 (span)\n", "x_resolution := 0.5 cm\n",
        "v_resolution := 0.25 rad\n", "z_resolution := 2 cm\n", "scale_factor := 2.000000E+00\n",
        "w_resolution := 0\n"})
    EXPECT_NE(scan.find(want), std::string::npos) << want;
  Ecat7Imageheader im{};
  // Fills all 40 bytes, so the printer has to stop at the field's width. Expecting mt_1_1 directly
  // afterwards shows that nothing beyond the field was printed.
  std::memset(im.annotation, 'x', sizeof im.annotation);  // no NUL
  im.filter_ramp_slope = 3.0f;
  // The image listing does show its fill words, in contrast to the scan, attenuation,
  // normalization and polar map listings.
  im.fill_cti[0] = 5;
  const std::string image = streamText([&](FILE* f) { ecat7PrintImageheader(&im, f); });
  EXPECT_NE(image.find("annotation := " + std::string(40, 'x') + "\nmt_1_1 := 0\n"),
            std::string::npos);
  EXPECT_NE(image.find("filter_ramp_slope := 3.000000E+00\n"), std::string::npos);
  EXPECT_NE(image.find("fill_cti := 5 0 0"), std::string::npos);
  Ecat7Attenheader a{};
  // Array elements can use the exponent form as well, and zeros are then written out as
  // 0.000000E+00.
  a.additional_atten_coeff[0] = 1.0f;
  const std::string atten = streamText([&](FILE* f) { ecat7PrintAttenheader(&a, f); });
  EXPECT_NE(atten.find("additional_atten_coeff := 1.000000E+00 0.000000E+00"), std::string::npos);
  Ecat7Normheader n{};
  // Index 7 is the last element, so its value must end the array's line, with span starting the
  // next one.
  n.crystal_dtcor[7] = 0.5f;
  const std::string norm = streamText([&](FILE* f) { ecat7PrintNormheader(&n, f); });
  EXPECT_NE(norm.find(" 5.000000E-01\nspan := 0\n"), std::string::npos);
}

TEST_F(Ecat7List, TraceGoesToStdoutOnly) {
  Ecat7Polmapheader p{};
  ECAT7_TEST = 1;
  std::string listed;
  CaptureStdout out;
  listed = streamText([&](FILE* f) { ecat7PrintPolmapheader(&p, f); });
  // Only the title may reach stdout. finish() is called here, before the second capture below
  // begins.
  EXPECT_EQ(out.finish(), "ecat7PrintPolmapheader()\n");
  // The listing has to start with its first field, which shows that the title did not go into the
  // stream as well.
  EXPECT_EQ(listed.rfind("data_type := 0 (unknown)\n", 0), 0u);
  ECAT7_TEST = 0;
  CaptureStdout quiet;
  streamText([&](FILE* f) { ecat7PrintPolmapheader(&p, f); });
  EXPECT_EQ(quiet.finish(), "");
  // Each listing's name line.
  const std::pair<const char*, void (*)()> titles[] = {
      {"ecat7PrintMainheader()\n",
       [] {
         Ecat7Mainheader h{};
         streamText([&](FILE* f) { ecat7PrintMainheader(&h, f); });
       }},
      {"ecat7PrintImageheader()\n",
       [] {
         Ecat7Imageheader h{};
         streamText([&](FILE* f) { ecat7PrintImageheader(&h, f); });
       }},
      {"ecat7PrintScanheader()\n",
       [] {
         Ecat7Scanheader h{};
         streamText([&](FILE* f) { ecat7PrintScanheader(&h, f); });
       }},
      {"ecat7Print2DScanheader()\n",
       [] {
         Ecat7_2DScanheader h{};
         streamText([&](FILE* f) { ecat7Print2DScanheader(&h, f); });
       }},
      {"ecat7PrintAttenheader()\n",
       [] {
         Ecat7Attenheader h{};
         streamText([&](FILE* f) { ecat7PrintAttenheader(&h, f); });
       }},
      {"ecat7PrintNormheader()\n",
       [] {
         Ecat7Normheader h{};
         streamText([&](FILE* f) { ecat7PrintNormheader(&h, f); });
       }},
      {"ecat7Print2DNormheader()\n",
       [] {
         Ecat7_2DNormheader h{};
         streamText([&](FILE* f) { ecat7Print2DNormheader(&h, f); });
       }},
  };
  for (const auto& [title, run] : titles) {
    // The flag was cleared for the quiet run above; TearDown clears it again after the loop.
    ECAT7_TEST = 1;
    CaptureStdout o;
    run();
    // An exact match also proves that no listed field leaked to stdout, since the listing itself
    // goes to the stream of streamText.
    EXPECT_EQ(o.finish(), title);
  }
}

}  // namespace
