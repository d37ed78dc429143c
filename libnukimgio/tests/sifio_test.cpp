// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/sifio.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "nuk/fsfixture.hpp"
#include "nuk/testutil.hpp"
#include "timezone.hpp"

namespace {

using nuk::test::CaptureStdout;
using nuk::test::LocalZone;
using nuk::test::TempPath;

// Tests the reading, writing, printing and tracing of SIF records. Most reading tests send a text
// through a temporary file into a record that frees itself, while the writing tests fill a record,
// save it and compare the file's text or read it back. Times in the title are local, so the tests
// that compare or print them fix the time zone first. The message buffer siferrmsg and the switch
// SIF_TEST are global: tests preset the first to see whether a call wrote to it, and restore the
// second after use.
struct Sif {
  SIF s;
  Sif() { sifInit(&s); }
  ~Sif() { sifEmpty(&s); }
  Sif(const Sif&) = delete;
  Sif& operator=(const Sif&) = delete;
  SIF* operator&() { return &s; }
  SIF* operator->() { return &s; }
};

// Opened in binary so that CR and LF reach the file unchanged. The function returns void because a
// fatal assertion can only be used in such a function; it ends this helper, not the calling test.
void writeText(const TempPath& p, const std::string& text) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// Reads the raw bytes, so comparisons also cover line ends and a missing final newline.
std::string readText(const TempPath& p) {
  const auto b = nuk::test::slurp(p.str());
  return std::string(b.begin(), b.end());
}

// Reads text through a file; the status, with the record left in *sif.
int readFrom(const std::string& text, SIF* sif) {
  TempPath p(".sif");
  writeText(p, text);
  return sifRead(p.c_str(), sif);
}

// Seconds since 1970 of a wall-clock time taken as UTC, computed without the C library's
// local-time conversion (days from the civil date).
time_t utcSeconds(int y, int mo, int d, int h, int mi, int s) {
  // January and February count as the end of the previous year, which puts the leap day last and
  // keeps the month formula below free of leap years.
  y -= mo <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // Day of the year counted from 1 March. For 21/12/2005: (153 * 9 + 2) / 5 + 20 = 295.
  const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days, and 719468 days lie between 1 March of year 0 and 1
  // January 1970. 21/12/2005 has era 5 and doe 2121, which gives day 13138.
  const long long days = static_cast<long long>(era) * 146097 + doe - 719468;
  return static_cast<time_t>(days * 86400 + h * 3600 + mi * 60 + s);
}

// Three frames whose fractions, .5 and .25, are exact in binary, so the values read can be
// compared without a tolerance.
constexpr const char* kExample =
    "21/12/2005 14:05:00 3 4 1\n"
    "0 60 1000 100\n"
    "60 120 2000.5 150.25\n"
    "120 300 3000 300\n";

// The zone is UTC for the whole of each test, so a title's wall-clock time equals what utcSeconds
// gives. The record is reused by several reads within a test, which also checks that each read
// replaces what the last one left.
class SifRead : public testing::Test {
 protected:
  // A known text in the global message shows that a successful read leaves it alone.
  void SetUp() override { std::strcpy(siferrmsg, "untouched"); }
  LocalZone utc_{"UTC0"};
  Sif sif_;
};

TEST_F(SifRead, ExampleFileGivesItsFramesAndDerivedValues) {
  ASSERT_EQ(readFrom(kExample, &sif_), 0);
  EXPECT_STREQ(siferrmsg, "untouched");
  EXPECT_EQ(sif_->frameCount, 3);
  EXPECT_EQ(sif_->columnCount, 4);
  EXPECT_EQ(sif_->version, 1);
  EXPECT_EQ(sif_->scanStart, utcSeconds(2005, 12, 21, 14, 5, 0));
  EXPECT_STREQ(sif_->studyNumber, "");
  EXPECT_STREQ(sif_->isotope, "");
  const double want[3][4] = {{0, 60, 1000, 100}, {60, 120, 2000.5, 150.25}, {120, 300, 3000, 300}};
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(sif_->frameStart[j], want[j][0]);
    EXPECT_EQ(sif_->frameEnd[j], want[j][1]);
    EXPECT_EQ(sif_->prompts[j], want[j][2]);
    EXPECT_EQ(sif_->randoms[j], want[j][3]);
    // Trues are not in the file but derived as prompts minus randoms: 2000.5 - 150.25 = 1850.25
    // for the second frame. Weights are not in it either and start at 1.
    EXPECT_EQ(sif_->trues[j], want[j][2] - want[j][3]);
    EXPECT_EQ(sif_->weights[j], 1.0);
  }
}

