// SPDX-License-Identifier: LGPL-2.1-or-later
// The image processing program run as a user would, and its test image generators and
// scaling self-test called directly.
#include <gtest/gtest.h>
#include <libnukimgp/libnukimgpv.h>

#include <cstdio>
#include <string>
#include <vector>

#include "imgp_selftest.hpp"
#include "nuk/testutil.hpp"
#include "program_run.hpp"

namespace {

using nuk::test::Result;

// Binds the runner to the image program, whose path comes from the build as a macro. Each call
// starts a new process, so no option state carries over from one case to the next.
Result run(const std::vector<std::string>& args) {
  return nuk::test::run(NUK_PROGRAM_LIBNUKIMGP, args);
}

// Taken from the library linked into this test, so the expected build text follows the library
// instead of being typed here.
const std::string kBuild = nuk::test::streamText(libnukimgp_print_build);

// Compared byte for byte, trailing blanks and blank lines included. It holds the -z entry and the
// zoom example, which the usage text of a library without the zoom option lacks.
const std::string kUsage =
    "\n   Methods for testing functions in the library libnukimgp\n   and for printing out "
    "associated information, such as Readme,\n   History and build information. \n\n   "
    "Usage: libnukimgp [-Options]\n\n   Options:\n   -h | H \n       Print out the libnukimgp "
    "History message. Include Doxygen style tags\n       by using option '-H'.\n   -r | R \n  "
    "     Print out the libnukimgp Readme message. Include Doxygen style tags\n       by using "
    "option '-R'.\n   -b\n       Print out the libnukimgp build information.\n   "
    "-f<function serial number>\n       Runs test procedures for the functions corresponding "
    "to given\n       'function serial number'. Serial numbers are defined in file\n       "
    "libnukimgp.\n   -z<zoom factor>\n       Zoom factor utilised in image scaling test "
    "functions.\n   -v\n       Run in verbose mode.\n\n   E.g.: libnukimgp -h\n         "
    "libnukimgp -v -f 1 \n         libnukimgp -v -f ${IMGTRANSFORM} -z 4 \n\n\n";

// The start and done messages are what a quiet run prints; the verbose text below encloses its
// per-step messages between the same two.
const std::string kArithmStart = "\n    Testing image arithmetics functions...\n";
const std::string kArithmDone =
    "\n    Test SUCCESFULL: imgArithm and imgArithmConst() operations exited with: 0\n";
// The steps stand in the order they run, and the spelling has to match the program's output
// exactly. This string is built from the two above it, and the case table copies it, so the
// definitions must keep this order to be initialised before use.
const std::string kArithmVerbose =
    kArithmStart +
    "\n    Initial cross drawn. \n"
    "\n    Mask created succesfully.\n"
    "\n    Test SUCCESFULL: imgArithm() sum operation exited with: 0\n"
    "\n    Test SUCCESFULL: imgArithm() substract operation exited with: 0\n"
    "\n    Test SUCCESFULL: imgArithm() multiplication operation exited with: 0\n"
    "\n    Test SUCCESFULL: imgArithm() division operation exited with: 0\n"
    "\n    Test SUCCESFULL: imgArithmConst() sum operation exited with: 0\n"
    "\n    Test SUCCESFULL: imgArithmConst() substract operation exited with: 0\n"
    "\n    Test SUCCESFULL: imgArithmConst() division operation exited with: 0\n"
    "\n    Test SUCCESFULL: imgArithmConst() multplication operation exited with: 0\n" +
    kArithmDone;

// The scaling messages are the same in quiet and verbose mode, so one function serves both kinds
// of case.
std::string scaled(int zoom) {
  return "\n    Testing image transformation functions...\n"
         "\n    Test SUCCESFULL: imgScale() by factor " +
         std::to_string(zoom) + " exited with: 0\n";
}

// The message for the second image starts with the line feed, while the one for the first image
// has its blanks before the line feed. An exact match therefore shows that the first allocation
// succeeded and the scaled one was refused.
const std::string kNoSecondImage = "\n    Error in image allocation: imgAllocate() @ img\n";

// One command line with the standard output, standard error and exit status it must give.
struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string out;  // after the build line, unless noBuild
  const char* err;
  int status;
  bool noBuild = false;
};

