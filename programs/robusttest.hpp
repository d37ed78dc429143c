// SPDX-License-Identifier: LGPL-2.1-or-later
// The self-test of the robust estimators run by the libnukmodel program (-f 1): fixed samples,
// each result accepted strictly inside fixed bounds, a message per check in verbose mode, and
// the number of the failing group (or the nonzero code of least_trimmed_square) returned.
#pragma once

#include <libnukmodel/lms.h>
#include <libnukmodel/lts.h>
#include <libnukmodel/median.h>
#include <libnukmodel/mestim.h>

#include <cstdio>

#include "infoprog.hpp"

namespace nuk::prog {

// The estimators the test calls; a test of the test passes others to reach its failure paths.
struct RobustFunctions {
  double (*median)(double*, int);
  double (*mEstimate)(double*, int, int, double);
  double (*leastMedian)(double*, int);
  int (*leastTrimmed)(double*, int, double*, double*);
};

inline constexpr RobustFunctions kRobustLibrary{dmedian, mEstim, least_median_of_squares,
                                                least_trimmed_square};

namespace robust_detail {

inline void say(const char* text) {
  if (verbose) std::printf("%s", text);
}

// One check: the value strictly inside lo .. hi, with the message for the outcome.
inline bool check(double value, double lo, double hi, const char* success, const char* failure) {
  const bool ok = value > lo && value < hi;
  say(ok ? success : failure);
  return ok;
}

// A least_trimmed_square call that returned a nonzero code: the mean is still judged, the
// code is what the test returns.
inline int reportTrimmedCode(int rc, double mean, double lo, double hi) {
  if (verbose) {
    if (mean > lo && mean < hi) {
      std::printf("\n    Test SUCCESFULL: least_trimmed_square() succeeded with error code: %i\n",
                  rc);
    } else {
      std::printf("\n    Test FAILED: least_trimmed_square() failed with error code: %i\n", rc);
    }
  }
  return rc;
}

}  // namespace robust_detail

inline int runRobustTest(const RobustFunctions& f) {
  using robust_detail::check;
  double data[10] = {};
  double mean = 0.0;
  double variance = 0.0;

  // Group 1: two zeros.
  data[0] = 0.0;
  data[1] = 0.0;
  if (!check(f.median(data, 2), -0.0001, 0.0001,
             "\n    Test SUCCESFULL: dmedian() operation succeeded for one data point.",
             "\n    Test FAILED: dmedian() failed for one data point.")) {
    return 1;
  }
  if (!check(f.mEstimate(data, 2, 10, 0.5), -0.0001, 0.0001,
             "\n    Test SUCCESFULL: mEstim() operation succeeded for one data point.",
             "\n    Test FAILED: mEstim() failed for one data point.")) {
    return 1;
  }
  if (!check(f.leastMedian(data, 2), -0.0001, 0.0001,
             "\n    Test SUCCESFULL: least_median_of_squares() operation succeeded for one data "
             "point.",
             "\n    Test FAILED: least_median_of_squares() failed for one data point.")) {
    return 1;
  }
  if (const int rc = f.leastTrimmed(data, 2, &mean, &variance); rc != 0) {
    return robust_detail::reportTrimmedCode(rc, mean, -0.0001, 0.0001);
  }
  if (!check(mean, -0.0001, 0.0001,
             "\n    Test SUCCESFULL: least_trimmed_square() operation succeeded for one data "
             "point.",
             "\n    Test FAILED: least_trimmed_square() failed for one data point.")) {
    return 1;
  }

  // Group 2: 1, 2, ..., 10.
  for (int i = 0; i < 10; ++i) data[i] = i + 1;
  if (!check(f.median(data, 10), 5.49999, 5.50001,
             "\n    Test SUCCESFULL: dmedian() operation succeeded for uniform distribution.",
             "\n    Test FAILED: dmedian() failed for uniform distribution.")) {
    return 2;
  }
  if (!check(f.mEstimate(data, 10, 10, 0.5), 5.49999, 5.50001,
             "\n    Test SUCCESFULL: mEstim() operation succeeded for uniform distribution.",
             "\n    Test FAILED: mEstim() failed for uniform distribution.")) {
    return 2;
  }

  // Group 3: a skewed sample, then one with an outlier.
  const double skewed[10] = {2.1, 3.1, 3.3, 3.5, 3.6, 3.7, 4.5, 5.2, 6.0, 7.4};
  for (int i = 0; i < 10; ++i) data[i] = skewed[i];
  if (!check(f.median(data, 10), 3.6499, 3.6501,
             "\n    Test SUCCESFULL: dmedian() operation succeeded for skewed distribution.",
             "\n    Test FAILED: dmedian() failed for skewed distribution.")) {
    return 3;
  }
  if (!check(f.leastMedian(data, 10), 3.7999, 3.8001,
             "\n    Test SUCCESFULL: least_median_of_squares() operation succeeded for skewed "
             "distribution.",
             "\n    Test FAILED: least_median_of_squares() failed for skewed distribution.")) {
    return 3;
  }
  data[0] = 1.0;
  data[1] = 1.0;
  data[2] = 1.0;
  data[3] = 1.0;
  data[4] = 10.0;
  if (!check(f.mEstimate(data, 5, 1, 0.5), 1.242, 1.244,
             "\n    Test SUCCESFULL: mEstim() operation succeeded for skewed distribution.",
             "\n    Test FAILED: mEstim() failed for skewed distribution.")) {
    return 3;
  }
  if (const int rc = f.leastTrimmed(data, 5, &mean, &variance); rc != 0) {
    return robust_detail::reportTrimmedCode(rc, mean, 0.9999, 1.0001);
  }
  if (!check(mean, 0.9999, 1.0001,
             "\n    Test SUCCESFULL: least_trimmed_square() operation succeeded for skewed "
             "distribution.",
             "\n    Test FAILED: least_trimmed_square() failed for skewed distribution.")) {
    return 3;
  }
  return 0;
}

}  // namespace nuk::prog

// The robust estimators' self-test with the library's functions.
inline int test_robust() { return nuk::prog::runRobustTest(nuk::prog::kRobustLibrary); }
