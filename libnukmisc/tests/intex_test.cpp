// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmisc/intex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Owns an IntList for a test and frees its array at the end.
struct List {
  // A count of 0 with a null array is the empty list. Calls under test start from this state, and
  // free() of the null pointer in the destructor does nothing.
  IntList l{0, nullptr};
  List() = default;
  // A copy would point to the same array and both destructors would free it, so a List can be
  // neither copied nor assigned.
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  ~List() { std::free(l.values); }
  [[nodiscard]] std::vector<int> values() const {
    return l.count > 0 ? std::vector<int>(l.values, l.values + l.count) : std::vector<int>{};
  }
};

// Expected values as inclusive runs, so that lists of 65536 values stay readable.
using Runs = std::vector<std::pair<int, int>>;
// Runs are appended as given, neither sorted nor merged. A table row must therefore list them
// ascending and without overlap: {{1, 3}, {7, 7}} gives 1, 2, 3, 7.
std::vector<int> expand(const Runs& runs) {
  std::vector<int> v;
  for (auto [lo, hi] : runs)
    for (int i = lo; i <= hi; ++i) v.push_back(i);
  return v;
}

// intExpand writes NULs into its text, so it gets a writable copy with its own terminator. A
// table's string literal must not be passed directly.
int expandText(const std::string& text, IntList& list) {
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  return intExpand(buf.data(), &list);
}

struct ExpandCase {
  const char* name;
  const char* text;
  int rc;
  Runs runs;
};

// Rows with rc 1 are those that give no value. Ranges stop once the list holds 65536 values: in
// limit_inside_range the first range gives 537 values, which leaves room for 64999 more, 0 to
// 64998, so 64999 is the one value missing. In limit_among_present_values three values are present
// and 65533 are added, which ends at 65534 and leaves out 65535.
const ExpandCase kExpand[] = {
    {"range_and_value", "1-3,7", 0, {{1, 3}, {7, 7}}},
    {"out_of_order", "7;3-1", 0, {{1, 3}, {7, 7}}},
    {"repeats", "5 5 5", 0, {{5, 5}}},
    {"leading_dash", "-3", 0, {{0, 3}}},
    {"dash_then_letters", "-x5", 0, {{0, 5}}},
    {"lone_dash", "- --x", 1, {}},
    {"open_end", "3-", 0, {{3, 65536}}},
    {"open_end_letters", "3-x", 0, {{3, 65536}}},
    {"full_stop_separates", "1.5", 0, {{1, 1}, {5, 5}}},
    {"second_dash_ignored", "1-2-3", 0, {{1, 2}}},
    {"letters_around", "x7y", 0, {{7, 7}}},
    {"all_separators", "1&2\t3\r\n4 ,; 5", 0, {{1, 5}}},
    {"separators_only", " ,;.&\t\n\r", 1, {}},
    {"letters_only", "abc", 1, {}},
    {"above_bound", "70000", 1, {}},
    {"bound", "65536", 0, {{65536, 65536}}},
    {"range_stops_at_count", "0-70000", 0, {{0, 65535}}},
    {"range_beyond_int", "0-4000000000", 0, {{0, 65535}}},
    {"range_wholly_above", "4000000000-5000000000", 1, {}},
    {"range_reversed_clipped", "4000000000-10", 0, {{10, 65536}}},
    {"long_digit_run", "99999999999999999999999999999999 12", 0, {{12, 12}}},
    {"word_edges", "63-64 127-129 0", 0, {{0, 0}, {63, 64}, {127, 129}}},
    // Single values are not held to the count limit of ranges.
    {"value_after_full_list", "0-65535 65536", 0, {{0, 65536}}},
    {"range_after_full_list", "0-65535 65536-65536", 0, {{0, 65535}}},
    // The limit falls inside the second range: its values are added in ascending order.
    {"limit_inside_range", "65000-65536 0-65536", 0, {{0, 64998}, {65000, 65536}}},
    {"present_values_not_counted", "10-20 0-65536", 0, {{0, 65535}}},
    {"limit_among_present_values", "65530 65532 65536 0-65536", 0, {{0, 65534}, {65536, 65536}}},
    {"high_byte_is_no_digit",
     "1\xb5-3 \xb9"
     "9",
     0,
     {{1, 1}, {9, 9}}},
};

