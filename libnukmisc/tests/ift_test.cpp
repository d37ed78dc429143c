// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmisc/ift.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Tests the in-memory record through its life: initialise, add items, set a status, empty, use
// again. The record owns copies of the keys and values, so each test that adds items ends with
// iftEmpty.
TEST(Ift, InitGivesEmptyRecord) {
  IFT ift;
  // Filling the record with a non-zero pattern first shows that iftInit sets the fields itself and
  // does not rely on zeroed memory.
  std::memset(&ift, 0x5a, sizeof ift);
  iftInit(&ift);
  EXPECT_EQ(ift.item_nr, 0);
  EXPECT_EQ(ift.eq_type, 0);
  EXPECT_EQ(ift.item, nullptr);
  EXPECT_STREQ(ift.status, "ok");
  iftEmpty(&ift);  // emptying an empty record is harmless
  EXPECT_EQ(ift.item_nr, 0);
}

TEST(Ift, PutStoresCopiesInOrder) {
  IFT ift;
  iftInit(&ift);
  char key[] = "key";
  char value[] = "value";
  const char semicolon = ';';
  ASSERT_EQ(iftPut(&ift, key, value, nullptr), 0);
  // The last argument points to a single character, not to a string; a null pointer there gives
  // the type ' '. Null key and value are stored as empty strings.
  ASSERT_EQ(iftPut(&ift, nullptr, nullptr, &semicolon), 0);
  // Changing the caller's buffers after the calls shows that the record does not point into them.
  key[0] = 'K';
  value[0] = 'V';
  ASSERT_EQ(ift.item_nr, 2);
  EXPECT_EQ(ift.item[0].type, ' ');
  EXPECT_STREQ(ift.item[0].key, "key");
  EXPECT_STREQ(ift.item[0].value, "value");
  EXPECT_EQ(ift.item[1].type, ';');
  EXPECT_STREQ(ift.item[1].key, "");
  EXPECT_STREQ(ift.item[1].value, "");
  iftEmpty(&ift);
  EXPECT_EQ(ift.item_nr, 0);
  EXPECT_EQ(ift.item, nullptr);
}

TEST(Ift, PutGrowsAndEmptyFreesAll) {
  IFT ift;
  iftInit(&ift);
  for (int i = 0; i < 1000; ++i) {
    // This string is gone after each round, so the later checks of items 0 and 999 also depend on
    // copies.
    const std::string k = "k" + std::to_string(i);
    ASSERT_EQ(iftPut(&ift, k.c_str(), k.c_str(), nullptr), 0);
  }
  ASSERT_EQ(ift.item_nr, 1000);
  EXPECT_STREQ(ift.item[999].key, "k999");
  EXPECT_STREQ(ift.item[0].value, "k0");
  iftEmpty(&ift);
  ASSERT_EQ(iftPut(&ift, "again", "1", nullptr), 0);  // the record is usable after emptying
  EXPECT_EQ(ift.item_nr, 1);
  iftEmpty(&ift);
}

TEST(Ift, PutRefusesNullRecord) { EXPECT_NE(iftPut(nullptr, "k", "v", nullptr), 0); }

TEST(Ift, StatusTextsAreDistinct) {
  IFT ift;
  iftInit(&ift);
  std::set<std::string> texts;
  for (int code = 0; code <= 11; ++code) {
    iftSetStatus(&ift, code);
    ASSERT_NE(ift.status, nullptr);
    EXPECT_GT(std::strlen(ift.status), 0u);
    texts.insert(ift.status);
  }
  // Codes 0 to 11 make 12 texts; a duplicate would leave the set smaller.
  EXPECT_EQ(texts.size(), 12u);
  iftSetStatus(&ift, 42);
  EXPECT_STREQ(ift.status, "unknown error");
  iftSetStatus(&ift, -1);
  EXPECT_STREQ(ift.status, "unknown error");
  iftSetStatus(nullptr, 1);  // must be accepted
}

}  // namespace
