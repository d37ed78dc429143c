// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmisc/decpoint.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how numbers with a decimal comma are recognised and read. A point anywhere in the text
// makes its commas ordinary characters, so "1,234.5" is left unchanged and reads as 1.0, up to the
// comma.
TEST(DecComma, PointWinsOverComma) {
  const struct {
    const char* text;
    int comma;
  } cases[] = {{"0,5", 1}, {"0.5", 0}, {"1,0.5", 0}, {"1,234.5", 0},
               {"12", 0},  {"", 0},    {"abc", 0},   {",", 1}};
  for (const auto& c : cases) EXPECT_EQ(dec_comma_is(c.text), c.comma) << c.text;
  EXPECT_EQ(dec_comma_is(nullptr), 0);
}

TEST(AtofDpi, ReadsEitherSeparatorAndRewritesCommas) {
  const struct {
    const char* in;
    double value;
    const char* after;
  } cases[] = {
      {"12,5", 12.5, "12.5"},  {"3,75", 3.75, "3.75"},
      {"1,2,3", 1.2, "1.2.3"}, {"1,234.5", 1.0, "1,234.5"},
      {"0.25", 0.25, "0.25"},  {"  -7,5e2", -750.0, "  -7.5e2"},
      {"", 0.0, ""},           {"abc", 0.0, "abc"},
      {"x,5", 0.0, "x.5"},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh writable copy, since the call may change the text and the table
    // holds literals.
    std::string buf = c.in;
    EXPECT_DOUBLE_EQ(atof_dpi(buf.data()), c.value) << c.in;
    EXPECT_EQ(buf, c.after) << c.in;
  }
  EXPECT_EQ(atof_dpi(nullptr), 0.0);
}

}  // namespace