// GoogleTest finds this by argument lookup and prints the case name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const ExpandCase& c, std::ostream* os) { *os << c.name; }

class Expand : public testing::TestWithParam<ExpandCase> {};

TEST_P(Expand, GivesSortedDistinctValues) {
  const ExpandCase& c = GetParam();
  List list;
  EXPECT_EQ(expandText(c.text, list.l), c.rc);
  EXPECT_EQ(list.values(), expand(c.runs));
  // The list began with a null array, so a call that finds no value must not leave an allocated
  // one behind.
  if (c.rc == 1) EXPECT_EQ(list.l.values, nullptr);
}

// Test names may hold letters, digits and underscores and must differ within the suite, which
// binds the name column of the table.
INSTANTIATE_TEST_SUITE_P(Intex, Expand, testing::ValuesIn(kExpand),
                         [](const auto& i) { return std::string(i.param.name); });

// Just the separator that ends a token is overwritten: the leading blank and the second comma
// survive, while the comma after 1 and the semicolon after 2 become NUL.
TEST(IntExpand, CutsTextAtTheSeparatorEndingEachToken) {
  List list;
  char text[] = " 1,,2;3";
  ASSERT_EQ(intExpand(text, &list.l), 0);
  // The literal is split before the 3 because "\03" would be read as a single octal escape.
  const char after[] =
      " 1\0,2\0"
      "3";
  // Compares all 8 bytes, as a string comparison would stop at the NUL behind the 1.
  EXPECT_EQ(std::memcmp(text, after, sizeof text), 0);
}

// Text of length zero returns 1 yet keeps the old values and the same array, whereas text without
// a number, such as "abc" in the next test, empties the list.
TEST(IntExpand, EmptyTextLeavesListAlone) {
  List list;
  ASSERT_EQ(expandText("4-5", list.l), 0);
  int* const before = list.l.values;
  char empty[] = "";
  EXPECT_EQ(intExpand(empty, &list.l), 1);
  EXPECT_EQ(list.l.values, before);
  EXPECT_EQ(list.values(), (std::vector<int>{4, 5}));
}

TEST(IntExpand, ReplacesPreviousValues) {
  List list;
  ASSERT_EQ(expandText("1-100", list.l), 0);
  EXPECT_EQ(expandText("7", list.l), 0);
  EXPECT_EQ(list.values(), std::vector<int>{7});
  EXPECT_EQ(expandText("abc", list.l), 1);
  EXPECT_EQ(list.l.count, 0);
}

TEST(IntExpand, NullArgumentsGiveOne) {
  List list;
  char text[] = "1";
  EXPECT_EQ(intExpand(nullptr, &list.l), 1);
  EXPECT_EQ(intExpand(text, nullptr), 1);
}

// Every value inserted in front of all others: an insertion that shifts the array for each
// value would take some 2e9 moves here.
TEST(IntExpand, DescendingValuesStayLinear) {
  std::string text;
  // Single values may exceed the count limit of ranges, so all 65537 are kept. The 200 ranges that
  // follow add nothing, but each one has to pass over values already present.
  for (int v = 65536; v >= 0; --v) text += std::to_string(v) + ",";
  for (int i = 0; i < 200; ++i) text += "0-65536 ";
  List list;
  ASSERT_EQ(expandText(text, list.l), 0);
  EXPECT_EQ(list.values(), expand({{0, 65536}}));
}

// The return value is 1 for an inserted value, 0 for one already there and -1 for a null list.
// Unlike the text form, a negative value such as -3 is accepted.
TEST(IntexAdd, KeepsOrderAndReportsPresence) {
  List list;
  struct Step {
    int value, rc;
  };
  const Step steps[] = {{5, 1}, {5, 0}, {9, 1}, {1, 1}, {7, 1}, {9, 0}, {-3, 1}};
  for (const Step& s : steps) EXPECT_EQ(_intexadd(&list.l, s.value), s.rc) << s.value;
  EXPECT_EQ(list.values(), (std::vector<int>{-3, 1, 5, 7, 9}));
  EXPECT_EQ(_intexadd(nullptr, 1), -1);
}

struct MergeCase {
  const char* name;
  std::vector<int> a, b, merged;
};