// Each case holds the same three frames in another layout, so one set of expectations serves them
// all. Comment lines may be indented, a line of blanks counts as blank, CR alone ends a line, and
// whatever follows the fourth value of a row is ignored.
TEST_F(SifRead, LineEndsCommentsAndBlankLines) {
  const struct {
    const char* name;
    std::string text;
  } kCases[] = {
      {"comments_and_blanks",
       "# scan information\n\n  \t# indented comment\n\t \n21/12/2005 14:05:00 3 4 1\n"
       "# between\n0 60 1000 100\n\n   \n60 120 2000.5 150.25\n\t#x\n120 300 3000 300\n# end\n"},
      {"crlf",
       "# c\r\n21/12/2005 14:05:00 3 4 1\r\n0 60 1000 100\r\n\r\n60 120 2000.5 150.25\r\n"
       "120 300 3000 300\r\n"},
      {"cr_only",
       "# c\r21/12/2005 14:05:00 3 4 1\r0 60 1000 100\r\r60 120 2000.5 150.25\r"
       "120 300 3000 300\r"},
      {"no_final_newline",
       "21/12/2005 14:05:00 3 4 1\n0 60 1000 100\n60 120 2000.5 150.25\n"
       "120 300 3000 300"},
      {"mixed",
       "21/12/2005 14:05:00 3 4 1\r\n0 60 1000 100\r60 120 2000.5 150.25\n"
       "120 300 3000 300"},
      {"extra_columns",
       "21/12/2005 14:05:00 3 4 1\n0 60 1000 100 7 extra words\n"
       "60 120 2000.5 150.25 9\n120 300 3000 300\t# note\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(readFrom(c.text, &sif_), 0);
    ASSERT_EQ(sif_->frameCount, 3);
    EXPECT_EQ(sif_->scanStart, utcSeconds(2005, 12, 21, 14, 5, 0));
    EXPECT_EQ(sif_->frameStart[1], 60.0);
    EXPECT_EQ(sif_->prompts[1], 2000.5);
    // The last value of the last row, which two of the cases end without a newline.
    EXPECT_EQ(sif_->randoms[2], 300.0);
  }
}

// The words after the version are cut by width: at most 10 characters for the study number and 7
// for the isotope. A longer first word runs on into the second, so "abcdefghijKL" gives
// "abcdefghij" and "KL". The version ends at its last digit, so "1abc" is version 1 and study
// "abc".
TEST_F(SifRead, TitleWords) {
  const struct {
    const char* title;
    const char* study;
    const char* isotope;
  } kCases[] = {
      {"21/12/2005 14:05:00 1 4 1", "", ""},
      {"21/12/2005 14:05:00 1 4 1 abc1234", "abc1234", ""},
      {"21/12/2005 14:05:00 1 4 1 abc1234 C-11", "abc1234", "C-11"},
      {"21/12/2005 14:05:00 1 4 1 . C-11", ".", "C-11"},
      {"21/12/2005 14:05:00 1 4 1 abcdefghijKL", "abcdefghij", "KL"},
      {"21/12/2005 14:05:00 1 4 1 abcdefghij Ge-68xyz99", "abcdefghij", "Ge-68xy"},
      {"21/12/2005 14:05:00 1 4 1\tabc\t\tF-18  more words", "abc", "F-18"},
      {"21/12/2005 14:05:00 1 4 1abc F-18", "abc", "F-18"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.title);
    ASSERT_EQ(readFrom(std::string(c.title) + "\n0 1 2 3\n", &sif_), 0);
    EXPECT_STREQ(sif_->studyNumber, c.study);
    EXPECT_STREQ(sif_->isotope, c.isotope);
  }
  // A reused record does not carry the previous file's words.
  ASSERT_EQ(readFrom("21/12/2005 14:05:00 1 4 1 abc F-18\n0 1 2 3\n", &sif_), 0);
  ASSERT_EQ(readFrom("21/12/2005 14:05:00 1 4 1\n0 1 2 3\n", &sif_), 0);
  EXPECT_STREQ(sif_->studyNumber, "");
  EXPECT_STREQ(sif_->isotope, "");
}

TEST_F(SifRead, TitleNumbersOfAnyLength) {
  // Leading zeros neither limit the digits read nor make a number octal: "000012" is month 12.
  ASSERT_EQ(readFrom("0021/000012/002005 0014:0005:0000 0000000003 04 0001\n"
                     "0 60 1 1\n60 120 1 1\n120 180 1 1\n",
                     &sif_),
            0);
  EXPECT_EQ(sif_->frameCount, 3);
  EXPECT_EQ(sif_->scanStart, utcSeconds(2005, 12, 21, 14, 5, 0));
  // Beyond int: taken as the nearest int, so a huge version is still not 1.
  EXPECT_EQ(readFrom("21/12/2005 14:05:00 1 4 4294967297\n0 1 2 3\n", &sif_), 5);
  // 4294967297 is 2^32 + 1, which would become 1 if cut to 32 bits and so pass for the accepted
  // version.
  EXPECT_EQ(sif_->version, 2147483647);
}

// Comments, blanks before a row and text after its values run to 100000 characters and more, far
// past what a line buffer of fixed size would hold. A line split in two would show up as an extra
// or a broken row.
TEST_F(SifRead, LinesOfAnyLength) {
  const std::string longComment = "#" + std::string(200000, 'c') + "\n";
  const std::string longTail(150000, ' ');
  const std::string text = longComment + "21/12/2005 14:05:00 2 4 1 abc C-11" + longTail + "x\n" +
                           longComment + "0 60 10 1" + longTail + "ignored\n" +
                           std::string(100000, ' ') + "60 120 20 2\n";
  ASSERT_EQ(readFrom(text, &sif_), 0);
  ASSERT_EQ(sif_->frameCount, 2);
  EXPECT_STREQ(sif_->isotope, "C-11");
  EXPECT_EQ(sif_->prompts[0], 10.0);
  EXPECT_EQ(sif_->frameStart[1], 60.0);
  EXPECT_EQ(sif_->randoms[1], 2.0);
}

// The status tells how far the reader came: 4 when there is no title line, 5 when the title is not
// accepted, 8 when fewer rows follow than it promises, and 9 when a row lacks four numbers or its
// end is not after its start. Status 4 and 8 share one message, so the code has to be checked as
// well. The count of 2000000000 must end as missing rows, status 8.
TEST_F(SifRead, FailuresByCodeTextAndState) {
  const struct {
    const char* name;
    std::string text;
    int rc;
    const char* message;
  } kCases[] = {
      {"empty", "", 4, "wrong format"},
      {"only_comments", "# one\n\n  # two\n\t\n", 4, "wrong format"},
      {"columns_3", "21/12/2005 14:05:00 3 3 1\n0 1 1 1\n1 2 1 1\n2 3 1 1\n", 5, "wrong filetype"},
      {"version_2", "21/12/2005 14:05:00 1 4 2\n0 1 1 1\n", 5, "wrong filetype"},
      {"frames_0", "21/12/2005 14:05:00 0 4 1\n0 1 1 1\n", 5, "wrong filetype"},
      {"frames_negative", "21/12/2005 14:05:00 -2 4 1\n0 1 1 1\n", 5, "wrong filetype"},
      {"eight_values", "21/12/2005 14:05:00 1 4\n0 1 1 1\n", 5, "wrong filetype"},
      {"no_time", "21/12/2005 1 4 1\n0 1 1 1\n", 5, "wrong filetype"},
      {"dashes", "21-12-2005 14:05:00 1 4 1\n0 1 1 1\n", 5, "wrong filetype"},
      {"text", "this is not a scan information file\n", 5, "wrong filetype"},
      {"frames_missing", "21/12/2005 14:05:00 3 4 1\n0 60 1 1\n# c\n60 120 1 1\n# c\n", 8,
       "wrong format"},
      {"huge_frame_count", "21/12/2005 14:05:00 2000000000 4 1\n0 60 1 1\n", 8, "wrong format"},
      {"end_equals_start", "21/12/2005 14:05:00 2 4 1\n0 10 5 1\n10 10 5 1\n", 9,
       "wrong data format"},
      {"end_before_start", "21/12/2005 14:05:00 1 4 1\n10 5 5 1\n", 9, "wrong data format"},
      {"three_numbers", "21/12/2005 14:05:00 2 4 1\n0 10 5 1\n10 20 5\n", 9, "wrong data format"},
      {"nan_time", "21/12/2005 14:05:00 1 4 1\nnan 20 5 1\n", 9, "wrong data format"},
      {"words", "21/12/2005 14:05:00 1 4 1\nstart end prompts randoms\n", 9, "wrong data format"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, so that the message of the case before cannot satisfy the check.
    std::strcpy(siferrmsg, "untouched");
    EXPECT_EQ(readFrom(c.text, &sif_), c.rc);
    EXPECT_STREQ(siferrmsg, c.message);
    if (c.rc != 5) EXPECT_EQ(sif_->frameCount, 0);
    // No failure leaves frame arrays behind, whatever the stage at which it happened.
    EXPECT_EQ(sif_->frameStart, nullptr);
    // From 8 on the title had been accepted, yet its values are cleared too: a record is never
    // left with a good title and only some of its frames.
    if (c.rc >= 8) {
      EXPECT_STREQ(sif_->studyNumber, "");
      EXPECT_EQ(sif_->columnCount, 0);
    }
  }
}

// With status 5 the caller can still see why the file was refused, here the column count of 3.
TEST_F(SifRead, WrongFiletypeKeepsTheTitleValuesParsed) {
  EXPECT_EQ(readFrom("21/12/2005 14:05:00 3 3 1 abc C-11\n", &sif_), 5);
  EXPECT_EQ(sif_->columnCount, 3);
  EXPECT_EQ(sif_->version, 1);
  EXPECT_STREQ(sif_->studyNumber, "abc");
  EXPECT_STREQ(sif_->isotope, "C-11");
  // The title says 3 frames, but no arrays exist, so the count stays 0 and a loop over the frames
  // does nothing.
  EXPECT_EQ(sif_->frameCount, 0);
}

// A null argument is refused before the record is touched, so the three frames loaded first
// survive. A file that cannot be opened empties the record instead.
TEST_F(SifRead, BadArgumentsAndMissingFile) {
  ASSERT_EQ(readFrom(kExample, &sif_), 0);
  EXPECT_EQ(sifRead(nullptr, &sif_), 1);
  EXPECT_EQ(sif_->frameCount, 3);  // untouched
  EXPECT_EQ(sifRead("x.sif", nullptr), 1);
  EXPECT_STREQ(siferrmsg, "untouched");
  TempPath missing(".sif");
  EXPECT_EQ(sifRead(missing.c_str(), &sif_), 2);
  EXPECT_STREQ(siferrmsg, "cannot open file");
  EXPECT_EQ(sif_->frameCount, 0);
  std::strcpy(siferrmsg, "untouched");
  // On Linux fopen can open a folder for reading and only the read fails; the status is still that
  // of a file that cannot be opened.
  EXPECT_EQ(sifRead("/", &sif_), 2);
  EXPECT_STREQ(siferrmsg, "cannot open file");
}

TEST(SifScanStart, LocalTimeInAZoneWithSummerTime) {
  // Central European rules written out, so no zone database is needed.
  LocalZone cet("CET-1CEST,M3.5.0,M10.5.0/3");
  Sif sif;
  ASSERT_EQ(readFrom("21/12/2005 14:05:00 1 4 1\n0 1 1 1\n", &sif), 0);
  // Winter time is one hour ahead of UTC, so 14:05 is 13:05 UTC. The June date below is two hours
  // ahead and gives 12:05, so the offset must follow the date.
  EXPECT_EQ(sif->scanStart, utcSeconds(2005, 12, 21, 13, 5, 0));
  ASSERT_EQ(readFrom("21/06/2005 14:05:00 1 4 1\n0 1 1 1\n", &sif), 0);
  EXPECT_EQ(sif->scanStart, utcSeconds(2005, 6, 21, 12, 5, 0));
  // Written back in the same zone, the title shows the same wall-clock time.
  TempPath out(".sif");
  ASSERT_EQ(sifWrite(&sif, out.c_str()), 0);
  EXPECT_EQ(readText(out), "21/06/2005 14:05:00 1 4 1\n0 1 1 1\n");
}

// Holds a plain record that SetUp initialises and TearDown empties, so a test may fill it and
// leave at any assertion without a leak.
class SifWrite : public testing::Test {
 protected:
  void SetUp() override {
    std::strcpy(siferrmsg, "untouched");
    sifInit(&s_);
  }
  void TearDown() override { sifEmpty(&s_); }
  // Sizes the arrays to the rows and fills them, deriving trues and weights as the reader does. It
  // may be called again with another number of rows, and the title fields set before it must
  // outlast sifSetmem.
  void frames(const std::vector<std::vector<double>>& rows) {
    ASSERT_EQ(sifSetmem(&s_, static_cast<int>(rows.size())), 0);
    for (std::size_t j = 0; j < rows.size(); ++j) {
      s_.frameStart[j] = rows[j][0];
      s_.frameEnd[j] = rows[j][1];
      s_.prompts[j] = rows[j][2];
      s_.randoms[j] = rows[j][3];
      s_.trues[j] = rows[j][2] - rows[j][3];
      s_.weights[j] = 1.0;
    }
  }
  LocalZone utc_{"UTC0"};
  SIF s_;
  TempPath path_{".sif"};
};

TEST_F(SifWrite, WritesTheTitleAndRoundedFrames) {
  s_.scanStart = utcSeconds(2005, 12, 21, 14, 5, 0);
  s_.columnCount = 4;
  s_.version = 1;
  std::strcpy(s_.studyNumber, "abc1234");
  std::strcpy(s_.isotope, "C-11");
  // Rounding is to the nearest whole number, and a half goes to the even one: 99.5 becomes 100 but
  // 2000.5 becomes 2000. The end of one frame and the start of the next round alike, so they still
  // meet at 60.
  frames({{0.4, 59.6, 1000.4, 99.5}, {59.6, 120.2, 2000.5, 150.7}});
  ASSERT_EQ(sifWrite(&s_, path_.c_str()), 0);
  EXPECT_STREQ(siferrmsg, "untouched");
  EXPECT_EQ(readText(path_),
            "21/12/2005 14:05:00 2 4 1 abc1234 C-11\n"
            "0 60 1000 100\n"
            "60 120 2000 151\n");
}

TEST_F(SifWrite, OptionalWords) {
  const struct {
    const char* study;
    const char* isotope;
    const char* title;
  } kCases[] = {
      {"", "", "01/02/2003 04:05:06 1 4 1\n"},
      {"abc", "", "01/02/2003 04:05:06 1 4 1 abc\n"},
      {"", "C-11", "01/02/2003 04:05:06 1 4 1 . C-11\n"},
      {"abc", "F-18", "01/02/2003 04:05:06 1 4 1 abc F-18\n"},
  };
  // The title puts the day first, so 1 February is written 01/02/2003.
  s_.scanStart = utcSeconds(2003, 2, 1, 4, 5, 6);
  s_.columnCount = 4;
  s_.version = 1;
  frames({{0, 1, 2, 3}});
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.title);
    std::strcpy(s_.studyNumber, c.study);
    std::strcpy(s_.isotope, c.isotope);
    ASSERT_EQ(sifWrite(&s_, path_.c_str()), 0);
    EXPECT_EQ(readText(path_), std::string(c.title) + "0 1 2 3\n");
  }
  // The " ." keeps the isotope the fifth word: read back, the study number is ".".
  std::strcpy(s_.studyNumber, "");
  std::strcpy(s_.isotope, "C-11");
  ASSERT_EQ(sifWrite(&s_, path_.c_str()), 0);
  Sif back;
  ASSERT_EQ(sifRead(path_.c_str(), &back), 0);
  EXPECT_STREQ(back->studyNumber, ".");
  EXPECT_STREQ(back->isotope, "C-11");
}

