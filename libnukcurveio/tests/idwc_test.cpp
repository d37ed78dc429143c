// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukcurveio/idwc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "curve_fixture.hpp"

namespace {

using nuk::test::readText;
using nuk::test::Record;
using nuk::test::TempPath;
using nuk::test::writeText;

// Tests reading and writing curves as IDWC text, where a sample count is followed by one line per
// sample and curve. kTwoCurves and fillTwoCurves hold the same data as text and as a record, so
// the writer is compared byte for byte and the reader field by field. readFrom puts a text into a
// temporary file and passes back the return code of idwcRead. Failures are checked through that
// code, the shared message dfterrmsg and the state left in the record or on disk.
constexpr double kNa = -99000.0;

// Two curves of three samples, as idwcWrite writes them (times in seconds).
const char kTwoCurves[] =
    "3\n"
    "   0.5   1.00000000000000   1.00000000000000   1\n"
    "   1.5   2.50000000000000   1.00000000000000   1\n"
    "   3.0 -99000.00000000000000   0.50000000000000   1\n"
    "   0.5   0.25000000000000   1.00000000000000   2\n"
    "   1.5   0.00000000000000   1.00000000000000   2\n"
    "   3.0  10.00000000000000   0.50000000000000   2\n";

// Must stay in step with kTwoCurves: the tests compare the file written from this record with that
// text. The time unit is 1, so the times are written as they stand, without scaling.
void fillTwoCurves(Record& r) {
  nuk::test::allocate(r, 3, 2);
  const double t[] = {0.5, 1.5, 3.0};
  const double v[2][3] = {{1, 2.5, kNa}, {0.25, 0, 10}};
  const double w[] = {1, 1, 0.5};
  for (int j = 0; j < 3; ++j) {
    r->time_mid[j] = t[j];
    r->weight[j] = w[j];
    for (int i = 0; i < 2; ++i) r->curve[i].value[j] = v[i][j];
  }
  r->time_unit = 1;
}

int readFrom(const std::string& text, Record& r) {
  TempPath p(".idwc");
  writeText(p.str(), text);
  return idwcRead(p.c_str(), r.get());
}

TEST(IdwcWrite, WritesTheCountAndOneLinePerSampleAndCurve) {
  Record r;
  fillTwoCurves(r);
  TempPath p(".idwc");
  ASSERT_EQ(idwcWrite(r.get(), p.c_str()), 0);
  EXPECT_EQ(readText(p.str()), kTwoCurves);
}

TEST(IdwcRead, ReadsWhatTheWriterWrites) {
  Record r;
  ASSERT_EQ(readFrom(kTwoCurves, r), 0);
  EXPECT_EQ(r->frame_count, 3);
  EXPECT_EQ(r->curve_count, 2);
  EXPECT_EQ(r->type_code, 1);
  EXPECT_EQ(r->time_type, 0);
  EXPECT_EQ(r->time_unit, 1);
  EXPECT_EQ(r->has_weights, 1);
  const double t[] = {0.5, 1.5, 3.0};
  const double v[2][3] = {{1, 2.5, kNa}, {0.25, 0, 10}};
  const double w[] = {1, 1, 0.5};
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(r->time_mid[j], t[j]);
    EXPECT_EQ(r->weight[j], w[j]);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(r->curve[i].value[j], v[i][j]);
  }
  // Start and end times come from dftFrametimes.
  EXPECT_EQ(r->time_start[0], 0.0);
  // The boundaries lie halfway between the mid times 0.5, 1.5 and 3.0, at 1.0 and 2.25. The last
  // frame mirrors its first half, so it ends at 3.0 + 0.75 = 3.75.
  EXPECT_EQ(r->time_end[0], 1.0);
  EXPECT_EQ(r->time_end[2], 3.75);
  // The identifier is kept padded with blanks to 6 characters. Code that compares region names
  // after an IDWC read has to allow for them.
  EXPECT_STREQ(r->curve[0].region_name, "1     ");
  EXPECT_STREQ(r->curve[1].region_name, "2     ");

  // Written again, the file is the same.
  TempPath p(".idwc");
  ASSERT_EQ(idwcWrite(r.get(), p.c_str()), 0);
  EXPECT_EQ(readText(p.str()), kTwoCurves);
}

