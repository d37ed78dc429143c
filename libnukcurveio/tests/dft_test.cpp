// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukcurveio/dft.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "curve_fixture.hpp"

namespace {

using nuk::test::Record;

// Tests the record functions of dft.h: initialising, sizing, emptying, and completing frame times.
// Plain tests call dftInit, dftSetmem and dftEmpty on a record and look at its counts, pointers
// and strings after each call. The frame time test takes its cases from the kFrames table, stores
// only the arrays that belong to the case's time type, calls dftFrametimes once and compares all
// three arrays. kNa is the missing value used in that table.
constexpr double kNa = -99000.0;

TEST(Dft, InitGivesTheEmptyRecord) {
  DFT d;
  // Filling the record with a nonzero pattern first proves that dftInit sets these fields itself
  // instead of relying on memory that was already zero.
  std::memset(&d, 0x5a, sizeof d);
  dftInit(&d);
  EXPECT_EQ(d.frame_count, 0);
  EXPECT_EQ(d.curve_count, 0);
  EXPECT_EQ(d.frame_space, 0);
  EXPECT_EQ(d.curve, nullptr);
  EXPECT_EQ(d.time_mid, nullptr);
  EXPECT_STREQ(d.study_nr, "");
  EXPECT_STREQ(d.unit, "");
  dftEmpty(&d);  // harmless on an empty record
  dftEmpty(nullptr);
  dftInit(nullptr);
}

TEST(Dft, SetmemGivesZeroedArraysAndKeepsTheCounts) {
  Record r;
  r->frame_count = 7;  // left as it is
  strcpy(r->study_nr, "abc123");
  ASSERT_EQ(dftSetmem(r.get(), 3, 2), 0);
  EXPECT_EQ(r->frame_count, 7);
  EXPECT_EQ(r->curve_count, 0);
  EXPECT_EQ(r->frame_space, 3);
  EXPECT_EQ(r->curve_space, 2);
  EXPECT_STREQ(r->study_nr, "abc123");
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(r->time_mid[j], 0.0);
    EXPECT_EQ(r->time_start[j], 0.0);
    EXPECT_EQ(r->time_end[j], 0.0);
    EXPECT_EQ(r->weight[j], 0.0);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(r->curve[i].value[j], 0.0);
  }
  EXPECT_STREQ(r->curve[1].region_name, "");
  EXPECT_EQ(r->curve[1].roi_size, 0.0);

  // A second call replaces the arrays (the sanitizers see any leak or stale use).
  r->curve[0].value[0] = 5;
  strcpy(r->curve[0].region_name, "old");
  // Going from 3 x 2 to 1 x 4 needs more curves but fewer frames, so neither old dimension can be
  // kept. The 5 and "old" stored above must not show through in the new arrays.
  ASSERT_EQ(dftSetmem(r.get(), 1, 4), 0);
  EXPECT_EQ(r->curve_space, 4);
  EXPECT_EQ(r->curve[0].value[0], 0.0);
  EXPECT_STREQ(r->curve[0].region_name, "");
  r->curve[3].value[0] = 1;

  dftEmpty(r.get());
  EXPECT_EQ(r->frame_count, 0);
  EXPECT_EQ(r->curve_count, 0);
  EXPECT_EQ(r->curve_space, 0);
  EXPECT_EQ(r->curve, nullptr);
  EXPECT_EQ(r->weight, nullptr);
  // dftEmpty clears the counts and the arrays but keeps the study number, so a reused record still
  // carries its old text.
  EXPECT_STREQ(r->study_nr, "abc123");
}

TEST(Dft, SetmemRefusesBadCounts) {
  Record r;
  EXPECT_EQ(dftSetmem(nullptr, 1, 1), 1);
  EXPECT_EQ(dftSetmem(r.get(), 0, 1), 1);
  EXPECT_EQ(dftSetmem(r.get(), 1, 0), 1);
  EXPECT_EQ(dftSetmem(r.get(), -3, 2), 1);
  EXPECT_EQ(r->curve, nullptr);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_UNDEFINED__)
