// SPDX-License-Identifier: LGPL-2.1-or-later
// intExpand of "0-65536" (the 65536 values 0 to 65535) against filling a std::vector with the
// same values, in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "libnukmisc/intex.h"

namespace {

void IntExpandFullRange(benchmark::State& state) {
  for (auto _ : state) {
    char text[] = "0-65536";
    IntList list{0, nullptr};
    if (intExpand(text, &list) != 0 || list.count != 65536) state.SkipWithError("wrong list");
    benchmark::DoNotOptimize(list.values);
    std::free(list.values);
  }
  state.SetItemsProcessed(state.iterations() * 65536);
}
BENCHMARK(IntExpandFullRange);

void VectorBaseline(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int> v;
    for (int i = 0; i < 65536; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 65536);
}
BENCHMARK(VectorBaseline);

// The tightest plain form: room reserved once, then the values written.
void VectorReservedBaseline(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int> v;
    v.reserve(65536);
    for (int i = 0; i < 65536; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 65536);
}
BENCHMARK(VectorReservedBaseline);

}  // namespace

BENCHMARK_MAIN();