TEST(IdwcRead, CountsWholeCurvesAndAveragesTheWeights) {
  // Seven data lines of three samples: two curves, the seventh line ignored. Weights 1 and 3
  // of the same sample give 2; time_mid holds the last curve's times.
  const char text[] =
      "3 samples\n"
      "0 1 1 a\n1 2 1 a\n2 3 1 a\n"
      "0.5 4 3 b\n1.5 5 3 b\n2.5 6 3 b\n"
      "9 9 9 c\n";
  Record r;
  ASSERT_EQ(readFrom(text, r), 0);
  EXPECT_EQ(r->curve_count, 2);
  // The weight is the mean over the curves, (1 + 3) / 2, while the time two lines down is simply
  // the last one read.
  EXPECT_EQ(r->weight[0], 2.0);
  EXPECT_EQ(r->time_mid[2], 2.5);
  EXPECT_EQ(r->curve[1].value[2], 6.0);
  EXPECT_STREQ(r->curve[1].region_name, "b     ");
}

TEST(IdwcRead, TakesCommentsSeparatorsAndCarriageReturns) {
  const char lf[] =
      "# a comment\n"
      "  ; a comment that starts with the separator\n"
      "\n"
      "2\n"
      "\t#0 0 0 x\n"
      "0;10;1;Reg\n"
      "60 \t 20 1 reg\n"
      ";99 99 99 reg\n";
  // The same text with CR LF line ends has to give the same record, so a carriage return must not
  // become part of an identifier or make an empty line count as data.
  std::string crlf;
  for (const char* p = lf; *p; ++p) crlf += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
  for (const std::string& text : {std::string(lf), crlf}) {
    SCOPED_TRACE(text.size());
    Record r;
    ASSERT_EQ(readFrom(text, r), 0);
    // Two data lines with a count of 2 make one curve. Had a comment line been taken as data, the
    // samples would have shifted or the count changed.
    ASSERT_EQ(r->curve_count, 1);
    EXPECT_EQ(r->frame_count, 2);
    EXPECT_EQ(r->curve[0].value[0], 10.0);
    EXPECT_EQ(r->curve[0].value[1], 20.0);
    EXPECT_EQ(r->time_mid[1], 60.0);
    EXPECT_STREQ(r->curve[0].region_name, "Reg   ");  // case ignored when matching
  }
}

TEST(IdwcRead, ReadsALongLineInPiecesOf511) {
  // A comment line of 600 characters: its last 89 characters are a piece of their own and
  // so a data line. Blanks after the tokens of a data line only make pieces without tokens.
  std::string comment = "#" + std::string(510, 'x') + "0 7 1 k";
  // The # and the 510 x fill the first piece of 511, which leaves the 7 characters "0 7 1 k" as
  // the second piece. With one sample per curve, that piece and the next line make two curves.
  ASSERT_EQ(comment.size(), 518u);
  Record r;
  ASSERT_EQ(readFrom("1\n" + comment + "\n" + "1 8 1 k" + std::string(1200, ' ') + "\n", r), 0);
  ASSERT_EQ(r->curve_count, 2);
  EXPECT_EQ(r->curve[0].value[0], 7.0);
  EXPECT_EQ(r->curve[1].value[0], 8.0);
}

TEST(IdwcRead, IdentifiersMatchOverTheirOwnLength) {
  Record r;
  // CUR is compared over its own 3 characters and without regard to case, so it matches the start
  // of curve1. The name kept is that of the first line.
  EXPECT_EQ(readFrom("2\n0 1 1 curve1\n1 2 1 CUR\n", r), 0);
  EXPECT_STREQ(r->curve[0].region_name, "curve1");
  // More than 6 characters never match the 6 kept.
  EXPECT_EQ(readFrom("2\n0 1 1 curve12\n1 2 1 curve12\n", r), 4);
  EXPECT_STREQ(dfterrmsg, "wrong format");
  EXPECT_EQ(r->curve_count, 0);
  EXPECT_EQ(r->curve, nullptr);                     // emptied
  EXPECT_EQ(readFrom("1\n0 1 1 curve12\n", r), 0);  // one sample per curve: nothing to match
  EXPECT_EQ(readFrom("2\n0 1 1 a\n1 2 1 b\n", r), 4);
}