TEST_F(SifWrite, WordsBoundedByTheirFields) {
  s_.columnCount = 4;
  s_.version = 1;
  frames({{0, 1, 2, 3}});
  // Both fields are filled to the last byte with no terminating zero, so the writer has to stop at
  // the field's width: 10 and 7 characters come out. The date is that of time 0, since scanStart
  // was never set.
  std::memset(s_.studyNumber, 'S', sizeof s_.studyNumber);
  std::memset(s_.isotope, 'I', sizeof s_.isotope);
  ASSERT_EQ(sifWrite(&s_, path_.c_str()), 0);
  const std::string text = readText(path_);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "01/01/1970 00:00:00 1 4 1 " + std::string(10, 'S') + " " + std::string(7, 'I'));
}

TEST_F(SifWrite, RefusesWordsThatWouldNotReadBack) {
  const struct {
    const char* study;
    const char* isotope;
  } kCases[] = {
      {"ab cd", "C-11"},  // would read back as study "ab", isotope "cd"
      {"a\nb", ""},       // would end the title line: the file would not read
      {"abc", "C 11"},
      {"", "F\t18"},
  };
  s_.columnCount = 4;
  s_.version = 1;
  frames({{0, 1, 2, 3}});
  // An earlier file stands at the path to show that the words are checked before anything there is
  // replaced.
  writeText(path_, "previous\n");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.study);
    std::strcpy(s_.studyNumber, c.study);
    std::strcpy(s_.isotope, c.isotope);
    EXPECT_EQ(sifWrite(&s_, path_.c_str()), 2);
    // Status 2 also stands for a file that cannot be opened; the message tells the two apart.
    EXPECT_STREQ(siferrmsg, "cannot write file");
    EXPECT_EQ(readText(path_), "previous\n");
  }
  // Padding blanks are no part of the words; an all-blank study number is none.
  const struct {
    const char* study;
    const char* isotope;
    const char* words;
  } kPadded[] = {
      {"abc1234   ", " C-11", " abc1234 C-11\n"},
      {"     ", "F-18 ", " . F-18\n"},
      {"\tx", "   ", " x\n"},
  };
  for (const auto& c : kPadded) {
    SCOPED_TRACE(c.words);
    std::strcpy(s_.studyNumber, c.study);
    std::strcpy(s_.isotope, c.isotope);
    ASSERT_EQ(sifWrite(&s_, path_.c_str()), 0);
    const std::string text = readText(path_);
    // Cuts out what follows " 1 4 1", which is 6 characters long, up to and including the newline:
    // hence + 6 for the start and - 5 in the length.
    EXPECT_EQ(text.substr(text.find(" 1 4 1") + 6, text.find('\n') - text.find(" 1 4 1") - 5),
              c.words);
  }
}