// A zoom of "two" converts to 0, and the twenty-digit one is clamped to INT_MAX, whose product
// with 32 is still computed exactly in a long long; both are then refused by the range check on
// the side. The last row fails although -f 1 never uses the zoom, because both images are
// allocated before the test number is looked at.
const Case kCases[] = {
    {"no_options", {}, kUsage, "", 0},
    {"unknown_option", {"-x"}, kUsage, "Unrecognised option: -x\n", 2},
    {"zoom_without_argument", {"-f", "2", "-z"}, kUsage, "Option -z requires an argument\n", 2},
    {"zoom_upper_without_argument", {"-Z"}, kUsage, "Option -Z requires an argument\n", 2},
    {"zoom_alone_shows_usage", {"-z", "3"}, kUsage, "", 0},
    {"build_ends_before_test", {"-f", "1", "-b"}, "", "", 0},
    {"arithmetic", {"-f", "1"}, kArithmStart + kArithmDone, "", 0},
    {"arithmetic_verbose", {"-v", "-F", "1"}, kArithmVerbose, "", 0},
    {"scaling_default_zoom", {"-f", "2"}, scaled(2), "", 0},
    {"scaling_zoom_3", {"-f", "2", "-z", "3"}, scaled(3), "", 0},
    {"scaling_zoom_4_upper", {"-F", "2", "-Z", "4"}, scaled(4), "", 0},
    {"scaling_zoom_1", {"-f", "2", "-z", "1"}, scaled(1), "", 0},
    {"scaling_verbose_zoom_5", {"-v", "-f", "2", "-z", "5"}, scaled(5), "", 0},
    {"no_such_test", {"-f", "3"}, "", "", 0},
    {"zoom_0", {"-f", "2", "-z", "0"}, kNoSecondImage, "", 1},
    {"zoom_negative", {"-f", "2", "-z", "-2"}, kNoSecondImage, "", 1},
    {"zoom_not_a_number", {"-f", "2", "-z", "two"}, kNoSecondImage, "", 1},
    // 32 x 2048 is one more than the 16-bit sizes hold; 32 x 67108864 overflows an int.
    {"zoom_too_large", {"-f", "2", "-z", "2048"}, kNoSecondImage, "", 1},
    {"zoom_overflows", {"-f", "2", "-z", "67108864"}, kNoSecondImage, "", 1},
    {"zoom_clamped", {"-f", "2", "-z", "99999999999999999999"}, kNoSecondImage, "", 1},
    {"zoom_bad_also_for_arithmetic", {"-f", "1", "-z", "0"}, kNoSecondImage, "", 1},
};

// The build text is expected first in every row, including usage errors. Non-fatal checks let the
// remaining rows run after a mismatch, and the trace names the row.
TEST(ImgpProgram, CommandLines) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Result r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, kBuild + c.out);
  }
}

// An information option wins over a test requested earlier on the same command line: the output
// must be the requested text alone, with no self-test messages.
TEST(ImgpProgram, InformationTexts) {
  struct Info {
    const char* option;
    int (*print)(FILE*);
  };
  const Info infos[] = {{"-r", libnukimgp_print_readme},
                        {"-R", libnukimgp_print_dreadme},
                        {"-h", libnukimgp_print_history},
                        {"-H", libnukimgp_print_dhistory},
                        {"-B", libnukimgp_print_build}};
  for (const auto& i : infos) {
    SCOPED_TRACE(i.option);
    const Result r = run({"-f", "1", i.option});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, nuk::test::streamText(i.print));
  }
}

// The generators and the scaling self-test, called directly.
class TestImage {
 public:
  // The record has to be initialised before it is allocated. Sizes are given in the order planes,
  // rows, columns, frames, the same order at() takes its indices.
  TestImage(int z, int y, int x, int t) {
    imgInit(&img_);
    EXPECT_EQ(imgAllocate(&img_, z, y, x, t), 0);
  }
  ~TestImage() { imgEmpty(&img_); }
  // A copy would hold the same pixel pointers, and both destructors would then release them.
  TestImage(const TestImage&) = delete;
  TestImage& operator=(const TestImage&) = delete;
  IMG* get() { return &img_; }
  float at(int z, int y, int x, int t) const { return img_.m[z][y][x][t]; }

