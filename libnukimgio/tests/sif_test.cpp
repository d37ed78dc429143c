// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/sif.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SifInit, GivesTheEmptyState) {
  SIF s;
  // Every byte holds garbage first, so a field that sifInit leaves out cannot pass by happening to
  // be zero.
  std::memset(&s, 0x5a, sizeof s);
  sifInit(&s);
  EXPECT_EQ(s.frameCount, 0);
  EXPECT_EQ(s.scanStart, 0);
  EXPECT_EQ(s.columnCount, 0);
  EXPECT_EQ(s.version, 0);
  EXPECT_STREQ(s.studyNumber, "");
  EXPECT_STREQ(s.isotope, "");
  EXPECT_EQ(s.frameStart, nullptr);
  EXPECT_EQ(s.weights, nullptr);
  sifEmpty(&s);  // a record that holds nothing is accepted
  EXPECT_EQ(s.frameCount, 0);
  sifInit(nullptr);
  sifEmpty(nullptr);
}

TEST(SifSetmem, SixZeroedArraysAndTheTitleKept) {
  SIF s;
  sifInit(&s);
  s.scanStart = 1135173900;
  s.columnCount = 4;
  s.version = 1;
  std::strcpy(s.studyNumber, "abc1234");
  std::strcpy(s.isotope, "C-11");
  ASSERT_EQ(sifSetmem(&s, 5), 0);
  EXPECT_EQ(s.frameCount, 5);
  double* const arrays[] = {s.frameStart, s.frameEnd, s.prompts, s.randoms, s.trues, s.weights};
  for (double* a : arrays) {
    ASSERT_NE(a, nullptr);
    for (int j = 0; j < 5; ++j) EXPECT_EQ(a[j], 0.0);
  }
  for (double* a : arrays) a[4] = 1.0;  // every array has room for all frames
  // Allocation may change only the count and the arrays, so a caller can fill in the title before
  // or after sifSetmem.
  EXPECT_EQ(s.scanStart, 1135173900);
  EXPECT_EQ(s.columnCount, 4);
  EXPECT_EQ(s.version, 1);
  EXPECT_STREQ(s.studyNumber, "abc1234");
  EXPECT_STREQ(s.isotope, "C-11");
  // Again with another count: the old arrays go, the new ones are zeroed.
  ASSERT_EQ(sifSetmem(&s, 2), 0);
  EXPECT_EQ(s.frameCount, 2);
  EXPECT_EQ(s.weights[1], 0.0);
  sifEmpty(&s);
}

TEST(SifSetmem, RefusesCountsBelowOne) {
  SIF s;
  sifInit(&s);
  // A refused count must store nothing: the record stays as sifInit left it, with a zero count and
  // null arrays.
  EXPECT_NE(sifSetmem(&s, 0), 0);
  EXPECT_NE(sifSetmem(&s, -3), 0);
  EXPECT_NE(sifSetmem(nullptr, 3), 0);
  EXPECT_EQ(s.frameCount, 0);
  EXPECT_EQ(s.frameStart, nullptr);
}

TEST(SifEmpty, ClearsArraysStudyNumberAndIsotope) {
  SIF s;
  sifInit(&s);
  std::strcpy(s.studyNumber, "abc1234");
  std::strcpy(s.isotope, "F-18");
  // Set by hand because sifSetmem leaves the column count alone; sifEmpty has to reset it together
  // with the arrays and words.
  s.columnCount = 4;
  ASSERT_EQ(sifSetmem(&s, 3), 0);
  sifEmpty(&s);
  EXPECT_EQ(s.frameCount, 0);
  EXPECT_EQ(s.frameStart, nullptr);
  EXPECT_EQ(s.trues, nullptr);
  EXPECT_STREQ(s.studyNumber, "");
  EXPECT_STREQ(s.isotope, "");
  EXPECT_EQ(s.columnCount, 0);
  // The first call must have left null pointers, not freed ones, or this second call would free
  // the arrays twice.
  sifEmpty(&s);
  EXPECT_EQ(s.frameCount, 0);
}

}  // namespace
