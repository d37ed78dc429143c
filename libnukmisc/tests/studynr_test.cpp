// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmisc/studynr.h"

// After our header on purpose: in C++ the C library's fnmatch of three arguments and the
// wildcard matcher of two live side by side.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// rc is the expected return value and studynr the expected buffer content, which is empty in the
// rows with rc 5.
struct StudynrCase {
  const char* fname;
  int rc;
  const char* studynr;
};

// The rows pin the steps: folders go, the name is cut at its first dot unless that dot leads, at
// most ten characters stay, then trailing letters go while more than six remain. So
// "/data/ab1234dy1.img" becomes "ab1234dy1", which ends in a digit and stays, while "ab1234abc.v"
// loses "abc" and gives "ab1234".
const StudynrCase kStudynr[] = {
    {"/data/ab1234dy1.img", 0, "ab1234dy1"},
    {"ab1234abc.v", 0, "ab1234"},
    {"a1.img", 0, "a1"},
    {"C:\\pet\\xy9999.v", 0, "xy9999"},
    {".abc123", 0, ".abc123"},
    {".", 0, "."},
    {"xy.12.img", 0, "xy"},
    {"abcdefghijklmno", 0, "abcdef"},           // ten kept, then letters off down to six
    {"ab12345678901234.img", 0, "ab12345678"},  // ten kept, ends in a digit
    {"abcdefgh9.img", 0, "abcdefgh9"},
    {"abc\\d/ef\\s1234.v", 0, "ef\\s1234"},  // the last '/' wins over a later backslash
    {"/data/", 5, ""},
    {"", 5, ""},
    {"/data/.img", 0, ".img"},
};

TEST(StudynrFromFname, TableOfNames) {
  for (const StudynrCase& c : kStudynr) {
    SCOPED_TRACE(c.fname);
    // Exactly the 11 bytes the caller must provide, so that a write past them is seen.
    auto out = std::make_unique<char[]>(11);
    // A nonzero fill makes the loop below meaningful: the function must clear the whole rest of
    // the buffer, not just end the text. For "a1" bytes 2 to 10 must be zero.
    std::memset(out.get(), 'Z', 11);
    EXPECT_EQ(studynr_from_fname(c.fname, out.get()), c.rc);
    EXPECT_STREQ(out.get(), c.studynr);
    for (std::size_t i = std::strlen(c.studynr); i < 11; ++i) EXPECT_EQ(out[i], '\0') << i;
  }
}

TEST(StudynrFromFname, NullArguments) {
  char out[11] = "untouched";
  // A null name returns 1 and leaves the buffer alone, unlike an empty name, which returns 5 and
  // clears it.
  EXPECT_EQ(studynr_from_fname(nullptr, out), 1);
  EXPECT_STREQ(out, "untouched");
  EXPECT_EQ(studynr_from_fname("ab1234.v", nullptr), 1);
}

TEST(StudynrFromFname, LongPathStaysInBuffer) {
  // Both the folder and the name are far longer than the buffer. Ten sevens remain, and as the
  // tenth is a digit nothing more is cut.
  const std::string name = "/" + std::string(5000, 'x') + "/" + std::string(5000, '7') + ".v";
  auto out = std::make_unique<char[]>(11);
  EXPECT_EQ(studynr_from_fname(name.c_str(), out.get()), 0);
  EXPECT_STREQ(out.get(), "7777777777");
}

struct MatchCase {
  const char* pattern;
  const char* name;
  // Expected results of fnmatch and fncasematch, 1 for a match.
  int exact, anyCase;
};

