// SPDX-License-Identifier: LGPL-2.1-or-later
// The matrix list of files that are mostly chained directory blocks (256 KB to 4 MB, 15,000 to
// 250,000 entries): reading it, and sorting it by plane and by frame. Cost that follows
// n log n shows as a rate of entries per second (counter "entries_per_s") that falls only
// slowly from one size to the next, where an n^2 sort would fall fourfold per step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ecat63_fixture.hpp"
#include "libnukimgio/ecat63ml.h"
#include "nuk/testutil.hpp"

namespace {

const nuk::test::TempPath& chainedFile(std::size_t bytes) {
  static std::map<std::size_t, std::unique_ptr<nuk::test::TempPath>> files;
  auto& path = files[bytes];
  if (!path) {
    path = std::make_unique<nuk::test::TempPath>(".img");
    const std::vector<std::uint8_t> content = ecat63fx::chainedDirectoryFile(bytes);
    std::FILE* f = std::fopen(path->c_str(), "wb");
    if (f == nullptr || std::fwrite(content.data(), 1, content.size(), f) != content.size())
      std::abort();
    std::fclose(f);
  }
  return *path;
}

void BM_ReadMatlist(benchmark::State& state) {
  std::FILE* fp = std::fopen(chainedFile(static_cast<std::size_t>(state.range(0))).c_str(), "rb");
  Ecat63Matlist list;
  ecat63InitMatlist(&list);
  for (auto _ : state) {
    if (ecat63ReadMatlist(fp, &list) != 0) state.SkipWithError("cannot read the list");
  }
  state.counters["entries"] = list.matrix_nr;
  state.counters["entries_per_s"] = benchmark::Counter(
      static_cast<double>(list.matrix_nr), benchmark::Counter::kIsIterationInvariantRate);
  ecat63EmptyMatlist(&list);
  std::fclose(fp);
}

// Both sorts of a freshly read (unsorted) list; the read is not timed.
void BM_SortMatlist(benchmark::State& state) {
  std::FILE* fp = std::fopen(chainedFile(static_cast<std::size_t>(state.range(0))).c_str(), "rb");
  Ecat63Matlist list;
  ecat63InitMatlist(&list);
  if (ecat63ReadMatlist(fp, &list) != 0) state.SkipWithError("cannot read the list");
  const std::vector<Ecat63Matentry> read(list.entries, list.entries + list.matrix_nr);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(read.begin(), read.end(), list.entries);
    state.ResumeTiming();
    ecat63SortMatlistByPlane(&list);
    ecat63SortMatlistByFrame(&list);
  }
  state.counters["entries"] = list.matrix_nr;
  state.counters["entries_per_s"] = benchmark::Counter(
      static_cast<double>(list.matrix_nr), benchmark::Counter::kIsIterationInvariantRate);
  ecat63EmptyMatlist(&list);
  std::fclose(fp);
}

BENCHMARK(BM_ReadMatlist)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortMatlist)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
