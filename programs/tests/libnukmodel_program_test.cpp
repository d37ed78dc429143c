// SPDX-License-Identifier: LGPL-2.1-or-later
// The libnukmodel program as a user runs it: the shared options, and -f 1 running the self-test
// of the robust estimators with its messages and exit status.
#include <gtest/gtest.h>
#include <libnukmodel/libnukmodelv.h>

#include <string>
#include <vector>

#include "nuk/testutil.hpp"
#include "program_run.hpp"

namespace {

#ifdef NUK_PROGRAM_LIBNUKMODEL

using nuk::test::run;
using nuk::test::streamText;

// Ten messages in the order the checks run: four for the zeros, two for 1 to 10, four for the
// skewed samples. Each starts with a line feed and none ends with one, so the output stops right
// after the last full stop.
const char* const kRobustVerbose =
    "\n    Test SUCCESFULL: dmedian() operation succeeded for one data point."
    "\n    Test SUCCESFULL: mEstim() operation succeeded for one data point."
    "\n    Test SUCCESFULL: least_median_of_squares() operation succeeded for one data point."
    "\n    Test SUCCESFULL: least_trimmed_square() operation succeeded for one data point."
    "\n    Test SUCCESFULL: dmedian() operation succeeded for uniform distribution."
    "\n    Test SUCCESFULL: mEstim() operation succeeded for uniform distribution."
    "\n    Test SUCCESFULL: dmedian() operation succeeded for skewed distribution."
    "\n    Test SUCCESFULL: least_median_of_squares() operation succeeded for skewed distribution."
    "\n    Test SUCCESFULL: mEstim() operation succeeded for skewed distribution."
    "\n    Test SUCCESFULL: least_trimmed_square() operation succeeded for skewed distribution.";

// The text a case expects on standard output. The table stores this tag and expected() turns it
// into the text.
enum class Out { build, usage, robustVerbose, readme, dreadme, history, dhistory };

struct Case {
  const char* name;
  std::vector<std::string> args;
  Out out;
  const char* err;
  int status;
};

// A number is read up to its first non-digit, so "1x" runs test 1. With "abc" there is no number
// and the usage appears, while 2 and -1 are accepted as numbers, run nothing and exit with 0. -z
// is refused because this program's library record has the zoom option off.
const Case kCases[] = {
    {"no_options", {}, Out::usage, "", 0},
    {"robust_quiet", {"-f", "1"}, Out::build, "", 0},
    {"robust_verbose", {"-v", "-f", "1"}, Out::robustVerbose, "", 0},
    {"robust_verbose_upper", {"-F1", "-V"}, Out::robustVerbose, "", 0},
    {"robust_trailing_text", {"-v", "-f", "1x"}, Out::robustVerbose, "", 0},
    {"other_number_runs_nothing", {"-v", "-f", "2"}, Out::build, "", 0},
    {"negative_number_runs_nothing", {"-f", "-1"}, Out::build, "", 0},
    {"not_a_number", {"-v", "-f", "abc"}, Out::usage, "", 0},
    {"unknown_option", {"-x", "-f", "1"}, Out::usage, "Unrecognised option: -x\n", 2},
    {"missing_argument", {"-v", "-f"}, Out::usage, "Option -f requires an argument\n", 2},
    {"zoom_is_not_an_option", {"-z", "2"}, Out::usage, "Unrecognised option: -z\n", 2},
    {"build_ends_before_test", {"-v", "-f", "1", "-b"}, Out::build, "", 0},
    {"build_upper", {"-B"}, Out::build, "", 0},
    {"readme", {"-r", "-f", "1"}, Out::readme, "", 0},
    {"readme_doxygen", {"-R"}, Out::dreadme, "", 0},
    {"history", {"-h"}, Out::history, "", 0},
    {"history_doxygen", {"-H"}, Out::dhistory, "", 0},
};

// The usage and the self-test messages come after the build text, whereas the readme and history
// texts stand alone.
std::string expected(Out out) {
  const std::string build = streamText(libnukmodel_print_build);
  switch (out) {
    case Out::build:
      return build;
    case Out::usage:
      return build + nuk::test::usageText("libnukmodel");
    case Out::robustVerbose:
      return build + kRobustVerbose;
    case Out::readme:
      return streamText(libnukmodel_print_readme);
    case Out::dreadme:
      return streamText(libnukmodel_print_dreadme);
    case Out::history:
      return streamText(libnukmodel_print_history);
    case Out::dhistory:
      return streamText(libnukmodel_print_dhistory);
  }
  // Every enumerator returns above; this only ends the function for a value outside them.
  return {};
}

// A program killed by a signal has status -1, which no row expects, so a crash fails the case even
// if its output matches.
TEST(LibnukmodelProgram, CommandLines) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto r = run(NUK_PROGRAM_LIBNUKMODEL, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, expected(c.out));
  }
}

#else
// When the build does not supply the program's path, this fails visibly instead of letting the
// suite vanish from the run.
TEST(LibnukmodelProgram, Built) { FAIL() << "the libnukmodel program is not built"; }
#endif

}  // namespace