// Rows worth knowing before a change: a single star at the end may stand for nothing ("ab*" fits
// "ab"), but "*?" does not fit "a" and two stars in a row do not fit "ab". "*ab" on "xaab" needs a
// second try, since the first 'a' is followed by another 'a'.
const MatchCase kMatch[] = {
    {"*.img", "a.b.img", 1, 1},
    {"a*c", "abcd", 0, 0},
    {"a*c", "abc", 1, 1},
    {"?", "", 0, 0},
    {"", "", 1, 1},
    {"", "a", 0, 0},
    {"*", "", 1, 1},
    {"*", "anything", 1, 1},
    {"*?", "a", 0, 0},
    {"*?", "ab", 1, 1},
    {"a**b", "ab", 0, 0},
    {"ab**", "ab", 0, 0},
    {"ab*", "ab", 1, 1},
    {"a*", "a", 1, 1},
    {"*AB", "xaab", 0, 1},
    {"*ab", "xaab", 1, 1},
    {"A?C", "abc", 0, 1},
    {"abc", "abc", 1, 1},
    {"abc", "abd", 0, 0},
    {"abc", "ab", 0, 0},
    {"ab", "abc", 0, 0},
    {"s*dy?.v", "s1234dy1.v", 1, 1},
    {"S*DY?.V", "s1234dy1.v", 0, 1},
    {"\xe4*", "\xc4x", 0, 0},  // bytes above 127 are not folded
    {"[a]", "a", 0, 0},        // no character classes
};

TEST(Fnmatch, TableOfPatterns) {
  for (const MatchCase& c : kMatch) {
    SCOPED_TRACE(std::string(c.pattern) + " | " + c.name);
    // The call with two arguments must give the same answer as the library's matcher under its own
    // name.
    EXPECT_EQ(fnmatch(c.pattern, c.name), c.exact);
    EXPECT_EQ(studynr_fnmatch(c.pattern, c.name), c.exact);
    EXPECT_EQ(fncasematch(c.pattern, c.name), c.anyCase);
  }
  EXPECT_EQ(fnmatch(nullptr, "a"), 0);
  EXPECT_EQ(fncasematch("a", nullptr), 0);
}

TEST(Fnmatch, CLibraryFnmatchStillReached) {
  // Three arguments pick the C library's function: 0 means a match there.
  EXPECT_EQ(fnmatch("a*", "abc", 0), 0);
  EXPECT_EQ(fnmatch("x*", "abc", 0), FNM_NOMATCH);
  // The same pattern and text as above, yet 0 now means no match: the two functions report in
  // opposite senses.
  EXPECT_EQ(fnmatch("x*", "abc"), 0);
}

TEST(RnameSplit, WordsCutToBuffers) {
  // Heap buffers of exactly maxlen + 1 bytes.
  const int maxlen = 3;
  auto w1 = std::make_unique<char[]>(maxlen + 1);
  auto w2 = std::make_unique<char[]>(maxlen + 1);
  auto w3 = std::make_unique<char[]>(maxlen + 1);
  // The first word is cut to "abc" and its rest skipped, so "kl" is still the second word. Blank,
  // tab, carriage return and line feed all separate.
  EXPECT_EQ(rnameSplit(" \tabcdefgh  kl\r\nmnopqrstuvwxyz", w1.get(), w2.get(), w3.get(), maxlen),
            3);
  EXPECT_STREQ(w1.get(), "abc");
  EXPECT_STREQ(w2.get(), "kl");
  EXPECT_STREQ(w3.get(), "mno");

  EXPECT_EQ(rnameSplit("put", w1.get(), w2.get(), w3.get(), maxlen), 1);
  EXPECT_STREQ(w1.get(), "put");
  // Words that are not there come back as empty strings, so nothing from the previous call
  // remains.
  EXPECT_STREQ(w2.get(), "");
  EXPECT_STREQ(w3.get(), "");
}

