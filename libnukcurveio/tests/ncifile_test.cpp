// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukcurveio/ncifile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "curve_fixture.hpp"

namespace {

using nuk::test::readText;
using nuk::test::Record;
using nuk::test::TempPath;
using nuk::test::writeText;

// Tests the fixed-column curve format read by roikbqRead and written by roikbqWrite, along with
// the small text helpers of the same module. Three header lines carry names, study number, planes
// and sizes, and each further line holds a time and one column per curve. kTwoCurves and
// fillTwoCurves are the same data as text and as a record; line and withData build other files
// with exact column positions. Many tests write a record and read it back, because the writer has
// to refuse what the reader could not return. kNa marks a missing value or time.
constexpr double kNa = -99000.0;

// Two curves of two samples as roikbqWrite writes them: a side name "." is written as
// blanks, the missing value as a full stop in the eighth place of its column.
const char kTwoCurves[] =
    "kqv2rml 3       caud   dx     put          \n"
    "ab1234567       pl1                        \n"
    "Time (min)      123.4         0.0          \n"
    "   0.500        1.500000e+00  -2.250000e-05\n"
    "  12.250              .       1.000000e+03 \n";

// Must match kTwoCurves. What is not set here relies on the zeroed arrays: the second curve has no
// plane and a size of 0, which appear in the file as blanks and 0.0, and the time unit 0 is
// written as min.
void fillTwoCurves(Record& r) {
  nuk::test::allocate(r, 2, 2);
  std::strcpy(r->study_nr, "ab1234567");
  std::strcpy(r->curve[0].region_name, "caud");
  std::strcpy(r->curve[0].side_name, "dx");
  std::strcpy(r->curve[0].plane_name, "pl1");
  r->curve[0].roi_size = 123.4;
  std::strcpy(r->curve[1].region_name, "put");
  std::strcpy(r->curve[1].side_name, ".");
  r->time_mid[0] = 0.5;
  r->time_mid[1] = 12.25;
  r->curve[0].value[0] = 1.5;
  r->curve[0].value[1] = kNa;
  r->curve[1].value[0] = -2.25e-5;
  r->curve[1].value[1] = 1000;
}

// The suffix is a parameter because the reader takes the unit of the values from the file name,
// not from the text.
int readFrom(const std::string& text, Record& r, const char* suffix = ".roi.kbq") {
  TempPath p(suffix);
  writeText(p.str(), text);
  return roikbqRead(p.c_str(), r.get());
}

TEST(RoikbqWrite, WritesTheFixedColumns) {
  Record r;
  fillTwoCurves(r);
  TempPath p(".roi.kbq");
  ASSERT_EQ(roikbqWrite(r.get(), p.c_str()), 0);
  EXPECT_EQ(readText(p.str()), kTwoCurves);
}

TEST(RoikbqRead, ReadsWhatTheWriterWrites) {
  Record r;
  ASSERT_EQ(readFrom(kTwoCurves, r), 0);
  EXPECT_EQ(r->curve_count, 2);
  EXPECT_EQ(r->frame_count, 2);
  EXPECT_EQ(r->type_code, 1);
  EXPECT_EQ(r->time_type, 0);
  EXPECT_EQ(r->time_unit, 0);
  EXPECT_STREQ(r->unit, "kBq/ml");
  EXPECT_STREQ(r->study_nr, "ab1234");  // its first 6 characters
  EXPECT_STREQ(r->curve[0].region_name, "caud");
  EXPECT_STREQ(r->curve[0].side_name, "dx");
  EXPECT_STREQ(r->curve[0].plane_name, "pl1");
  EXPECT_STREQ(r->curve[0].full_name, "caud dx pl1");
  EXPECT_STREQ(r->curve[1].side_name, "");
  // Empty name parts become full stops in the full name, so it keeps three words: "put . ." for a
  // curve with neither side nor plane.
  EXPECT_STREQ(r->curve[1].full_name, "put . .");
  EXPECT_EQ(r->curve[0].roi_size, 123.4);
  EXPECT_EQ(r->curve[1].roi_size, 0.0);
  EXPECT_EQ(r->time_mid[0], 0.5);
  EXPECT_EQ(r->time_mid[1], 12.25);
  // For mid times the reader leaves start and end missing. The IDWC reader differs here, as it
  // derives them from the mid times.
  EXPECT_EQ(r->time_start[0], kNa);
  EXPECT_EQ(r->time_end[1], kNa);
  EXPECT_EQ(r->curve[0].value[0], 1.5);
  EXPECT_EQ(r->curve[0].value[1], kNa);
  EXPECT_EQ(r->curve[1].value[0], -2.25e-5);
  EXPECT_EQ(r->curve[1].value[1], 1000.0);

  // The text is the same as above; only the file name ends in .nci, and the unit changes with it
  // while the numbers are not converted.
  Record nci;
  ASSERT_EQ(readFrom(kTwoCurves, nci, ".roi.nci"), 0);
  EXPECT_STREQ(nci->unit, "nCi/ml");
}

TEST(RoikbqRead, AReusedRecordDoesNotClaimWeights) {
  // As after an IDWC read: the format has no weights, so the record's zeros are none.
  Record r;
  nuk::test::allocate(r, 3, 1);
  r->has_weights = 1;
  ASSERT_EQ(readFrom(kTwoCurves, r), 0);
  EXPECT_EQ(r->has_weights, 0);
}

TEST(RoikbqWrite, NamesTheRecordsTimeUnit) {
  Record r;
  fillTwoCurves(r);
  // Unlike idwcWrite, this writer does not convert times. It names the unit in the header and
  // writes the numbers as they are, so 12.25 comes back as 12.25 with unit 1.
  r->time_unit = 1;
  TempPath p(".roi.kbq");
  ASSERT_EQ(roikbqWrite(r.get(), p.c_str()), 0);
  const std::string text = readText(p.str());
  EXPECT_NE(text.find("\nTime (sec)      123.4"), std::string::npos);
  Record back;
  ASSERT_EQ(roikbqRead(p.c_str(), back.get()), 0);
  EXPECT_EQ(back->time_unit, 1);
  EXPECT_EQ(back->time_mid[1], 12.25);
}

TEST(RoikbqRead, ACurveWithABlankNameIsPassedOverByItsColumn) {
  Record r;
  nuk::test::allocate(r, 2, 3);
  const char* names[] = {"a", "", "c"};
  for (int i = 0; i < 3; ++i) {
    std::strcpy(r->curve[i].region_name, names[i]);
    std::strcpy(r->curve[i].side_name, "s");
    std::strcpy(r->curve[i].plane_name, "p");
    r->curve[i].roi_size = 10.0 * (i + 1);
    // Each number encodes its curve and sample, 100 * (i + 1) + j, so a value taken from the wrong
    // column is noticed at once. After the blank curve is dropped, curve c must still have 300 and
    // 301, not the 200 and 201 of the column before it.
    for (int j = 0; j < 2; ++j) r->curve[i].value[j] = 100.0 * (i + 1) + j;
  }
  TempPath p(".roi.kbq");
  ASSERT_EQ(roikbqWrite(r.get(), p.c_str()), 0);
  Record back;
  ASSERT_EQ(roikbqRead(p.c_str(), back.get()), 0);
  ASSERT_EQ(back->curve_count, 2);
  EXPECT_STREQ(back->curve[1].region_name, "c");
  EXPECT_EQ(back->curve[1].roi_size, 30.0);
  EXPECT_EQ(back->curve[1].value[0], 300.0);
  EXPECT_EQ(back->curve[1].value[1], 301.0);
  EXPECT_EQ(back->curve[0].value[1], 101.0);

  // A blank-named last curve: one curve fewer, the others as written.
  r->curve[1].region_name[0] = 'b';
  r->curve[2].region_name[0] = '\0';
  ASSERT_EQ(roikbqWrite(r.get(), p.c_str()), 0);
  ASSERT_EQ(roikbqRead(p.c_str(), back.get()), 0);
  ASSERT_EQ(back->curve_count, 2);
  EXPECT_EQ(back->curve[1].value[1], 201.0);
}

// One line of the fixed columns: the first padded to 15, each further one to a blank and 13.
std::string line(const std::string& first, std::initializer_list<std::string> cells = {}) {
  std::string s = first + std::string(first.size() < 15 ? 15 - first.size() : 0, ' ');
  for (const std::string& c : cells)
    s += " " + c + std::string(c.size() < 13 ? 13 - c.size() : 0, ' ');
  return s + "\n";
}

// A file of two curves with the given time header and size line, and data lines.
std::string withData(const std::string& line3, const std::string& data) {
  return line("kqv2rml 3", {"a      l", "b      r"}) + line("s1", {"p1", "p2"}) + line3 + data;
}

// The word in front of the unit selects the type: Time or Mid time gives 0, Start 1, End 2 and
// Times 3. A header without a unit, such as Mid time, is read as minutes.
TEST(RoikbqRead, TheTimeHeaderSetsTypeAndUnit) {
  struct Case {
    const char* header;
    int type, unit;
  };
  const Case cases[] = {
      {"Time (min)", 0, 0},  {"Start (sec)", 1, 1}, {"End (min)", 2, 0},
      {"Times (sec)", 3, 1}, {"Mid time", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    Record r;
    ASSERT_EQ(
        readFrom(withData(line(c.header, {"1.0", "2.0"}), line("   3.000", {"1.0", "2.0"})), r), 0);
    EXPECT_EQ(r->time_type, c.type);
    EXPECT_EQ(r->time_unit, c.unit);
    EXPECT_EQ(r->curve[1].roi_size, 2.0);
    EXPECT_EQ(r->curve[1].value[0], 2.0);
    // A single start or end time has no neighbour to give the frame a length, so all three times
    // are equal.
    if (c.type == 1 || c.type == 2) {
      EXPECT_EQ(r->time_start[0], 3.0);
      EXPECT_EQ(r->time_end[0], 3.0);
      EXPECT_EQ(r->time_mid[0], 3.0);
    }
  }
  // Start and end times: the mid time is halfway.
  Record r;
  // With type 3 both times share the first field of 15 characters. The first line gives 1 and 3
  // and so a mid time of 2; the second has only the start.
  ASSERT_EQ(readFrom(withData(line("Times (min)", {"1", "2"}),
                              line("  1.0   3.0", {"1.0", "2.0"}) + line("  5.0", {"1.0", "2.0"})),
                     r),
            0);
  EXPECT_EQ(r->time_start[0], 1.0);
  EXPECT_EQ(r->time_end[0], 3.0);
  EXPECT_EQ(r->time_mid[0], 2.0);
  EXPECT_EQ(r->time_start[1], 5.0);  // no second number: end and mid missing
  EXPECT_EQ(r->time_end[1], kNa);
  EXPECT_EQ(r->time_mid[1], kNa);
}

TEST(RoikbqRead, ShortAndMissingCellsGiveMissingValues) {
  Record r;
  ASSERT_EQ(readFrom(withData(line("Time (min)", {"1.0", "2.0"}),
                              "   1.000        5.0\n"  // the second column missing
                                  + line("   2.000", {"      .", "12345678"}) +
                                  line("   3.000", {"", "7.0"}) +
                                  line("   4.000", {"-4e38", "8.0", "extra column"}) +
                                  line("-5e38", {"1.0", "2.0"}) +
                                  "   6.000\n"  // shorter than 16: the data part ends
                                  + line("   7.000", {"1.0", "2.0"})),
                     r),
            0);
  // The count includes the short line and the one after it, although neither is read as data.
  ASSERT_EQ(r->frame_count, 7);
  EXPECT_EQ(r->curve[0].value[0], kNa);  // a column of 3 characters is no value
  EXPECT_EQ(r->curve[1].value[0], kNa);
  EXPECT_EQ(r->curve[0].value[1], kNa);  // the full stop
  EXPECT_EQ(r->curve[1].value[1], 12345678.0);
  EXPECT_EQ(r->curve[0].value[2], kNa);  // a blank column
  EXPECT_EQ(r->curve[1].value[2], 7.0);
  EXPECT_EQ(r->curve[0].value[3], kNa);  // below -3e38
  EXPECT_EQ(r->curve[1].value[3], 8.0);
  // A missing time does not discard the sample; the values on its line are kept.
  EXPECT_EQ(r->time_mid[4], kNa);
  EXPECT_EQ(r->curve[1].value[4], 2.0);
  // These two frames keep the state the arrays have before any line is read, zero times and
  // missing values. The line at 7.000 is complete but comes after the end of the data part, so it
  // is not used.
  for (int f = 5; f < 7; ++f) {
    EXPECT_EQ(r->time_mid[f], 0.0);
    EXPECT_EQ(r->curve[0].value[f], kNa);
    EXPECT_EQ(r->curve[1].value[f], kNa);
  }
  Record full;
  ASSERT_EQ(
      readFrom(withData(line("Time (min)", {"1.0", "2.0"}), "   1.000        5.0          \n"),
               full),
      0);
  // The same 5.0 counts once blanks fill its column to the full width, so it is the length of the
  // line that decides and not the digits.
  EXPECT_EQ(full->curve[0].value[0], 5.0);
}

TEST(RoikbqRead, SkipsCommentsEmptyLinesAndCarriageReturns) {
  const std::string lf =
      "# comment first\n"
      "#\n" +
      line("kqv2rml 3", {"a      l", "b      r"}) + "# between the headers\n" +
      line("s1", {"p1", "p2"}) + "\n" + line("Time (min)", {"1.0", "2.0"}) +
      line("   1.000", {"5.0", "6.0"}) + "# in the data\n\n" + line("   2.000", {"7.0", "8.0"});
  std::string crlf;
  // Lengths and column offsets must not include the carriage return, so both versions have to give
  // the same record.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& text : {lf, crlf}) {
    SCOPED_TRACE(text.size());
    Record r;
    ASSERT_EQ(readFrom(text, r), 0);
    ASSERT_EQ(r->frame_count, 2);
    ASSERT_EQ(r->curve_count, 2);
    EXPECT_STREQ(r->study_nr, "s1");
    EXPECT_EQ(r->curve[1].value[0], 6.0);
    EXPECT_EQ(r->time_mid[1], 2.0);
    EXPECT_EQ(r->curve[1].value[1], 8.0);
  }
}

struct BadCase {
  const char* name;
  std::string text;
};

// Each text breaks one need of the format: the signature, a curve column wide enough to hold
// names, long enough second and third lines, or at least one sample. The binary case gives its
// length of 28 explicitly, since a string made from a plain literal would end at the first NUL.
const BadCase kBad[] = {
    {"empty", ""},
    {"no_signature", "kqv2rml 2       a      l\ns\nTime\n   1.0          1.0\n"},
    {"signature_only", "kqv2rml 3\n"},
    {"no_curve", "kqv2rml 3       \ns1\nTime (min)\n   1.000        1.0\n"},
    {"curve_column_too_short", "kqv2rml 3       abcdefghij\ns\nTime\n   1.000        1.0\n"},
    {"no_sample", "kqv2rml 3       a      l\ns1              p\nTime (min)      1.0\n"},
    {"line2_short", "kqv2rml 3       a      l\ns1\nTime (min)      1.0\n   1.000        1.0\n"},
    {"line3_short", "kqv2rml 3       a      l\ns1              p\nTime\n   1.000        1.0\n"},
    {"binary", std::string("kqv2rml 3\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 28)},
};

// GoogleTest finds this overload by argument type and prints the case name in messages instead of
// the raw bytes of the struct.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
class RoikbqBad : public testing::TestWithParam<BadCase> {};

TEST_P(RoikbqBad, IsAnUnsupportedFormat) {
  Record r;
  // Puts a known text in the shared message buffer, so the check below proves that this very call
  // set the message.
  std::strcpy(dfterrmsg, "untouched");
  EXPECT_EQ(readFrom(GetParam().text, r), 3);
  EXPECT_STREQ(dfterrmsg, "unsupported file format");
  EXPECT_EQ(r->curve_count, 0);
  EXPECT_EQ(r->frame_count, 0);
}

INSTANTIATE_TEST_SUITE_P(Roikbq, RoikbqBad, testing::ValuesIn(kBad),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(RoikbqRead, ArgumentsAndMissingFiles) {
  Record r;
  EXPECT_EQ(roikbqRead(nullptr, r.get()), 1);
  EXPECT_STREQ(dfterrmsg, "program fault");
  EXPECT_EQ(roikbqRead("x", nullptr), 1);
  // Arrays are allocated so that the last check means something: the record is emptied even though
  // the file cannot be opened. A caller who needs the old data must not pass that record to
  // roikbqRead.
  nuk::test::allocate(r, 2, 2);
  TempPath missing(".roi.kbq");
  EXPECT_EQ(roikbqRead(missing.c_str(), r.get()), 2);
  EXPECT_STREQ(dfterrmsg, "cannot open file");
  EXPECT_EQ(r->curve, nullptr);  // emptied first
}

TEST(RoikbqRead, FindsTheSignatureOnAnyLine) {
  Record r;
  EXPECT_EQ(readFrom("  kqv2rml 3 anything\n", r), 3);  // found, but line 1 is too short
  const std::string text =
      withData(line("Time (min)", {"1.0", "2.0"}), line("   1.000", {"1.0", "2.0"}));
  // Puts a blank in front and drops one from the padding at offset 14, so the signature moves one
  // place while the curve columns stay where they were.
  EXPECT_EQ(readFrom(" " + text.substr(0, 14) + text.substr(15), r), 0);
  EXPECT_EQ(readFrom("kqv2rml 2" + text.substr(9), r), 3);
  // The appended line is also shorter than 16 characters, so it ends the data part without adding
  // values to the sample before it.
  EXPECT_EQ(readFrom("kqv2rml 2" + text.substr(9) + "kqv2rml 3\n", r), 0);  // on a later line
}

// The limits follow from the printed widths. A time has 8 places: 9999.999 fits and 10000.000 does
// not, nor does -1000.000. A value has 13: -1.500000e-100 needs 14, while the same number without
// its sign fits. A size is printed with one decimal in 13 places, so 99999999999.9 is the widest.
TEST(RoikbqWrite, RefusesWhatCouldNotBeReadBack) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    void (*change)(DFT&);
  };
  const Case cases[] = {
      {"time_too_wide", [](DFT& d) { d.time_mid[1] = 10000; }},
      {"negative_time_too_wide", [](DFT& d) { d.time_mid[0] = -1000; }},
      {"value_exponent", [](DFT& d) { d.curve[0].value[0] = -1.5e-100; }},
      {"size_too_wide", [](DFT& d) { d.curve[1].roi_size = 1e13; }},
      {"study_comment", [](DFT& d) { std::strcpy(d.study_nr, "#12"); }},
      {"line_feed_in_name", [](DFT& d) { std::strcpy(d.curve[0].side_name, "a\nb"); }},
      {"return_in_plane", [](DFT& d) { std::strcpy(d.curve[1].plane_name, "p\rq"); }},
      // The reader would drop this curve, or split the name into two parts.
      {"region_not_alphanumeric", [](DFT& d) { std::strcpy(d.curve[1].region_name, "_bg"); }},
      {"blank_in_region", [](DFT& d) { std::strcpy(d.curve[0].region_name, "a b"); }},
      {"tab_in_side", [](DFT& d) { std::strcpy(d.curve[0].side_name, "d\tx"); }},
      {"blank_in_plane", [](DFT& d) { std::strcpy(d.curve[0].plane_name, "p 1"); }},
      {"no_curve_named",
       [](DFT& d) {
         // One blank name only drops its curve, but with both blank the reader would find no curve
         // at all and reject the file, so the writer has to refuse.
         d.curve[0].region_name[0] = '\0';
         d.curve[1].region_name[0] = '\0';
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record r;
    fillTwoCurves(r);
    c.change(r.d);
    TempPath p(".roi.kbq");
    writeText(p.str(), "previous\n");
    EXPECT_EQ(roikbqWrite(r.get(), p.c_str()), 4);
    EXPECT_STREQ(dfterrmsg, "value does not fit in its column");
    EXPECT_EQ(readText(p.str()), "previous\n");
    // All checks must run before the disk is touched: the old file is unchanged and has not become
    // a backup either.
    EXPECT_FALSE(nuk::test::exists(p.str() + "%"));
  }
  // What just fits.
  Record r;
  fillTwoCurves(r);
  r->time_mid[0] = 9999.999;
  r->time_mid[1] = -999.999;
  r->curve[0].value[0] = 1.5e-100;
  r->curve[1].value[0] = -1.5e-99;
  r->curve[0].roi_size = 99999999999.9;
  TempPath p(".roi.kbq");
  ASSERT_EQ(roikbqWrite(r.get(), p.c_str()), 0);
  Record back;
  ASSERT_EQ(roikbqRead(p.c_str(), back.get()), 0);
  // Exact comparison works because these numbers have no more digits than the format prints.
  EXPECT_EQ(back->time_mid[0], 9999.999);
  EXPECT_EQ(back->time_mid[1], -999.999);
  EXPECT_EQ(back->curve[0].value[0], 1.5e-100);
  EXPECT_EQ(back->curve[1].value[0], -1.5e-99);
  EXPECT_EQ(back->curve[0].roi_size, 99999999999.9);
}

// Blanks and tabs around a name are removed before it is checked and written, whereas one inside a
// name is refused, as it would split the name on reading. This lets a record from the IDWC reader,
// with "1     " as region, be saved in this format.
TEST(RoikbqWrite, PaddedNamesAreWrittenAsTheirWords) {
  // As the IDWC reader stores identifiers, and as fixed-width fields come padded.
  Record r;
  fillTwoCurves(r);
  std::strcpy(r->curve[0].region_name, "1     ");
  std::strcpy(r->curve[0].side_name, " dx");
  std::strcpy(r->curve[0].plane_name, "\tpl1 ");
  std::strcpy(r->curve[1].region_name, "  put");
  TempPath p(".roi.kbq");
  ASSERT_EQ(roikbqWrite(r.get(), p.c_str()), 0);
  Record back;
  ASSERT_EQ(roikbqRead(p.c_str(), back.get()), 0);
  ASSERT_EQ(back->curve_count, 2);
  EXPECT_STREQ(back->curve[0].full_name, "1 dx pl1");
  EXPECT_STREQ(back->curve[1].region_name, "put");
  EXPECT_EQ(back->curve[1].value[1], 1000.0);
}

TEST(RoikbqWrite, AMissingTimeReadsBackAsMissing) {
  Record r;
  fillTwoCurves(r);
  r->time_mid[0] = kNa;
  TempPath p(".roi.kbq");
  ASSERT_EQ(roikbqWrite(r.get(), p.c_str()), 0);
  // Printed like other times, -99000.000 would need 10 places and be refused. It is written
  // without decimals instead, right-aligned in the 8 places of the time.
  EXPECT_NE(readText(p.str()).find("\n  -99000        1.5"), std::string::npos);
  Record back;
  ASSERT_EQ(roikbqRead(p.c_str(), back.get()), 0);
  EXPECT_EQ(back->time_mid[0], kNa);
  EXPECT_EQ(back->curve[0].value[0], 1.5);
}

TEST(RoikbqWrite, KeepsTheOldFileAndLosesNothingOnAFullDisk) {
  Record r;
  fillTwoCurves(r);
  TempPath p(".roi.kbq");
  writeText(p.str(), "previous\n");
  ASSERT_EQ(roikbqWrite(r.get(), p.c_str()), 0);
  EXPECT_EQ(readText(p.str() + "%"), "previous\n");
  EXPECT_EQ(readText(p.str()), kTwoCurves);

  Record big;
  nuk::test::allocate(big, 400, 20);
  // Without names the record would be refused with 4 before anything is written, and the full disk
  // would never be tested.
  for (int i = 0; i < 20; ++i) std::strcpy(big->curve[i].region_name, "r");
  {
    nuk::test::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    // A failed write gives 3 here, while idwcWrite gives 4 for it. In this module 4 means that
    // something does not fit in its column.
    EXPECT_EQ(roikbqWrite(big.get(), p.c_str()), 3);
  }
  EXPECT_STREQ(dfterrmsg, "cannot write file");
  EXPECT_EQ(readText(p.str()), kTwoCurves);
  // The backup still holds the text from before the first write, so the failed write has not moved
  // the good file over it.
  EXPECT_EQ(readText(p.str() + "%"), "previous\n");
}

TEST(RoikbqWrite, RefusesARecordWithoutDataOrName) {
  Record r;
  TempPath p(".roi.kbq");
  // A new record has no curves and is refused before the path is used.
  EXPECT_EQ(roikbqWrite(r.get(), p.c_str()), 1);
  EXPECT_STREQ(dfterrmsg, "no data");
  fillTwoCurves(r);
  EXPECT_EQ(roikbqWrite(r.get(), nullptr), 1);
  EXPECT_EQ(roikbqWrite(nullptr, p.c_str()), 1);
  EXPECT_EQ(roikbqWrite(r.get(), ""), 2);
  EXPECT_STREQ(dfterrmsg, "cannot open file");
}

// Only the ends are stripped: " a b " keeps its inner blank, and a text of blanks becomes empty.
// The work is done in place, so the argument must be writable, hence the copy into buf.
TEST(Roikbq, StripSpaces) {
  const std::pair<const char*, const char*> cases[] = {
      {"   x", "x"}, {"x  \t\n", "x"}, {" a b ", "a b"}, {"   ", ""}, {"", ""}};
  for (const auto& [in, out] : cases) {
    char buf[16];
    std::strcpy(buf, in);
    roikbq_strip_spaces(buf);
    EXPECT_STREQ(buf, out) << '"' << in << '"';
  }
  roikbq_strip_spaces(nullptr);
}

TEST(Roikbq, FgetsAndMoveToNextLine) {
  // The file mixes CR LF and LF and is opened in binary mode, so the functions see the carriage
  // returns on every platform. The last line has no line feed, to test the end of the file.
  nuk::test::TempFile f(std::string("abcdefgh\r\n#c1\n\n#c2\r\nxy\nlast"), "rb");
  char buf[8];
  // The number is the most characters to read, without the closing NUL. A buffer of 8 can
  // therefore be used with 7 at most.
  EXPECT_EQ(roikbq_fgets(f.get(), 3, buf), 3);
  EXPECT_STREQ(buf, "abc");
  roikbq_move_to_next_line(f.get());  // rest of the line, CR LF, comments, empty line
  EXPECT_EQ(roikbq_fgets(f.get(), 7, buf), 2);
  EXPECT_STREQ(buf, "xy");  // the line feed consumed, not stored
  EXPECT_EQ(roikbq_fgets(f.get(), 7, buf), 4);
  EXPECT_STREQ(buf, "last");
  // At the end of the file the result is 0 and the buffer becomes an empty string, so the text of
  // the previous call is not left in it.
  EXPECT_EQ(roikbq_fgets(f.get(), 7, buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(roikbq_fgets(nullptr, 7, buf), 0);
  EXPECT_EQ(roikbq_fgets(f.get(), 0, buf), 0);
  EXPECT_EQ(roikbq_fgets(f.get(), 3, nullptr), 0);
  roikbq_move_to_next_line(nullptr);
}

}  // namespace

namespace {

TEST(Roikbq, NamesAreCutToTheirFields) {
  // Words longer than a name part are cut to 6 characters; a field without NUL is written
  // over its width only.
  Record r;
  ASSERT_EQ(readFrom(line("kqv2rml 3", {"abcdefghijklm", "b      r"}) +
                         line("12345678901234", {"planeplane", ""}) +
                         line("Time (min)", {"1", "2"}) + line("   1.000", {"1.0", "2.0"}),
                     r),
            0);
  EXPECT_STREQ(r->curve[0].region_name, "abcdef");
  EXPECT_STREQ(r->curve[0].side_name, "");
  EXPECT_STREQ(r->curve[0].plane_name, "planep");
  EXPECT_STREQ(r->curve[0].full_name, "abcdef . planep");
  EXPECT_STREQ(r->study_nr, "123456");

  std::memset(r->curve[1].region_name, 'x', sizeof r->curve[1].region_name);
  std::memset(r->curve[1].side_name, 'y', sizeof r->curve[1].side_name);
  std::memset(r->curve[1].plane_name, 'z', sizeof r->curve[1].plane_name);
  std::memset(r->study_nr, '7', sizeof r->study_nr);
  TempPath p(".roi.kbq");
  ASSERT_EQ(roikbqWrite(r.get(), p.c_str()), 0);
  const std::string text = readText(p.str());
  EXPECT_EQ(text.substr(0, text.find('\n')), "kqv2rml 3       abcdef        xxxxxx yyyyyy");
  EXPECT_NE(text.find("\n77777777777     planep        zzzzzzz      \n"), std::string::npos);
}

}  // namespace

namespace {

TEST(RoikbqRead, AFileOfMostlyMissingValuesCannotAskForGigabytes) {
  // 82 kB: 3000 curves named on line 1, then 20000 sample lines that hold no value, which
  // would be 6e7 missing values (480 MB); the same curves over 20 short lines still read.
  std::string head = "kqv2rml 3      ";
  // Each curve adds one column of 14 characters, a blank and 13 places, with both a region and a
  // side name.
  for (int i = 0; i < 3000; ++i) head += " a      b     ";
  head += "\nstudy           \nTime (min)      \n";
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += "x\n";
  Record r;
  // The reader has to weigh the product of curves and samples against what the file can really
  // hold, since both counts look harmless alone. 3000 x 20000 values of 8 bytes are refused with
  // the same code and message as a failed allocation.
  EXPECT_EQ(readFrom(head + lines, r), 4);
  EXPECT_STREQ(dfterrmsg, "out of memory");
  Record small;
  // 40 characters are 20 of the two-character lines, so only 60000 values are needed and the file
  // is accepted.
  ASSERT_EQ(readFrom(head + lines.substr(0, 40), small), 0);
  EXPECT_EQ(small->curve_count, 3000);
  EXPECT_EQ(small->frame_count, 20);
  EXPECT_EQ(small->curve[2999].value[19], kNa);
}

// A cut inside the headers or before the first sample must give 3, and a later cut may still read
// with fewer or missing values. Success must never come with an empty record, so both counts are
// checked when the code is 0.
TEST(RoikbqRead, EveryPrefixOfAFileGivesACodeOfTheTable) {
  const std::string text = kTwoCurves;
  for (std::size_t n = 0; n <= text.size(); ++n) {
    Record r;
    const int rc = readFrom(text.substr(0, n), r);
    SCOPED_TRACE(n);
    EXPECT_TRUE(rc == 0 || rc == 3) << rc;
    if (rc == 0) {
      EXPECT_GE(r->curve_count, 1);
      EXPECT_GE(r->frame_count, 1);
    }
  }
}

}  // namespace
