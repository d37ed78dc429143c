// SPDX-License-Identifier: LGPL-2.1-or-later
// The robust estimators on 10^6 doubles against the standard library doing the core of their
// work on the same data, in the same run: dmedian against std::nth_element, and
// least_trimmed_square and least_median_of_squares against std::sort. Every iteration starts
// from the same unsorted copy (restored outside the timing).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "libnukmodel/lms.h"
#include "libnukmodel/lts.h"
#include "libnukmodel/median.h"

namespace {

constexpr std::size_t kCount = 1000000;

// Normal values with a few far outliers, as a robust estimator would meet them.
const std::vector<double>& sample() {
  static const std::vector<double> values = [] {
    std::mt19937_64 rng(42);
    std::normal_distribution<double> normal(100.0, 15.0);
    std::uniform_int_distribution<int> rare(0, 99);
    std::vector<double> v(kCount);
    for (auto& x : v) x = normal(rng) + (rare(rng) == 0 ? 1e4 : 0.0);
    return v;
  }();
  return values;
}

template <class F>
void runOnCopy(benchmark::State& state, F&& work) {
  const auto& src = sample();
  std::vector<double> v(src.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(src.begin(), src.end(), v.begin());
    state.ResumeTiming();
    work(v);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(src.size()));
}

void Dmedian(benchmark::State& state) {
  runOnCopy(state, [](std::vector<double>& v) {
    benchmark::DoNotOptimize(dmedian(v.data(), static_cast<int>(v.size())));
  });
}
BENCHMARK(Dmedian)->Unit(benchmark::kMillisecond);

void NthElementBaseline(benchmark::State& state) {
  runOnCopy(state, [](std::vector<double>& v) {
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    benchmark::DoNotOptimize(*mid);
  });
}
BENCHMARK(NthElementBaseline)->Unit(benchmark::kMillisecond);

void LeastTrimmedSquare(benchmark::State& state) {
  runOnCopy(state, [](std::vector<double>& v) {
    double mean = 0, variance = 0;
    benchmark::DoNotOptimize(
        least_trimmed_square(v.data(), static_cast<int>(v.size()), &mean, &variance));
    benchmark::DoNotOptimize(mean);
    benchmark::DoNotOptimize(variance);
  });
}
BENCHMARK(LeastTrimmedSquare)->Unit(benchmark::kMillisecond);

void LeastMedianOfSquares(benchmark::State& state) {
  runOnCopy(state, [](std::vector<double>& v) {
    benchmark::DoNotOptimize(least_median_of_squares(v.data(), static_cast<int>(v.size())));
  });
}
BENCHMARK(LeastMedianOfSquares)->Unit(benchmark::kMillisecond);

void SortBaseline(benchmark::State& state) {
  runOnCopy(state, [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  });
}
BENCHMARK(SortBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