// The sanitizers' allocators stop the program on such a request instead of failing it.
TEST(Dft, FailedSetmemLeavesTheRecordAsItWas) {
  Record r;
  ASSERT_EQ(dftSetmem(r.get(), 2, 1), 0);
  r->curve[0].value[1] = 42;
  // Comparing the pointer as well as the value shows that a failed request keeps the old arrays
  // rather than copying them.
  double* const before = r->curve[0].value;
  if (dftSetmem(r.get(), INT_MAX, INT_MAX) == 0) GTEST_SKIP() << "the allocation succeeded";
  EXPECT_EQ(r->curve[0].value, before);
  EXPECT_EQ(r->curve[0].value[1], 42.0);
  EXPECT_EQ(r->frame_space, 2);
}
#endif

struct FrameCase {
  const char* name;
  int type;
  std::vector<double> mid, start, end;  // given (the type's own) and expected
};

// Mid times put each boundary halfway between neighbours and mirror it at the ends. For 10, 30, 70
// the boundaries are 20 and 50, the first start is 10 - 10 = 0 and the last end 70 + 20 = 90. With
// start times the last frame repeats the length before it: 60 and 90 give the end 120.
const FrameCase kFrames[] = {
    {"mid", 0, {30, 90, 150}, {0, 60, 120}, {60, 120, 180}},
    {"mid_uneven", 0, {10, 30, 70}, {0, 20, 50}, {20, 50, 90}},
    {"mid_single", 0, {5}, {5}, {5}},
    // A missing neighbour is no neighbour: a sample without any has zero length.
    {"mid_missing", 0, {30, kNa, 150}, {30, kNa, 150}, {30, kNa, 150}},
    {"mid_missing_last", 0, {30, 90, kNa}, {0, 60, kNa}, {60, 120, kNa}},
    {"start", 1, {30, 90, 150}, {0, 60, 120}, {60, 120, 180}},
    {"start_single", 1, {4}, {4}, {4}},
    {"start_missing", 1, {kNa, 75, 105}, {kNa, 60, 90}, {kNa, 90, 120}},
    {"start_missing_next", 1, {kNa, kNa}, {30, kNa}, {kNa, kNa}},
    {"end", 2, {30, 90, 150}, {0, 60, 120}, {60, 120, 180}},
    {"end_single", 2, {8}, {8}, {8}},
    {"both", 3, {30, 90, kNa}, {0, 60, kNa}, {60, 120, 200}},
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }
class Frametimes : public testing::TestWithParam<FrameCase> {};

TEST_P(Frametimes, CompletesWhatTheTypeLeavesUnset) {
  const FrameCase& c = GetParam();
  Record r;
  const int n = static_cast<int>(c.mid.size());
  nuk::test::allocate(r, n, 1);
  r->time_type = c.type;
  for (int j = 0; j < n; ++j) {
    const auto s = static_cast<std::size_t>(j);
    // The other arrays stay zero from the allocation, so the expected values can only come from
    // dftFrametimes.
    if (c.type == 0) r->time_mid[j] = c.mid[s];
    if (c.type == 1 || c.type == 3) r->time_start[j] = c.start[s];
    if (c.type == 2 || c.type == 3) r->time_end[j] = c.end[s];
  }
  dftFrametimes(r.get());
  for (int j = 0; j < n; ++j) {
    const auto s = static_cast<std::size_t>(j);
    SCOPED_TRACE(j);
    EXPECT_DOUBLE_EQ(r->time_mid[j], c.mid[s]);
    EXPECT_DOUBLE_EQ(r->time_start[j], c.start[s]);
    EXPECT_DOUBLE_EQ(r->time_end[j], c.end[s]);
  }
}

INSTANTIATE_TEST_SUITE_P(Dft, Frametimes, testing::ValuesIn(kFrames),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Dft, FrametimesStaysWithinTheArrays) {
  Record r;
  nuk::test::allocate(r, 2, 1);
  r->frame_count = 1000;  // a count larger than the arrays is not followed
  r->time_mid[0] = 1;
  r->time_mid[1] = 3;
  dftFrametimes(r.get());
  // The boundary between 1 and 3 is 2, so the last frame reaches as far past its middle: 3 + 1 =
  // 4.
  EXPECT_EQ(r->time_end[1], 4.0);
  r->time_type = 9;  // unknown types change nothing
  dftFrametimes(r.get());
  EXPECT_EQ(r->time_start[0], 0.0);
  dftFrametimes(nullptr);
}

}  // namespace