TEST_F(SifWrite, RoundTripKeepsEveryFieldTheFormatCarries) {
  s_.scanStart = utcSeconds(2012, 3, 4, 5, 6, 7);
  s_.columnCount = 6;
  s_.version = 1;
  std::strcpy(s_.studyNumber, "abcdefghij");
  std::strcpy(s_.isotope, "Ga-68");
  // Whole numbers, so rounding loses nothing, up to 1e9, which must not be shortened to fewer
  // digits. The last frame has more randoms than prompts, so its trues are -2 and must not be
  // raised to 0.
  frames({{0, 30, 123456, 789}, {30, 60, 1e9, 2.5e8}, {60, 3600, 0, 0}, {3600, 7200, 5, 7}});
  ASSERT_EQ(sifWrite(&s_, path_.c_str()), 0);
  Sif back;
  ASSERT_EQ(sifRead(path_.c_str(), &back), 0);
  EXPECT_EQ(back->scanStart, s_.scanStart);
  EXPECT_EQ(back->frameCount, 4);
  EXPECT_EQ(back->columnCount, 6);
  EXPECT_EQ(back->version, 1);
  EXPECT_STREQ(back->studyNumber, "abcdefghij");
  EXPECT_STREQ(back->isotope, "Ga-68");
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(back->frameStart[j], s_.frameStart[j]);
    EXPECT_EQ(back->frameEnd[j], s_.frameEnd[j]);
    EXPECT_EQ(back->prompts[j], s_.prompts[j]);
    EXPECT_EQ(back->randoms[j], s_.randoms[j]);
    EXPECT_EQ(back->trues[j], s_.prompts[j] - s_.randoms[j]);
  }
  // Written again, the file is the same byte for byte.
  TempPath again(".sif");
  ASSERT_EQ(sifWrite(&back, again.c_str()), 0);
  EXPECT_EQ(readText(again), readText(path_));
}