// The merge takes one value from each list in turn. A value of the first list is kept in all
// cases, one of the second is dropped if the result already holds it. For {2, 3} and {1, 2}: 2,
// then 1, then 3, and the last 2 is dropped. For {1, 2} and {2, 3} the second list's 2 comes
// before the first list's, so both stay.
const MergeCase kMerge[] = {
    {"interleaved", {1, 2}, {5, 6}, {1, 5, 2, 6}},
    {"later_duplicate_kept", {1, 2}, {2, 3}, {1, 2, 2, 3}},
    {"earlier_duplicate_dropped", {2, 3}, {1, 2}, {2, 1, 3}},
    {"repeats_of_first_stay", {4, 4}, {4}, {4, 4}},
    {"repeats_of_second_go", {}, {4, 4, 5}, {4, 5}},
    {"first_longer", {1, 2, 3}, {9}, {1, 9, 2, 3}},
    {"both_empty", {}, {}, {}},
    // Values spread wider than the lists take the other way of finding duplicates.
    {"sparse", {INT_MAX, 2, INT_MIN}, {INT_MIN, 3, 2}, {INT_MAX, INT_MIN, 2, 3, INT_MIN}},
    {"sparse_later_duplicate_kept",
     {1, 1000000000},
     {1000000000, 5},
     {1, 1000000000, 1000000000, 5}},
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class Merge : public testing::TestWithParam<MergeCase> {};

TEST_P(Merge, GivesNewArray) {
  std::vector<int> a = GetParam().a, b = GetParam().b;
  const IntList l1{static_cast<int>(a.size()), a.empty() ? nullptr : a.data()};
  const IntList l2{static_cast<int>(b.size()), b.empty() ? nullptr : b.data()};
  List out;
  // The result has an array of its own, which List frees; the inputs are compared with the
  // parameters below to show that they were not changed.
  out.l = intMerge(&l1, &l2);
  EXPECT_EQ(out.values(), GetParam().merged);
  if (GetParam().merged.empty()) EXPECT_EQ(out.l.values, nullptr);
  EXPECT_EQ(a, GetParam().a);
  EXPECT_EQ(b, GetParam().b);
}

INSTANTIATE_TEST_SUITE_P(Intex, Merge, testing::ValuesIn(kMerge),
                         [](const auto& i) { return std::string(i.param.name); });

// The merge as a plain scan of the result, against lists of narrow and of wide values.
TEST(IntMerge, AgreesWithScanOfResult) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    const int width = round % 2 ? 12 : 2000000000;
    std::uniform_int_distribution<int> value(-width, width), length(0, 30);
    std::vector<int> a(static_cast<std::size_t>(length(rng))),
        b(static_cast<std::size_t>(length(rng)));
    // In one round of three the remainder by 5 squeezes the values into -4 to 4, which forces
    // duplicates even where the width is 2000000000.
    for (int& v : a) v = value(rng) % (round % 3 ? width : 5);
    for (int& v : b) v = value(rng) % (round % 3 ? width : 5);
    std::vector<int> want;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
      if (i < a.size()) want.push_back(a[i]);
      if (i < b.size() && std::find(want.begin(), want.end(), b[i]) == want.end())
        want.push_back(b[i]);
    }
    const IntList l1{static_cast<int>(a.size()), a.data()};
    const IntList l2{static_cast<int>(b.size()), b.data()};
    List out;
    out.l = intMerge(&l1, &l2);
    ASSERT_EQ(out.values(), want) << "round " << round;
  }
}

TEST(IntMerge, LongListsAndNullInputs) {
  List full;
  // The range stops at 65535 and the single value adds 65536, so the list holds 65537 values.
  // Merged with itself, each value of the second list is already in the result and the list comes
  // out unchanged.
  ASSERT_EQ(expandText("0-65536 65536", full.l), 0);
  List merged;
  merged.l = intMerge(&full.l, &full.l);
  EXPECT_EQ(merged.values(), full.values());
  List alone;
  alone.l = intMerge(nullptr, &full.l);
  EXPECT_EQ(alone.values(), full.values());
  const IntList none = intMerge(nullptr, nullptr);
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(none.values, nullptr);
}

}  // namespace
