// SPDX-License-Identifier: LGPL-2.1-or-later
// Ratios of benchmark times within one run: a console reporter that keeps each benchmark's
// time (the median with --benchmark_repetitions), and ratio() to print one against another.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace nuk::bench {

inline std::map<std::string, double>& times() {
  static std::map<std::string, double> t;
  return t;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
      if (!(median || single) || r.iterations == 0 || r.error_occurred) continue;
      times()[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

inline void ratio(const char* what, const std::string& a, const std::string& b) {
  auto& t = times();
  if (t.count(a) != 0 && t.count(b) != 0 && t[b] > 0)
    std::printf("ratio %s: %.2f\n", what, t[a] / t[b]);
}

}  // namespace nuk::bench