TEST_F(SifWrite, ShortFramesGetTheDecimalsTheyNeed) {
  const struct {
    const char* name;
    std::vector<std::vector<double>> rows;
    const char* lines;
  } kCases[] = {
      {"tenths", {{0, 0.4, 1, 1}, {0.4, 1.5, 2, 2}}, "0.0 0.4 1 1\n0.4 1.5 2 2\n"},
      {"hundredths",
       {{10.01, 10.04, 1, 1}, {10.04, 20, 1, 1}},
       "10.01 10.04 1 1\n10.04 20.00 1 1\n"},
      {"whole_seconds_suffice", {{0.4, 1.6, 1, 1}}, "0 2 1 1\n"},
      {"tiny", {{1e-12, 2e-12, 1, 1}}, "9.9999999999999998e-13 2e-12 1 1\n"},
  };
  s_.columnCount = 4;
  s_.version = 1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    frames(c.rows);
    ASSERT_EQ(sifWrite(&s_, path_.c_str()), 0);
    EXPECT_EQ(readText(path_), std::string("01/01/1970 00:00:00 ") + std::to_string(c.rows.size()) +
                                   " 4 1\n" + c.lines);
    Sif back;
    // Reading succeeds only if each written end is still after its start.
    ASSERT_EQ(sifRead(path_.c_str(), &back), 0);
  }
}

