// SPDX-License-Identifier: LGPL-2.1-or-later
// The robust estimators' self-test with stand-in estimators, so that every check can be made
// to fail: the returned group number (or least_trimmed_square's code) and the messages.
#include "robusttest.hpp"

#include <gtest/gtest.h>
#include <libnukmodel/lms.h>
#include <libnukmodel/lts.h>
#include <libnukmodel/median.h>
#include <libnukmodel/mestim.h>

#include <string>
#include <vector>

#include "nuk/testutil.hpp"

namespace {

// The checks in the order the test makes them, with their messages and the group number.
struct Check {
  const char* success;
  const char* failure;
  // What the self-test returns when this check is the first to fail: 1 for one data point, 2 for
  // the uniform and 3 for the skewed distribution.
  int group;
};

// A row's index is also the number of the estimator call it belongs to, counted from 0, so rows
// must follow the order of the calls. Rows 3 and 9 are the two least_trimmed_square calls.
const Check kChecks[] = {
    {"\n    Test SUCCESFULL: dmedian() operation succeeded for one data point.",
     "\n    Test FAILED: dmedian() failed for one data point.", 1},
    {"\n    Test SUCCESFULL: mEstim() operation succeeded for one data point.",
     "\n    Test FAILED: mEstim() failed for one data point.", 1},
    {"\n    Test SUCCESFULL: least_median_of_squares() operation succeeded for one data point.",
     "\n    Test FAILED: least_median_of_squares() failed for one data point.", 1},
    {"\n    Test SUCCESFULL: least_trimmed_square() operation succeeded for one data point.",
     "\n    Test FAILED: least_trimmed_square() failed for one data point.", 1},
    {"\n    Test SUCCESFULL: dmedian() operation succeeded for uniform distribution.",
     "\n    Test FAILED: dmedian() failed for uniform distribution.", 2},
    {"\n    Test SUCCESFULL: mEstim() operation succeeded for uniform distribution.",
     "\n    Test FAILED: mEstim() failed for uniform distribution.", 2},
    {"\n    Test SUCCESFULL: dmedian() operation succeeded for skewed distribution.",
     "\n    Test FAILED: dmedian() failed for skewed distribution.", 3},
    {"\n    Test SUCCESFULL: least_median_of_squares() operation succeeded for skewed "
     "distribution.",
     "\n    Test FAILED: least_median_of_squares() failed for skewed distribution.", 3},
    {"\n    Test SUCCESFULL: mEstim() operation succeeded for skewed distribution.",
     "\n    Test FAILED: mEstim() failed for skewed distribution.", 3},
    {"\n    Test SUCCESFULL: least_trimmed_square() operation succeeded for skewed distribution.",
     "\n    Test FAILED: least_trimmed_square() failed for skewed distribution.", 3},
};

// Stand-ins that call the library and shift the result of one chosen call out of its bounds,
// or make least_trimmed_square return a chosen code with a chosen mean.
int callNr = 0;
// Call numbers start at 0, so -1 spoils none.
int spoilCall = -1;
int trimmedCode = 0;
double trimmedMean = 0.0;
// Call at which fakeLts returns trimmedCode and trimmedMean; both are ignored while this is -1.
int trimmedCodeCall = -1;

// Counts each call, spoiled or not. With spoilCall 2 the first two results pass unchanged and the
// third comes back 0.001 too large, which must be more than the check tolerates.
double spoil(double v) { return callNr++ == spoilCall ? v + 0.001 : v; }
double fakeMedian(double* d, int n) { return spoil(dmedian(d, n)); }
double fakeMEstim(double* d, int n, int it, double c) { return spoil(mEstim(d, n, it, c)); }
double fakeLms(double* d, int n) { return spoil(least_median_of_squares(d, n)); }
// The library runs first in either case, so the variance is always its own; only the mean and the
// code are replaced.
int fakeLts(double* d, int n, double* mean, double* variance) {
  const int rc = least_trimmed_square(d, n, mean, variance);
  if (callNr == trimmedCodeCall) {
    // The forced path skips spoil(), which does the counting otherwise, so the call is counted
    // here.
    ++callNr;
    *mean = trimmedMean;
    return trimmedCode;
  }
  *mean = spoil(*mean);
  return rc;
}

// Positional: fakeMedian and fakeLms have the same signature, and swapping them would compile but
// shift the checks.
const nuk::prog::RobustFunctions kFakes{fakeMedian, fakeMEstim, fakeLms, fakeLts};

struct Outcome {
  int rc;
  std::string out;
};

// Callers set the spoiling variables first; this starts the count at 0, runs the self-test with
// standard output captured and returns its code and text.
Outcome runTest(int beVerbose, const nuk::prog::RobustFunctions& f = kFakes) {
  callNr = 0;
  verbose = beVerbose;
  nuk::test::CaptureStdout capture;
  const int rc = nuk::prog::runRobustTest(f);
  // Ends the capture before the caller's expectations run, so that GoogleTest's own messages reach
  // the real output.
  Outcome r{rc, capture.finish()};
  verbose = 0;
  // A chosen fault lasts for one run only, so a later test starts with none.
  spoilCall = trimmedCodeCall = -1;
  return r;
}

// Text of a verbose run whose first n checks passed; empty for n = 0.
std::string successesBefore(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += kChecks[i].success;
  return s;
}

TEST(RobustSelfTest, LibraryPasses) {
  const Outcome quiet = runTest(0, nuk::prog::kRobustLibrary);
  EXPECT_EQ(quiet.rc, 0);
  EXPECT_EQ(quiet.out, "");
  const Outcome loud = runTest(1, nuk::prog::kRobustLibrary);
  EXPECT_EQ(loud.rc, 0);
  EXPECT_EQ(loud.out, successesBefore(std::size(kChecks)));
  // The public entry point, run with verbose back at 0.
  EXPECT_EQ(test_robust(), 0);
}

// For i = 4 the verbose run must print four success lines and the fifth row's failure, and return
// group 2.
TEST(RobustSelfTest, EachCheckFailsWithItsGroup) {
  for (std::size_t i = 0; i < std::size(kChecks); ++i) {
    SCOPED_TRACE(i);
    spoilCall = static_cast<int>(i);
    const Outcome r = runTest(1);
    EXPECT_EQ(r.rc, kChecks[i].group);
    EXPECT_EQ(r.out, successesBefore(i) + kChecks[i].failure);  // stops at the first failure
    // Set again because runTest() cleared it.
    spoilCall = static_cast<int>(i);
    const Outcome quiet = runTest(0);
    EXPECT_EQ(quiet.rc, kChecks[i].group);
    EXPECT_EQ(quiet.out, "");
  }
}

// A nonzero code ends the self-test at that call and is returned in place of the group number,
// even code 1 where the message reports success.
TEST(RobustSelfTest, TrimmedSquaresCodeIsReturned) {
  struct {
    int call;  // 3: the two zeros, 9: the sample with the outlier
    int code;
    double mean;
    const char* message;
  } const cases[] = {
      {3, 1, 0.0, "\n    Test SUCCESFULL: least_trimmed_square() succeeded with error code: 1\n"},
      {3, 7, 0.5, "\n    Test FAILED: least_trimmed_square() failed with error code: 7\n"},
      {9, 1, 1.0, "\n    Test SUCCESFULL: least_trimmed_square() succeeded with error code: 1\n"},
      {9, 2, 0.0, "\n    Test FAILED: least_trimmed_square() failed with error code: 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    trimmedCodeCall = c.call;
    trimmedCode = c.code;
    trimmedMean = c.mean;
    const Outcome r = runTest(1);
    EXPECT_EQ(r.rc, c.code);
    // Call 3 follows three passed checks and call 9 follows nine, so the call number is also the
    // count of success lines.
    EXPECT_EQ(r.out, successesBefore(static_cast<std::size_t>(c.call)) + c.message);
  }
}

}  // namespace
