// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmisc/idcrypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Tests the text scrambler with fixed pairs, with round trips over the printable characters and
// with empty, null, control and high-byte input. Tests of the resulting text go through crypt,
// which expects success and returns the output as a string. Tests of failures and of untouched
// buffers call id_crypt directly.
std::string crypt(const std::string& text, const std::string& key, int decrypt) {
  // Exactly strlen(text) + 1 bytes, so that a write past them is seen.
  auto out = std::make_unique<char[]>(text.size() + 1);
  // A fatal ASSERT cannot be used in a function that returns a value. After a failure the buffer
  // is still a terminated string, because make_unique fills it with zeros.
  EXPECT_EQ(id_crypt(text.c_str(), key.c_str(), out.get(), decrypt), 0);
  return std::string(out.get());
}

std::string printable() {
  std::string s;
  for (int c = 32; c <= 126; ++c) s += static_cast<char>(c);
  return s;
}

bool allPrintable(const std::string& s) {
  for (char c : s)
    if (c < 32 || c > 126) return false;
  return true;
}

// Worked by hand from the offsets (code - 32), combined modulo 95.
struct GoldenCase {
  const char* text;
  const char* key;
  const char* scrambled;
};

const GoldenCase kGolden[] = {
    {"A", "B", "c"},          // 33 + 34 = 67
    {"~", "~", "}"},          // 94 + 94 = 188 = 93 mod 95
    {"aaaa", "!\"", "bcbc"},  // key used cyclically: offsets 1, 2, 1, 2
    {"ab12", "  ", "ab12"},   // blanks shift nothing
    {"Z", "\x7f", "Y"},       // key byte 127 counts as '~' (94): 58 + 94 = 152 = 57 mod 95
};

TEST(IdCrypt, GoldenPairs) {
  for (const GoldenCase& c : kGolden) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(crypt(c.text, c.key, 0), c.scrambled);
    EXPECT_EQ(crypt(c.scrambled, c.key, 1), c.text);
  }
}

TEST(IdCrypt, EveryPrintablePairRoundTrips) {
  for (int t = 32; t <= 126; ++t)
    for (int k = 32; k <= 126; ++k) {
      const std::string text(1, static_cast<char>(t)), key(1, static_cast<char>(k));
      const std::string s = crypt(text, key, 0);
      ASSERT_TRUE(allPrintable(s)) << t << " " << k;
      ASSERT_EQ(s.size(), 1u);
      ASSERT_EQ(crypt(s, key, 1), text) << t << " " << k;
    }
}

TEST(IdCrypt, LongTextsAndKeysRoundTrip) {
  const std::string all = printable();
  // The keys are shorter than the text, as long as it and longer, so both the cyclic reuse of a
  // key and a key with unused characters are covered.
  const std::vector<std::string> keys = {"k", "secret7", all, all + all + "xyz", "~~~~"};
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    const std::string s = crypt(all, key, 0);
    EXPECT_EQ(s.size(), all.size());
    EXPECT_TRUE(allPrintable(s));
    EXPECT_EQ(crypt(s, key, 1), all);
  }
}

TEST(IdCrypt, BlankKeyChangesNothing) {
  const std::string all = printable();
  // A blank has offset 0, so adding or subtracting it leaves each character as it is.
  EXPECT_EQ(crypt(all, " ", 0), all);
  EXPECT_EQ(crypt(all, "   ", 1), all);
}

TEST(IdCrypt, HighBytesCountAsTilde) {
  const std::string high = "\x7f\x80\xff";
  EXPECT_EQ(crypt(high, " ", 0), "~~~");
  // Bytes above 126 are taken as '~' before the shift, so decryption gives back '~' and not the
  // original byte.
  EXPECT_EQ(crypt(crypt(high, "key", 0), "key", 1), "~~~");
}

TEST(IdCrypt, ControlCharactersGiveNoNul) {
  // Tab (offset -23) with key byte 23 (offset -9): the sum -32 must not become code 0.
  const std::string text = "\t\t\x01";
  const std::string s = crypt(text, "\x17", 0);
  // The helper's string ends at the first NUL, so a NUL inside the output would show up here as a
  // shorter length.
  EXPECT_EQ(s.size(), text.size());
  EXPECT_TRUE(allPrintable(s));
}

TEST(IdCrypt, EmptyTextWritesNothing) {
  char out[4] = "xyz";
  EXPECT_EQ(id_crypt("", "key", out, 0), 0);
  EXPECT_STREQ(out, "xyz");
  // Empty text is accepted even with an empty key, while the same key with "abc" gives 2.
  EXPECT_EQ(id_crypt("", "", out, 1), 0);
  EXPECT_STREQ(out, "xyz");
}

TEST(IdCrypt, EmptyKeyAndNullArgumentsFail) {
  char out[8] = "xyz";
  EXPECT_EQ(id_crypt("abc", "", out, 0), 2);
  EXPECT_EQ(id_crypt("abc", nullptr, out, 1), 2);
  EXPECT_STREQ(out, "xyz");
  EXPECT_EQ(id_crypt(nullptr, "key", out, 0), 3);
  EXPECT_EQ(id_crypt("abc", "key", nullptr, 0), 3);
  EXPECT_STREQ(out, "xyz");
}

TEST(IdCrypt, Version) { EXPECT_STREQ(libkoru_idcrypt_version(), "2004-12-14"); }

}  // namespace
