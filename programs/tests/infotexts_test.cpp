// SPDX-License-Identifier: LGPL-2.1-or-later
// The readme and history texts of all five libraries keep their layout: build lines, title,
// headings with their rules, the file list, the link example and the history entries.
#include <gtest/gtest.h>
#include <libnukcurveio/libnukcurveiov.h>
#include <libnukimgio/libnukimgiov.h>
#include <libnukimgp/libnukimgpv.h>
#include <libnukmisc/libnukmiscv.h>
#include <libnukmodel/libnukmodelv.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "nuk/testutil.hpp"

namespace {

using nuk::test::streamText;

// One row of expected values per library, paired with the functions whose output is checked. The
// same row drives all the tests below, so a library added to the table is covered without a new
// test.
struct Lib {
  const char* name;
  const char* version;
  const char* title;
  std::vector<const char*> headings;  // in order
  const char* link;                   // the libraries in the example link command
  int (*readme)(FILE*);
  int (*history)(FILE*);
  int (*dreadme)(FILE*);
  int (*build)(FILE*);
};

// The title is compared exactly, so the trailing blanks of the libnukimgp title count. The version
// must equal that of the last history entry, so both change together.
const Lib kLibs[] = {
    {"libnukmisc",
     "1.1.2",
     "PET Miscallaneous library",
     {"Contents", "Using the library"},
     "-lnukmisc -lstdc++",
     libnukmisc_print_readme,
     libnukmisc_print_history,
     libnukmisc_print_dreadme,
     libnukmisc_print_build},
    {"libnukimgio",
     "1.2.0",
     "PET Image IO library",
     {"Description", "List of files", "Using the library"},
     "-lnukimgio -lnukmisc -lstdc++",
     libnukimgio_print_readme,
     libnukimgio_print_history,
     libnukimgio_print_dreadme,
     libnukimgio_print_build},
    {"libnukimgp",
     "1.2.0",
     "PET Image Processing library   ",
     {"Description", "List of files", "Using the library"},
     "-lnukimgp -lnukimgio -lnukmisc -lstdc++",
     libnukimgp_print_readme,
     libnukimgp_print_history,
     libnukimgp_print_dreadme,
     libnukimgp_print_build},
    {"libnukmodel",
     "1.2.1",
     "PET Modeling library",
     {"Contents", "Using the library"},
     "-lnukmodel -lnukmisc -lstdc++",
     libnukmodel_print_readme,
     libnukmodel_print_history,
     libnukmodel_print_dreadme,
     libnukmodel_print_build},
    {"libnukcurveio",
     "1.2.6",
     "PET Curve IO library",
     {"Contents", "Using the library"},
     "-lnukcurveio -lstdc++",
     libnukcurveio_print_readme,
     libnukcurveio_print_history,
     libnukcurveio_print_dreadme,
     libnukcurveio_print_build},
};

// Names the parameter in failure messages instead of dumping its bytes.
void PrintTo(const Lib& lib, std::ostream* os) { *os << lib.name; }

// A final newline yields no extra empty element, while empty lines inside the text are kept:
// "a\n\nb\n" gives "a", "", "b". Empty text gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class InfoTexts : public testing::TestWithParam<Lib> {};

TEST_P(InfoTexts, ReadmeLayout) {
  const Lib& lib = GetParam();
  const std::string build = streamText(lib.build);
  const std::string readme = streamText(lib.readme);
  const std::string rule(79, '-');
  // The readme opens with the build line's texts, without its leading blanks.
  const std::string head = std::regex_replace(build, std::regex("\n "), "\n") + "\n\n";
  // Must stop the test on a mismatch: it proves that readme is at least as long as head, which the
  // substr call below needs.
  ASSERT_EQ(readme.substr(0, head.size()), head);

  const auto ls = lines(readme.substr(head.size()));
  ASSERT_GE(ls.size(), 3U);
  EXPECT_EQ(ls[0], lib.title);
  EXPECT_EQ(ls[1], rule);
  EXPECT_EQ(ls[2], "");
  std::vector<std::string> headings;
  // Starting after the title's own rule keeps the title out of the headings and makes ls[i - 1]
  // valid.
  for (std::size_t i = 2; i < ls.size(); ++i) {
    // find_first_not_of also returns npos for an empty line, hence the second condition. A line of
    // dashes of any length enters here, so a rule of the wrong length is reported instead of being
    // overlooked.
    if (ls[i].find_first_not_of('-') == std::string::npos && !ls[i].empty()) {
      EXPECT_EQ(ls[i], rule) << "line " << i;
      ASSERT_LT(i + 1, ls.size());
      EXPECT_EQ(ls[i + 1], "") << "after heading " << ls[i - 1];
      headings.push_back(ls[i - 1]);
    }
  }
  EXPECT_EQ(headings, std::vector<std::string>(lib.headings.begin(), lib.headings.end()));

  // File entries: name padded to one column, " - ", description; an empty line between.
  const auto entryAt = [&](const std::string& name) {
    for (std::size_t i = 0; i < ls.size(); ++i) {
      // True only for a match at position 0. The added blank demands the complete name, so
      // "Makefile" does not match a line starting with "Makefile.am".
      if (ls[i].rfind(name + " ", 0) == 0) return i;
    }
    return ls.size();
  };
  const std::size_t include = entryAt("include/");
  const std::size_t makefile = entryAt("Makefile");
  const std::size_t self = entryAt(std::string(lib.name) + "v.cpp");
  ASSERT_LT(self, ls.size());
  // This also proves that both entries exist. A missing name gives ls.size(), and with 40 lines a
  // missing include would need makefile to be 42, which entryAt cannot return.
  ASSERT_EQ(makefile, include + 2);
  // The first entry sets the column that the other entries must share. It is the position of the
  // last blank before the dash, so padding may vary with the name's length.
  const std::size_t col = ls[include].find(" - ");
  EXPECT_EQ(ls[include].substr(col), " - Includes all the header files for the .c files");
  EXPECT_EQ(ls[include + 1], "");
  EXPECT_EQ(ls[makefile].find(" - "), col);
  EXPECT_EQ(ls[makefile].substr(col), " - The makefile");
  EXPECT_EQ(ls[self].find(" - "), col);
  EXPECT_NE(std::find(ls.begin(), ls.end(), "** .c files **"), ls.end());

  EXPECT_NE(readme.find("\nThe program that uses the library should include the .h file it "
                        "needs.\n"),
            std::string::npos);
  EXPECT_NE(readme.find(std::string(" ") + lib.link), std::string::npos) << lib.link;
}

TEST_P(InfoTexts, HistoryEntries) {
  const Lib& lib = GetParam();
  const auto ls = lines(streamText(lib.history));
  ASSERT_FALSE(ls.empty());
  const std::regex entry("[0-9]{4}-[01][0-9]-[0-3][0-9] [0-9]+\\.[0-9]+\\.[0-9]+ \\S.*");
  std::string lastVersion;
  bool expectEntry = true;
  for (const auto& l : ls) {
    if (expectEntry) {
      ASSERT_TRUE(std::regex_match(l, entry)) << l;
      // The regex match guarantees the positions used here: ten date characters and a blank put
      // the version at 11. For 1.2.0 the next blank is at 16, giving 5 characters.
      lastVersion = l.substr(11, l.find(' ', 11) - 11);
      expectEntry = false;
    } else if (l.empty()) {
      // The line after an empty one must start a new entry, so two empty lines in a row fail,
      // while one at the end is accepted.
      expectEntry = true;
    } else {
      EXPECT_EQ(l.rfind("  ", 0), 0U) << "not indented: " << l;
    }
  }
  // Oldest first, so the last entry is the version the library reports.
  EXPECT_EQ(lastVersion, lib.version);
}

TEST_P(InfoTexts, DoxygenReadmeIsOneCommentBlock) {
  const std::string d = streamText(GetParam().dreadme);
  EXPECT_EQ(d.rfind("/**\n\\mainpage ", 0), 0U);
  EXPECT_EQ(d.find("*/"), d.size() - 3);
}

// The library name becomes the test's suffix. GoogleTest requires these suffixes to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, InfoTexts, testing::ValuesIn(kLibs),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
