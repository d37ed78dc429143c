// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmisc/iftsrch.h"

#include <gtest/gtest.h>

#include <string>

#include "libnukmisc/ift.h"
#include "nuk/testutil.hpp"

namespace {

// Checks how an IFT record is searched: by whole key, by the nth occurrence of a key, and by a
// piece of text within keys or values. Each lookup is judged by the returned index, by the status
// left in the record and, for whole keys, by the spelling written back into the caller's buffer.
// The expected status text comes from setting the same code on a fresh record, so the tests depend
// on codes and not on wording. The fixture refills its record before each test, because lookups
// change the status.
std::string statusText(int code) {
  IFT t;
  iftInit(&t);
  iftSetStatus(&t, code);
  return t.status;
}

class IftSearch : public testing::Test {
 protected:
  void SetUp() override {
    iftInit(&ift_);
    // The position here is the index the tests expect. One key occurs in three spellings at 0, 2
    // and 5, and index 4 has an empty key but a searchable value.
    const char* items[][2] = {{"Dose", "10 MBq"},   {"time", "12:30"}, {"DOSE", "20 mbq"},
                              {"scan_time", "600"}, {"", "note MBq"},  {"dose", "30 MBq"}};
    for (const auto& kv : items) ASSERT_EQ(iftPut(&ift_, kv[0], kv[1], nullptr), 0);
  }
  void TearDown() override { iftEmpty(&ift_); }
  IFT ift_;
};

TEST_F(IftSearch, GetIgnoresCaseAndTakesStoredSpelling) {
  // A writable array is needed, since a hit overwrites the key with the stored spelling.
  char key[] = "DoSe";
  EXPECT_EQ(iftGet(&ift_, key), 0);
  EXPECT_STREQ(key, "Dose");
  EXPECT_EQ(ift_.status, statusText(0));
  char missing[] = "weight";
  EXPECT_EQ(iftGet(&ift_, missing), -1);
  EXPECT_EQ(ift_.status, statusText(6));
  EXPECT_STREQ(missing, "weight");
  char part[] = "tim";  // whole keys only
  EXPECT_EQ(iftGet(&ift_, part), -1);
}

TEST_F(IftSearch, GetNthCountsMatches) {
  const struct {
    int n;
    int index;
    const char* spelling;  // of the caller's key afterwards
    // The row for n = 4 fails, yet its key ends as "dose", the spelling at index 5: matches passed
    // while counting also rewrite the key.
    int status;
  } cases[] = {{1, 0, "Dose", 0}, {2, 2, "DOSE", 0}, {3, 5, "dose", 0}, {4, -1, "dose", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    char key[] = "dOsE";
    EXPECT_EQ(iftGetNth(&ift_, key, c.n), c.index);
    EXPECT_STREQ(key, c.spelling);
    EXPECT_EQ(ift_.status, statusText(c.status));
  }
}

TEST_F(IftSearch, FindNthKeyAndValueRespectCase) {
  const struct {
    const char* name;
    bool inValue;
    const char* pattern;
    int n;
    int index;
    // Patterns match anywhere in the text: "time" hits keys 1 and 3, and "MBq" hits values 0, 4
    // and 5. A miss sets 9 for keys but 8 for values.
    int status;
  } cases[] = {
      {"key_first", false, "time", 1, 1, 0},     {"key_second", false, "time", 2, 3, 0},
      {"key_beyond", false, "time", 3, -1, 9},   {"key_case", false, "OSE", 1, 2, 0},
      {"key_no_match", false, "Time", 1, -1, 9}, {"value_first", true, "MBq", 1, 0, 0},
      {"value_third", true, "MBq", 3, 5, 0},     {"value_case", true, "mbq", 1, 2, 0},
      {"value_beyond", true, "MBq", 4, -1, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int got =
        c.inValue ? iftFindNthValue(&ift_, c.pattern, c.n) : iftFindNthKey(&ift_, c.pattern, c.n);
    EXPECT_EQ(got, c.index);
    EXPECT_EQ(ift_.status, statusText(c.status));
  }
}

TEST_F(IftSearch, BadArguments) {
  char key[] = "dose";
  char empty[] = "";
  EXPECT_EQ(iftGet(nullptr, key), -10);
  EXPECT_EQ(iftGetNth(nullptr, key, 1), -10);
  EXPECT_EQ(iftFindNthKey(nullptr, "d", 1), -10);
  EXPECT_EQ(iftFindNthValue(nullptr, "d", 1), -10);
  // The initializers run in order before the loop starts, so the status checked at the end is that
  // of the last call.
  const struct {
    const char* name;
    int got;
  } cases[] = {
      {"get_null", iftGet(&ift_, nullptr)},
      {"get_empty", iftGet(&ift_, empty)},
      {"nth_zero", iftGetNth(&ift_, key, 0)},
      {"nth_negative", iftGetNth(&ift_, key, -3)},
      {"key_null", iftFindNthKey(&ift_, nullptr, 1)},
      {"key_empty", iftFindNthKey(&ift_, "", 1)},
      {"key_zero", iftFindNthKey(&ift_, "d", 0)},
      {"value_null", iftFindNthValue(&ift_, nullptr, 1)},
      {"value_zero", iftFindNthValue(&ift_, "M", 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, -11);
  }
  EXPECT_EQ(ift_.status, statusText(1));
}

TEST(IftSearchEmpty, NothingFoundInEmptyRecord) {
  IFT ift;
  iftInit(&ift);
  char key[] = "k";
  EXPECT_EQ(iftGet(&ift, key), -1);
  EXPECT_EQ(ift.status, statusText(6));
  EXPECT_EQ(iftFindNthKey(&ift, "k", 1), -1);
  EXPECT_EQ(ift.status, statusText(9));
  EXPECT_EQ(iftFindNthValue(&ift, "k", 1), -1);
  EXPECT_EQ(ift.status, statusText(8));
}

TEST_F(IftSearch, Traces) {
  char key[] = "dose";
  nuk::test::CaptureStdout out;
  IFT_TEST = 1;
  iftGet(&ift_, key);
  // The key now reads "Dose" from the call before, which is why the second expected line differs
  // from the first.
  iftGetNth(&ift_, key, 2);
  iftFindNthKey(&ift_, "time", 3);
  iftFindNthValue(&ift_, "MBq", 1);
  // The flag is global, so it is cleared to keep later tests from printing.
  IFT_TEST = 0;
  EXPECT_EQ(out.finish(),
            "iftGet(*ift, \"dose\", value)\n"
            "iftGetNth(*ift, \"Dose\", 2)\n"
            "iftFindNthKey(*ift, \"time\", 3)\n"
            "iftFindNthValue(*ift, \"MBq\", 1)\n");
}

}  // namespace