TEST_F(SifWrite, NothingToSave) {
  EXPECT_EQ(sifWrite(&s_, path_.c_str()), 1);
  EXPECT_STREQ(siferrmsg, "no data to save");
  struct stat st;
  EXPECT_NE(stat(path_.c_str(), &st), 0);  // no file created
  std::strcpy(siferrmsg, "untouched");
  EXPECT_EQ(sifWrite(nullptr, path_.c_str()), 1);
  EXPECT_STREQ(siferrmsg, "no data to save");
  // A count alone must not make the writer follow null arrays.
  s_.frameCount = 2;  // a count without arrays
  EXPECT_EQ(sifWrite(&s_, path_.c_str()), 1);
  // Put back so that TearDown empties a record whose count and arrays agree.
  s_.frameCount = 0;
}

// The writer copies the column count as it stands and reports success; the reader is the one that
// insists on at least 4.
TEST_F(SifWrite, ColumnCountBelowFourWritesAFileTheReaderRefuses) {
  s_.columnCount = 2;
  s_.version = 1;
  frames({{0, 1, 2, 3}});
  ASSERT_EQ(sifWrite(&s_, path_.c_str()), 0);
  Sif back;
  EXPECT_EQ(sifRead(path_.c_str(), &back), 5);
}

// The record has a frame to save, so the failure comes from the path alone. A null name is
// reported just like a missing folder.
TEST_F(SifWrite, CannotOpen) {
  frames({{0, 1, 2, 3}});
  EXPECT_EQ(sifWrite(&s_, "/nonexistent-folder-for-sif/x.sif"), 2);
  EXPECT_STREQ(siferrmsg, "cannot open file");
  std::strcpy(siferrmsg, "untouched");
  EXPECT_EQ(sifWrite(&s_, nullptr), 2);
  EXPECT_STREQ(siferrmsg, "cannot open file");
}