TEST(RnameSplit, OnlyTwentyCharactersCount) {
  char w1[21], w2[21], w3[21];
  // Nine letters, a blank, nine letters and a blank make twenty characters; "cc" starts after them
  // and is not counted.
  EXPECT_EQ(rnameSplit("aaaaaaaaa bbbbbbbbb cc", w1, w2, w3, 20), 2);
  EXPECT_STREQ(w2, "bbbbbbbbb");
  EXPECT_EQ(rnameSplit(std::string(30, 'q').c_str(), w1, w2, w3, 20), 1);
  EXPECT_EQ(std::string(w1), std::string(20, 'q'));
  EXPECT_EQ(rnameSplit(" \t\r\n", w1, w2, w3, 20), 0);
  EXPECT_STREQ(w1, "");
}

TEST(RnameSplit, BadArgumentsTouchNothing) {
  char w1[] = "x", w2[] = "y", w3[] = "z";
  // A length of 0 or a null pointer gives 0 words, and the buffers keep their text instead of
  // being emptied.
  EXPECT_EQ(rnameSplit("a b c", w1, w2, w3, 0), 0);
  EXPECT_EQ(rnameSplit(nullptr, w1, w2, w3, 1), 0);
  EXPECT_EQ(rnameSplit("a b c", w1, nullptr, w3, 1), 0);
  EXPECT_STREQ(w1, "x");
  EXPECT_STREQ(w2, "y");
  EXPECT_STREQ(w3, "z");
}

// rname and nr describe the item, test is the condition put to it, and match is the expected
// result.
struct RnameCase {
  const char* rname;
  int nr;
  const char* test;
  int match;
};

// A lone test word may fit any word of the name, as "pl*" fits the third; several are compared
// place by place. A dot accepts any word or a missing one, while "?" needs a character. A test of
// digits is compared with nr: leading zeros do not count, and a value too large for int must not
// wrap round to a match.
const RnameCase kRname[] = {
    {"put dx pl01", 3, "3", 1},
    {"put dx pl01", 4, "3", 0},
    {"put dx pl01", 3, "03", 1},
    {"put dx pl01", 0, "0", 0},  // 0 is a word pattern, not a number
    {"put dx pl01", 3, "PUT", 1},
    {"put dx pl01", 3, "pl*", 1},
    {"put dx pl01", 3, "3x", 0},
    {"put dx pl01", 3, "put sin", 0},
    {"put dx pl01", 3, ". dx", 1},
    {"put dx pl01", 3, "p* . pl0?", 1},
    {"put dx pl01", 3, "p* . . zz", 1},  // a fourth test word is not seen
    {"put", 1, "put *", 1},
    {"put", 1, "put .", 1},
    {"put", 1, "put dx", 0},
    {"put", 1, "put ?", 0},
    {"aaaaaaaaa bbbbbbbbb cc", 1, "cc", 0},
    {"aaaaaaaaa bbbbbbbbb cc", 1, "BBB*", 1},
    {"put dx", 7, "00000000000000000007", 1},
    {"put dx", 7, "99999999999999999999", 0},
    {"", 1, "put", 0},
    {"put", 1, "", 0},
    {" \t ", 1, "*", 0},
    {"put", 1, "   ", 0},
};

TEST(RnameMatch, TableOfTests) {
  for (const RnameCase& c : kRname) {
    SCOPED_TRACE(std::string(c.rname) + " | " + std::to_string(c.nr) + " | " + c.test);
    EXPECT_EQ(rnameMatch(c.rname, c.nr, c.test), c.match);
  }
  EXPECT_EQ(rnameMatch(nullptr, 1, "*"), 0);
  EXPECT_EQ(rnameMatch("put", 1, nullptr), 0);
}

TEST(RnameMatch, LongTextsStayBounded) {
  // Both words exceed the twenty characters that count. The v's lie beyond them, so "v*" finds
  // nothing, while the text still matches itself.
  const std::string words = std::string(300, 'w') + " " + std::string(300, 'v');
  EXPECT_EQ(rnameMatch(words.c_str(), 1, words.c_str()), 1);
  EXPECT_EQ(rnameMatch(words.c_str(), 1, "w*"), 1);
  EXPECT_EQ(rnameMatch(words.c_str(), 1, "v*"), 0);
}

}  // namespace
