// SPDX-License-Identifier: LGPL-2.1-or-later
// The information functions' framing and return values. All five libraries share the code
// behind them, so one library shows it.
#include <gtest/gtest.h>
#include <libnukmisc/libnukmiscv.h>

#include <cstdio>
#include <regex>
#include <string>

#include "nuk/testutil.hpp"

namespace {

using nuk::test::streamText;

const char* const kOpenReadme = "/**\n\\mainpage libnukmisc 1.1.2 ";
const char* const kOpenHistory = "/**\n\\page History\n\\section history History\n<PRE>\n";
const char* const kClose = "\n</PRE> \n */\n";

int returned(int (*f)(FILE*)) {
  int rc = -100;
  streamText([&](FILE* fp) { rc = f(fp); });
  return rc;
}

TEST(Libnukmiscv, BuildLine) {
  const std::string b = streamText(libnukmisc_print_build);
  // __DATE__ pads a day below 10 with a blank: "Jun  6 2006".
  const std::regex form(
      "\n libnukmisc 1\\.1\\.2 [^ \n][^\n]*\n\n Build (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|"
      "Nov|Dec) ( [1-9]|[12][0-9]|3[01]) [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9]\n");
  EXPECT_TRUE(std::regex_match(b, form)) << b;
  // The result is that of the second write: "\n Build " and date, blank, time, line feed.
  EXPECT_EQ(returned(libnukmisc_print_build), 29);
  EXPECT_EQ(streamText(libnukmisc_printdate), b);
  EXPECT_EQ(returned(libnukmisc_printdate), 29);
}

TEST(Libnukmiscv, ReadmeStartsWithBuildInformation) {
  const std::string b = streamText(libnukmisc_print_build);
  const std::string notice = b.substr(19, b.find('\n', 1) - 19);  // after "\n libnukmisc 1.1.2 "
  const std::string when = b.substr(b.find("Build ") + 6);        // date, time, line feed
  const std::string r = streamText(libnukmisc_print_readme);
  const std::string head = "\nlibnukmisc 1.1.2 " + notice + "\n\nBuild " + when +
                           "\n\nPET Miscallaneous library\n" + std::string(79, '-') + "\n";
  EXPECT_EQ(r.substr(0, head.size()), head);
  EXPECT_EQ(returned(libnukmisc_print_readme), 0);  // the flush result
  EXPECT_EQ(returned(libnukmisc_print_history), 0);
}

TEST(Libnukmiscv, DoxygenWrappers) {
  const std::string b = streamText(libnukmisc_print_build);
  const std::string notice = b.substr(19, b.find('\n', 1) - 19);
  const std::string readme = streamText(libnukmisc_print_readme);
  EXPECT_EQ(streamText(libnukmisc_print_dreadme),
            kOpenReadme + notice + "\n\\section readme Readme\n<PRE>\n" + readme + kClose);
  EXPECT_EQ(returned(libnukmisc_print_dreadme), 13);

  ASSERT_EQ(std::string(kOpenHistory).size(), 49U);
  EXPECT_EQ(streamText(libnukmisc_print_dhistory),
            kOpenHistory + streamText(libnukmisc_print_history) + kClose);
  EXPECT_EQ(returned(libnukmisc_print_dhistory), 13);
}

TEST(Libnukmiscv, FailedFlushIsReported) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(libnukmisc_print_readme(full), EOF);
  std::fclose(full);
}

}  // namespace