TEST(IdwcRead, NonNumericCellsReadAsZero) {
  Record r;
  // Conversion stops at the first character that is not part of a number: 2.5e1abc gives 25, while
  // x and - give 0 and no error.
  ASSERT_EQ(readFrom("1\nx 2.5e1abc - 1\n", r), 0);
  EXPECT_EQ(r->time_mid[0], 0.0);
  EXPECT_EQ(r->curve[0].value[0], 25.0);
  EXPECT_EQ(r->weight[0], 0.0);
}

TEST(IdwcRead, AShortLineAddsNothing) {
  // The line of three tokens is passed over: its weight is not added to the next sample.
  Record r;
  ASSERT_EQ(readFrom("2\n0 1 1 1\n5 5 100\n1 2 3 1\n", r), 0);
  EXPECT_EQ(r->weight[1], 3.0);
  EXPECT_EQ(r->time_mid[1], 1.0);
  EXPECT_EQ(r->curve[0].value[1], 2.0);
}

struct BadCase {
  const char* name;
  std::string text;
  int rc;
  bool emptied;  // the record was emptied (second pass), else left as it was
};

// A failure in the first pass, which only counts, leaves the record alone; one in the second pass
// comes after the arrays were replaced and so empties it. In ends_before_all_curves the short line
// still counts towards a whole curve but supplies no sample, so the error shows only in the second
// pass.
const BadCase kBad[] = {
    {"empty_file", "", 3, false},
    {"only_comments", "# x\n\n;y\n", 3, false},
    {"count_zero", "0\n1 1 1 1\n", 3, false},
    {"count_negative", "-2\n1 1 1 1\n", 3, false},
    {"count_not_a_number", "abc\n1 1 1 1\n", 3, false},
    {"count_only", "5\n", 4, false},
    {"fewer_lines_than_samples", "3\n0 1 1 1\n1 1 1 1\n", 4, false},
    {"huge_count", "99999999999999999999999\n0 1 1 1\n", 4, false},
    {"ends_before_all_curves", "2\n0 1 1 1\n1 1\n", 3, true},
    {"changing_identifier", "2\n0 1 1 1\n1 1 1 2\n", 4, true},
    {"binary", std::string("\x01\x00\xff\n\x00\x00", 6), 3, false},
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
class IdwcBad : public testing::TestWithParam<BadCase> {};

TEST_P(IdwcBad, GivesTheCodeAndLeavesTheRecordAsSaid) {
  const BadCase& c = GetParam();
  Record r;
  nuk::test::allocate(r, 1, 1);
  r->curve[0].value[0] = 42;
  // The message buffer is shared by all calls, so it is overwritten here; otherwise a text left by
  // an earlier failure could satisfy the check below.
  std::strcpy(dfterrmsg, "untouched");
  EXPECT_EQ(readFrom(c.text, r), c.rc);
  EXPECT_STREQ(dfterrmsg, "wrong format");
  if (c.emptied) {
    EXPECT_EQ(r->curve, nullptr);
    EXPECT_EQ(r->curve_count, 0);
  } else {
    ASSERT_NE(r->curve, nullptr);
    EXPECT_EQ(r->curve[0].value[0], 42.0);
    EXPECT_EQ(r->curve_count, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Idwc, IdwcBad, testing::ValuesIn(kBad),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(IdwcRead, ArgumentsAndFilesThatCannotBeRead) {
  Record r;
  EXPECT_EQ(idwcRead(nullptr, r.get()), 1);
  EXPECT_STREQ(dfterrmsg, "program error");
  EXPECT_EQ(idwcRead("x", nullptr), 1);
  EXPECT_EQ(idwcRead("", r.get()), 1);
  TempPath missing(".idwc");
  EXPECT_EQ(idwcRead(missing.c_str(), r.get()), 2);
  EXPECT_STREQ(dfterrmsg, "cannot open file");
  char dir[] = "/tmp/nukidwcXXXXXX";
  // mkdtemp writes the final name into its argument, which is why dir is an array and not a
  // pointer to a literal.
  ASSERT_NE(mkdtemp(dir), nullptr);
  EXPECT_EQ(idwcRead(dir, r.get()), 2);
  rmdir(dir);
}

TEST(IdwcWrite, WritesMinutesAsSeconds) {
  Record r;
  nuk::test::allocate(r, 2, 1);
  r->time_unit = 0;
  r->time_mid[0] = 0.5;
  // The missing value must not be scaled with the times: 0.5 min becomes 30 s, but -99000 has to
  // come back unchanged.
  r->time_mid[1] = kNa;
  TempPath p(".idwc");
  ASSERT_EQ(idwcWrite(r.get(), p.c_str()), 0);
  Record back;
  ASSERT_EQ(idwcRead(p.c_str(), back.get()), 0);
  EXPECT_EQ(back->time_unit, 1);
  EXPECT_EQ(back->time_mid[0], 30.0);
  EXPECT_EQ(back->time_mid[1], kNa);
}

TEST(IdwcWrite, KeepsTheOldFileAsBackup) {
  Record r;
  fillTwoCurves(r);
  TempPath p(".idwc");
  writeText(p.str(), "old content\n");
  ASSERT_EQ(idwcWrite(r.get(), p.c_str()), 0);
  EXPECT_EQ(readText(p.str() + "%"), "old content\n");
  // The second write turns the first output into the backup, so only one older generation is kept.
  ASSERT_EQ(idwcWrite(r.get(), p.c_str()), 0);
  EXPECT_EQ(readText(p.str() + "%"), kTwoCurves);  // the older backup replaced
  EXPECT_EQ(readText(p.str()), kTwoCurves);
}

TEST(IdwcWrite, AFullDiskLosesNothing) {
  Record r;
  nuk::test::allocate(r, 200, 3);  // some 30 kB, more than the limit
  TempPath p(".idwc");
  writeText(p.str(), "previous\n");
  writeText(p.str() + "%", "older backup\n");
  {
    nuk::test::FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.ok());
    // The error has to come before either existing file is changed. Replacing the target or its
    // backup before the new data is written in full would break the checks below.
    EXPECT_EQ(idwcWrite(r.get(), p.c_str()), 4);
  }
  EXPECT_STREQ(dfterrmsg, "cannot write file");
  EXPECT_EQ(readText(p.str()), "previous\n");
  EXPECT_EQ(readText(p.str() + "%"), "older backup\n");
}

TEST(IdwcWrite, RefusesWhatItCannotWrite) {
  Record r;
  TempPath p(".idwc");
  EXPECT_EQ(idwcWrite(r.get(), p.c_str()), 1);  // no curves
  EXPECT_STREQ(dfterrmsg, "no data");
  fillTwoCurves(r);
  EXPECT_EQ(idwcWrite(r.get(), nullptr), 1);
  EXPECT_EQ(idwcWrite(nullptr, p.c_str()), 1);
  r->frame_count = 4;  // more than the arrays hold
  EXPECT_EQ(idwcWrite(r.get(), p.c_str()), 1);
  // The valid count is restored so that the calls below fail because of the path alone.
  r->frame_count = 3;
  EXPECT_FALSE(nuk::test::exists(p.str()));
  // An empty name gives 2 here, as a file that cannot be opened, whereas idwcRead gives 1 for it.
  EXPECT_EQ(idwcWrite(r.get(), ""), 2);
  EXPECT_STREQ(dfterrmsg, "cannot open file");
  char dir[] = "/tmp/nukidwcXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  EXPECT_EQ(idwcWrite(r.get(), dir), 2);
  rmdir(dir);
}

TEST(IdwcWrite, StdoutInAnyCaseIsStandardOutput) {
  Record r;
  fillTwoCurves(r);
  nuk::test::CaptureStdout out;
  ASSERT_EQ(idwcWrite(r.get(), "StdOut"), 0);
  EXPECT_EQ(out.finish(), kTwoCurves);
  // The name must be recognised before a file is opened, or a file called StdOut would appear in
  // the working directory.
  EXPECT_FALSE(nuk::test::exists("StdOut"));
}

}  // namespace

namespace {

// Cutting the file at each byte covers ends inside a number, between tokens and after a whole
// curve. A cut may still give a readable file, such as one whose last identifier has lost only its
// line feed, so 0 is allowed as long as it comes with a curve.
TEST(IdwcRead, EveryPrefixOfAFileGivesACodeOfTheTable) {
  const std::string text = kTwoCurves;
  for (std::size_t n = 0; n <= text.size(); ++n) {
    Record r;
    const int rc = readFrom(text.substr(0, n), r);
    SCOPED_TRACE(n);
    EXPECT_TRUE(rc == 0 || rc == 3 || rc == 4) << rc;
    if (rc == 0) EXPECT_GE(r->curve_count, 1);
  }
}

}  // namespace