using nuk::test::FileSizeLimit;

// The order of readdir is not defined, so a caller expecting more than one name would have to sort
// them.
std::vector<std::string> folderEntries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.emplace_back(e->d_name);
    closedir(d);
  }
  return names;
}

TEST_F(SifWrite, FullDiskKeepsTheOldFile) {
  // mkdtemp writes the final name into this array, so it cannot be a string literal. A folder of
  // its own makes the listing below exact.
  char dirTemplate[] = "/tmp/nuksifXXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  const std::string name = dir + "/study.sif";
  const std::string old = "21/12/2005 14:05:00 1 4 1\n0 60 1 1\n";
  {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(old.c_str(), f);
    std::fclose(f);
  }
  s_.columnCount = 4;
  s_.version = 1;
  std::vector<std::vector<double>> many;
  // Each row takes at least 21 bytes, so 5000 rows are over 100000 bytes, far beyond the limit of
  // 4096, and the write must fail part way.
  for (int j = 0; j < 5000; ++j) many.push_back({60.0 * j, 60.0 * j + 60, 123456789, 98765});
  frames(many);
  int rc = 0;
  {
    // The block confines the limit to this one write, so that nothing the test does afterwards
    // runs into it.
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    rc = sifWrite(&s_, name.c_str());
  }
  EXPECT_EQ(rc, 3);
  EXPECT_STREQ(siferrmsg, "cannot write file");
  const auto kept = nuk::test::slurp(name);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), old);
  // The old file is the only entry: the failed write leaves no partial file beside it.
  EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"study.sif"});
  // rmdir removes only an empty folder, so the file goes first.
  std::remove(name.c_str());
  rmdir(dir.c_str());
}

