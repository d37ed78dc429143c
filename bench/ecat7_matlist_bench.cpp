// SPDX-License-Identifier: LGPL-2.1-or-later
// The matrix list of ECAT 7 files that are nearly all chained directory blocks (256 KB to
// 4 MB, 15,000 to 250,000 entries): reading it, and sorting it by plane and by frame. Cost
// that follows n (read) or n log n (sort) shows as a rate of entries per second (counter
// "entries_per_s") that stays nearly level from one size to the next; a list that grows by
// a fixed step, or an n^2 sort, falls about fourfold per step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "ecat7_fixture.hpp"
#include "libnukimgio/ecat7ml.h"
#include "nuk/testutil.hpp"

namespace {

const nuk::test::TempPath& chainedFile(std::size_t bytes) {
  static std::map<std::size_t, std::unique_ptr<nuk::test::TempPath>> files;
  auto& path = files[bytes];
  if (!path) {
    path = std::make_unique<nuk::test::TempPath>(".v");
    const std::vector<std::uint8_t> content = ecat7fx::chainedDirectoryFile(bytes);
    std::FILE* f = std::fopen(path->c_str(), "wb");
    if (f == nullptr || std::fwrite(content.data(), 1, content.size(), f) != content.size())
      std::abort();
    std::fclose(f);
  }
  return *path;
}

void BM_Ecat7ReadMatlist(benchmark::State& state) {
  std::FILE* fp = std::fopen(chainedFile(static_cast<std::size_t>(state.range(0))).c_str(), "rb");
  Ecat7Matlist list;
  ecat7InitMatlist(&list);
  for (auto _ : state) {
    if (ecat7ReadMatlist(fp, &list) != 0) state.SkipWithError("cannot read the list");
  }
  state.counters["entries"] = list.matrix_nr;
  state.counters["entries_per_s"] = benchmark::Counter(
      static_cast<double>(list.matrix_nr), benchmark::Counter::kIsIterationInvariantRate);
  ecat7EmptyMatlist(&list);
  std::fclose(fp);
}

// Both sorts of a freshly read (unsorted) list; the read is not timed.
void BM_Ecat7SortMatlist(benchmark::State& state) {
  std::FILE* fp = std::fopen(chainedFile(static_cast<std::size_t>(state.range(0))).c_str(), "rb");
  Ecat7Matlist list;
  ecat7InitMatlist(&list);
  if (ecat7ReadMatlist(fp, &list) != 0) state.SkipWithError("cannot read the list");
  const std::vector<Ecat7Matentry> read(list.entries, list.entries + list.matrix_nr);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(read.begin(), read.end(), list.entries);
    state.ResumeTiming();
    ecat7SortMatlistByPlane(&list);
    ecat7SortMatlistByFrame(&list);
  }
  state.counters["entries"] = list.matrix_nr;
  state.counters["entries_per_s"] = benchmark::Counter(
      static_cast<double>(list.matrix_nr), benchmark::Counter::kIsIterationInvariantRate);
  ecat7EmptyMatlist(&list);
  std::fclose(fp);
}

BENCHMARK(BM_Ecat7ReadMatlist)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ecat7SortMatlist)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
