// SPDX-License-Identifier: LGPL-2.1-or-later
// Runs the test and information programs as a user would and checks what they print on
// standard output and standard error and the status they exit with.
#include <gtest/gtest.h>
#include <libnukcurveio/libnukcurveiov.h>
#include <libnukimgio/libnukimgiov.h>
#include <libnukmisc/libnukmiscv.h>

#include <cstdio>
#include <string>
#include <vector>

#include "nuk/testutil.hpp"
#include "program_run.hpp"

namespace {

using nuk::test::Result;
using nuk::test::run;
using nuk::test::streamText;
using nuk::test::usageText;

// Runs each built program with a table of command lines and compares its exit status, standard
// error and standard output with exact texts. The expected texts come from the print functions
// that the libraries link into this test, so no copy of them is kept here. The suite takes its
// parameter from the program table, while the command lines are looped over inside one test. Each
// row names a kind of output, which expected() turns into the full text for the program at hand.
struct Program {
  const char* name;
  const char* path;
  int (*readme)(FILE*);
  int (*dreadme)(FILE*);
  int (*history)(FILE*);
  int (*dhistory)(FILE*);
  int (*build)(FILE*);
};

// A program has a row only if the build defines the macro with its path. The five function
// pointers share one type, so a row with two of them swapped would still compile; keep the order
// of the struct.
const Program kPrograms[] = {
#ifdef NUK_PROGRAM_LIBNUKMISC
    {"libnukmisc", NUK_PROGRAM_LIBNUKMISC, libnukmisc_print_readme, libnukmisc_print_dreadme,
     libnukmisc_print_history, libnukmisc_print_dhistory, libnukmisc_print_build},
#endif
#ifdef NUK_PROGRAM_LIBNUKIMGIO
    {"libnukimgio", NUK_PROGRAM_LIBNUKIMGIO, libnukimgio_print_readme, libnukimgio_print_dreadme,
     libnukimgio_print_history, libnukimgio_print_dhistory, libnukimgio_print_build},
#endif
#ifdef NUK_PROGRAM_LIBNUKCURVEIO
    {"libnukcurveio", NUK_PROGRAM_LIBNUKCURVEIO, libnukcurveio_print_readme,
     libnukcurveio_print_dreadme, libnukcurveio_print_history, libnukcurveio_print_dhistory,
     libnukcurveio_print_build},
#endif
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Program.
// Without it a failure would show the struct as raw bytes.
void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

// What a program prints for its command line. The program links the same library objects as
// this test, so the build line (with its compile date and time) is the one the test gets.
enum class Out { build, usage, noTests, readme, dreadme, history, dhistory };

struct Case {
  const char* name;
  std::vector<std::string> args;
  Out out;
  // Compared whole, so an empty string means that nothing may appear on standard error.
  const char* err;
  int status;
};

// Option errors add up and end in the usage text with status 2, but an information option reached
// later still prints its text and gives status 0, as with -x -b. A number with trailing text such
// as 7abc counts as a function number, while abc gives the usage text with status 0.
const Case kCases[] = {
    {"no_options", {}, Out::usage, "", 0},
    {"unknown_option", {"-x"}, Out::usage, "Unrecognised option: -x\n", 2},
    {"missing_argument", {"-f"}, Out::usage, "Option -f requires an argument\n", 2},
    {"missing_argument_upper", {"-v", "-F"}, Out::usage, "Option -F requires an argument\n", 2},
    {"all_errors_reported",
     {"-x", "-q", "-f"},
     Out::usage,
     "Unrecognised option: -x\nUnrecognised option: -q\nOption -f requires an argument\n",
     2},
    {"question_mark_and_colon",
     {"-?", "-:"},
     Out::usage,
     "Unrecognised option: -?\nUnrecognised option: -:\n",
     2},
    {"function_without_test", {"-f", "3"}, Out::noTests, "", 0},
    {"function_attached", {"-F1"}, Out::noTests, "", 0},
    {"function_verbose", {"-v", "-f", "1"}, Out::noTests, "", 0},
    {"function_huge_is_clamped", {"-f", "99999999999999999999999"}, Out::noTests, "", 0},
    {"function_trailing_text", {"-f", "7abc"}, Out::noTests, "", 0},
    {"function_not_a_number", {"-f", "abc"}, Out::usage, "", 0},
    {"function_empty", {"-f", ""}, Out::usage, "", 0},
    {"build_ends_before_test", {"-f", "1", "-b"}, Out::build, "", 0},
    {"build_upper", {"-B"}, Out::build, "", 0},
    {"build_ignores_later_errors", {"-b", "-x"}, Out::build, "", 0},
    {"earlier_error_then_build", {"-x", "-b"}, Out::build, "Unrecognised option: -x\n", 0},
    {"first_information_option_wins", {"-h", "-r"}, Out::history, "", 0},
    {"readme", {"-r"}, Out::readme, "", 0},
    {"readme_doxygen", {"-R"}, Out::dreadme, "", 0},
    {"history", {"-h"}, Out::history, "", 0},
    {"history_doxygen", {"-H"}, Out::dhistory, "", 0},
    // Options end at the first operand, as POSIX getopt has it.
    {"operand_ends_options", {"file", "-b"}, Out::usage, "", 0},
    {"double_dash_ends_options", {"--", "-b"}, Out::usage, "", 0},
};

std::string expected(const Program& p, Out out) {
  const std::string build = streamText(p.build);
  switch (out) {
    case Out::build:
      return build;
    case Out::usage:
      return build + usageText(p.name);
    case Out::noTests:
      return build + "\n    NO TEST FUNCTION IMPLEMENTATIONS!\n";
    case Out::readme:
      return streamText(p.readme);
    case Out::dreadme:
      return streamText(p.dreadme);
    case Out::history:
      return streamText(p.history);
    case Out::dhistory:
      return streamText(p.dhistory);
  }
  // Reached only with a value outside the enumeration; the switch returns for each named one.
  return {};
}

// A program left out of the build would otherwise just shrink the suite unnoticed.
TEST(Programs, AllBuilt) { EXPECT_EQ(std::size(kPrograms), 3U); }

class ProgramRun : public testing::TestWithParam<Program> {};

TEST_P(ProgramRun, CommandLines) {
  const Program& p = GetParam();
  for (const Case& c : kCases) {
    // Names the row in a failure message, since all rows share one test.
    SCOPED_TRACE(c.name);
    const Result r = run(p.path, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, expected(p, c.out));
  }
}

// Argument texts that a careless %s or a fixed buffer would trip over.
TEST_P(ProgramRun, HostileArgumentsDoNotCrash) {
  const Program& p = GetParam();
  // Linux with 4 KiB pages limits one argument to 128 KiB, so this length still reaches the
  // program.
  const std::string longText(100000, 'x');
  const Result percent = run(p.path, {"-f", "%s%s%n%s"});
  EXPECT_EQ(percent.status, 0);
  EXPECT_EQ(percent.out, expected(p, Out::usage));
  const Result longFn = run(p.path, {"-f", longText});
  EXPECT_EQ(longFn.status, 0);
  // Fifty letters behind one dash are fifty options to getopt, hence fifty messages from a single
  // argument.
  const Result longOpt = run(p.path, {"-" + std::string(50, 'y')});
  EXPECT_EQ(longOpt.status, 2);
  std::string lines;
  for (int i = 0; i < 50; ++i) lines += "Unrecognised option: -y\n";
  EXPECT_EQ(longOpt.err, lines);
  // A byte above 127 is negative where char is signed; the message must still carry that same
  // byte.
  const Result high = run(p.path, {"-\xe9"});
  EXPECT_EQ(high.status, 2);
  EXPECT_EQ(high.err, "Unrecognised option: -\xe9\n");
}

// The lambda gives names such as Info/ProgramRun.CommandLines/libnukmisc. GoogleTest wants these
// suffixes unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Info, ProgramRun, testing::ValuesIn(kPrograms),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