 private:
  IMG img_;
};

// Filling with -1 first proves that drawCross also writes the background zeros. The arms are two
// pixels wide, at 15 and 16: left 1, below 2, right 3, above 4, centre 5. Two planes and two
// frames show that the pattern is repeated in each.
TEST(DrawCross, ThirtyTwoSquare) {
  TestImage a(2, 32, 32, 2);
  for (int i = 0; i < 32 * 32 * 2 * 2; ++i) a.get()->pixel[i] = -1;
  drawCross(a.get());
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        for (int t = 0; t < 2; ++t) {
          float want = 0;
          if (y == 15 || y == 16) {
            want = x < 15 ? 1 : x > 16 ? 3 : 5;
          } else if (x == 15 || x == 16) {
            want = y < 15 ? 4 : 2;
          }
          // Fatal, so a wrong pattern reports its first position instead of up to 4096 of them.
          ASSERT_EQ(a.at(z, y, x, t), want) << z << " " << y << " " << x << " " << t;
        }
}

TEST(DrawCross, SmallImages) {
  TestImage one(1, 1, 1, 1);
  drawCross(one.get());
  EXPECT_EQ(one.at(0, 0, 0, 0), 5.0f);
  // Three columns: c = 0, so columns 0 and 1 are the centre and column 2 is right of it.
  TestImage row(1, 1, 3, 1);
  drawCross(row.get());
  EXPECT_EQ(row.at(0, 0, 0, 0), 5.0f);
  EXPECT_EQ(row.at(0, 0, 1, 0), 5.0f);
  EXPECT_EQ(row.at(0, 0, 2, 0), 3.0f);
  // A null image must be accepted and ignored; the test passes by getting past this call.
  drawCross(nullptr);
}

// Unlike drawCross, the mask must leave pixels off the cross alone, so the filler 7 has to survive
// there.
TEST(DrawMask, SetsTheCrossOnly) {
  TestImage a(1, 32, 32, 1);
  for (int i = 0; i < 32 * 32; ++i) a.get()->pixel[i] = 7;
  drawMask(a.get());
  EXPECT_EQ(a.at(0, 0, 0, 0), 7.0f);
  EXPECT_EQ(a.at(0, 0, 15, 0), 1.0f);
  EXPECT_EQ(a.at(0, 16, 31, 0), 1.0f);
  EXPECT_EQ(a.at(0, 17, 17, 0), 7.0f);
  int ones = 0;
  for (int i = 0; i < 32 * 32; ++i) ones += a.get()->pixel[i] == 1.0f;
  // Two full rows and two full columns of 32, less the 2 x 2 centre counted twice: 64 + 64 - 4 =
  // 124.
  EXPECT_EQ(ones, 2 * 32 + 2 * 32 - 4);
}

TEST(TestImgtransform, ReportsTheLastFailingPosition) {
  // A target of the size for zoom 2 checked as zoom 3: imgScale leaves it at 0, and the last
  // position that differs lies below the cross on its centre columns.
  TestImage src(1, 32, 32, 1), dst(1, 64, 64, 1);
  nuk::test::CaptureStdout capture;
  const int rc = test_imgtransform(src.get(), dst.get(), 3);
  // The capture ends before the checks, so that their failure messages reach the real output.
  const std::string out = capture.finish();
  EXPECT_EQ(rc, 205);
  EXPECT_EQ(out,
            "\n    Testing image transformation functions...\n"
            "\n    Test FAILED: imgScale() by factor 3 failed with error code: 205\n");
}

TEST(TestImgtransform, PassesOnAMirroredTarget) {
  // The check reads the target through its tables, as the scaling writes it.
  TestImage src(1, 32, 32, 1), dst(1, 96, 96, 1);
  // Mirroring comes before the self-test, so the scaling writes into an image that is already
  // mirrored.
  imgMirrorX(dst.get());
  imgMirrorY(dst.get());
  nuk::test::CaptureStdout capture;
  EXPECT_EQ(test_imgtransform(src.get(), dst.get(), 3), 0);
  capture.finish();
}

}  // namespace
