// SPDX-License-Identifier: LGPL-2.1-or-later
// The zoom option of the shared option handling, which only the image processing program
// turns on, and the bounded number conversion.
#include "infoprog.hpp"

#include <gtest/gtest.h>
#include <libnukmisc/libnukmiscv.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "nuk/testutil.hpp"

namespace {

// Borrows the texts of libnukmisc, but the final true turns on -z, which the libnukmisc program
// itself leaves off. The usage text therefore names libnukmisc.
const nuk::prog::Library kZoomLibrary{"libnukmisc",
                                      libnukmisc_print_readme,
                                      libnukmisc_print_dreadme,
                                      libnukmisc_print_history,
                                      libnukmisc_print_dhistory,
                                      libnukmisc_print_build,
                                      true};

// Takes the arguments by value because the option parser wants writable char pointers; they point
// into these strings, which live until the call is over. The closing null is in the array but not
// in the count, hence size() - 1.
int parse(std::vector<std::string> args, nuk::prog::Options& opt, std::string& out) {
  std::vector<char*> argv;
  std::string prog = "prog";
  argv.push_back(prog.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  optind = 0;  // glibc: start a fresh parse
  nuk::test::CaptureStdout capture;
  const int rc =
      nuk::prog::parseOptions(kZoomLibrary, static_cast<int>(argv.size() - 1), argv.data(), opt);
  out = capture.finish();
  return rc;
}

TEST(InfoProg, ZoomOption) {
  nuk::prog::Options opt;
  std::string out;
  EXPECT_EQ(parse({"-f", "2"}, opt, out), nuk::prog::kRunTest);
  EXPECT_EQ(opt.functionNr, 2);
  EXPECT_EQ(opt.zoom, 2);
  EXPECT_EQ(out, "");
  // A fresh record, so nothing set by the first parse can satisfy the checks on the second.
  nuk::prog::Options opt2;
  EXPECT_EQ(parse({"-v", "-f", "2", "-Z", "4"}, opt2, out), nuk::prog::kRunTest);
  EXPECT_EQ(opt2.zoom, 4);
  EXPECT_EQ(verbose, 1);
  // The flag is global and outlives the parse; clearing it keeps later tests in this process
  // quiet.
  verbose = 0;
}

TEST(InfoProg, UsageWithZoom) {
  nuk::prog::Options opt;
  std::string out;
  EXPECT_EQ(parse({}, opt, out), 0);
  const std::string build = nuk::test::streamText(libnukmisc_print_build);
  ASSERT_EQ(out.substr(0, build.size()), build);
  const std::string tail =
      "       libnukmisc.\n"
      "   -z<zoom factor>\n"
      "       Zoom factor utilised in image scaling test functions.\n"
      "   -v\n"
      "       Run in verbose mode.\n\n"
      "   E.g.: libnukmisc -h\n"
      "         libnukmisc -v -f 1 \n"
      "         libnukmisc -v -f ${IMGTRANSFORM} -z 4 \n\n\n";
  // Without this check a short output would make the unsigned difference below wrap round, and
  // substr would throw.
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// Leading blanks and a sign are accepted, conversion stops at the first character that is not a
// decimal digit, so "0x10" gives 0, and no digits at all also give 0. Values out of range are
// clamped: the eleven-digit negative one fits a 64-bit long, so it shows that the limit is that of
// int.
TEST(InfoProg, ToInt) {
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {{"12", 12},
                        {"  -7", -7},
                        {"+3x", 3},
                        {"x3", 0},
                        {"", 0},
                        {"99999999999999999999", INT_MAX},
                        {"-99999999999", INT_MIN},
                        {"0x10", 0},
                        {"2147483647", INT_MAX}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(nuk::prog::toInt(c.text), c.value);
  }
}

}  // namespace