// Replacing the target by a new file under the same name would turn the device into a regular
// file; S_ISCHR shows that it is still a character device.
TEST_F(SifWrite, DeviceIsWrittenInPlace) {
  frames({{0, 1, 2, 3}});
  ASSERT_EQ(sifWrite(&s_, "/dev/null"), 0);
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(SifPrint, ListsScanTimeIsotopeAndFrames) {
  LocalZone utc("UTC0");
  Sif sif;
  ASSERT_EQ(readFrom("21/12/2005 14:05:00 2 4 1 abc C-11\n0 60 1000 100.4\n60 120.6 2e6 3\n", &sif),
            0);
  // Changed after the read, since reading sets each weight to 1.
  sif->weights[1] = 0.25;
  CaptureStdout out;
  // Rounding happens only in print: trues of 1000 - 100.4 = 899.6 show as 900, and the end 120.6
  // as 121.
  sifPrint(&sif);
  EXPECT_EQ(out.finish(),
            "Scan time: 2005-12-21 14:05:00\n"
            "Isotope: C-11\n"
            "Frame start  end     Prompts    Randoms      Trues   Weight\n"
            " 001     0    60        1000        100        900 1.000000\n"
            " 002    60   121     2000000          3    1999997 0.250000\n");
  CaptureStdout empty;
  Sif none;
  sifPrint(&none);
  // A null record prints nothing, so the expected text holds one heading for the two calls.
  sifPrint(nullptr);
  EXPECT_EQ(empty.finish(),
            "Scan time: 1970-01-01 00:00:00\n"
            "Isotope: \n"
            "Frame start  end     Prompts    Randoms      Trues   Weight\n");
}

TEST(SifTrace, LinesWhenSifTestIsSet) {
  LocalZone utc("UTC0");
  TempPath p(".sif");
  writeText(p, kExample);
  Sif sif;
  const int saved = SIF_TEST;
  SIF_TEST = 1;
  std::string text;
  {
    CaptureStdout out;
    sifRead(p.c_str(), &sif);
    // Writes over the file just read. The trace of a write also shows the title line, which the
    // trace of a read does not.
    sifWrite(&sif, p.c_str());
    text = out.finish();
  }
  // Restored before the check, so that later tests do not inherit the tracing.
  SIF_TEST = saved;
  EXPECT_EQ(text, "sifRead(" + p.str() + ", *sif)\nsifWrite(*sif, " + p.str() +
                      ")\n21/12/2005 14:05:00 3 4 1\n");
  CaptureStdout quiet;
  // The same two calls with the switch back at its saved value must print nothing.
  sifRead(p.c_str(), &sif);
  sifWrite(&sif, p.c_str());
  EXPECT_EQ(quiet.finish(), "");
}

}  // namespace
