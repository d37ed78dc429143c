// SPDX-License-Identifier: LGPL-2.1-or-later
// The matrix list of ECAT 6.3 and ECAT 7 files that are nearly all chained directory blocks
// (256 KB to 4 MB, 15,000 to 250,000 entries): reading it, and sorting it by plane and by
// frame, one benchmark per format through a traits struct. Cost that follows n (read) or
// n log n (sort) shows as a rate of entries per second (counter "entries_per_s") that stays
// nearly level from one size to the next; a list that grows by a fixed step, or an n^2 sort,
// falls about fourfold per step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "ecat63_fixture.hpp"
#include "ecat7_fixture.hpp"
#include "libnukimgio/ecat63ml.h"
#include "libnukimgio/ecat7ml.h"
#include "nuk/testutil.hpp"

namespace {

struct Ecat63 {
  using List = Ecat63Matlist;
  using Entry = Ecat63Matentry;
  static constexpr const char* kExt = ".img";
  static std::vector<std::uint8_t> file(std::size_t bytes) {
    return ecat63fx::chainedDirectoryFile(bytes);
  }
  static void init(List* l) { ecat63InitMatlist(l); }
  static int read(std::FILE* fp, List* l) { return ecat63ReadMatlist(fp, l); }
  static void sort(List* l) {
    ecat63SortMatlistByPlane(l);
    ecat63SortMatlistByFrame(l);
  }
  static void empty(List* l) { ecat63EmptyMatlist(l); }
};

struct Ecat7 {
  using List = Ecat7Matlist;
  using Entry = Ecat7Matentry;
  static constexpr const char* kExt = ".v";
  static std::vector<std::uint8_t> file(std::size_t bytes) {
    return ecat7fx::chainedDirectoryFile(bytes);
  }
  static void init(List* l) { ecat7InitMatlist(l); }
  static int read(std::FILE* fp, List* l) { return ecat7ReadMatlist(fp, l); }
  static void sort(List* l) {
    ecat7SortMatlistByPlane(l);
    ecat7SortMatlistByFrame(l);
  }
  static void empty(List* l) { ecat7EmptyMatlist(l); }
};

template <class F>
const nuk::test::TempPath& chainedFile(std::size_t bytes) {
  static std::map<std::size_t, std::unique_ptr<nuk::test::TempPath>> files;
  auto& path = files[bytes];
  if (!path) {
    path = std::make_unique<nuk::test::TempPath>(F::kExt);
    const std::vector<std::uint8_t> content = F::file(bytes);
    std::FILE* f = std::fopen(path->c_str(), "wb");
    if (f == nullptr || std::fwrite(content.data(), 1, content.size(), f) != content.size())
      std::abort();
    std::fclose(f);
  }
  return *path;
}

template <class F>
void rate(benchmark::State& state, const typename F::List& list) {
  state.counters["entries"] = list.matrix_nr;
  state.counters["entries_per_s"] = benchmark::Counter(
      static_cast<double>(list.matrix_nr), benchmark::Counter::kIsIterationInvariantRate);
}

template <class F>
void BM_ReadMatlist(benchmark::State& state) {
  std::FILE* fp =
      std::fopen(chainedFile<F>(static_cast<std::size_t>(state.range(0))).c_str(), "rb");
  typename F::List list;
  F::init(&list);
  for (auto _ : state) {
    if (F::read(fp, &list) != 0) state.SkipWithError("cannot read the list");
  }
  rate<F>(state, list);
  F::empty(&list);
  std::fclose(fp);
}

// Both sorts of a freshly read (unsorted) list; the read is not timed.
template <class F>
void BM_SortMatlist(benchmark::State& state) {
  std::FILE* fp =
      std::fopen(chainedFile<F>(static_cast<std::size_t>(state.range(0))).c_str(), "rb");
  typename F::List list;
  F::init(&list);
  if (F::read(fp, &list) != 0) state.SkipWithError("cannot read the list");
  const std::vector<typename F::Entry> read(list.entries, list.entries + list.matrix_nr);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(read.begin(), read.end(), list.entries);
    state.ResumeTiming();
    F::sort(&list);
  }
  rate<F>(state, list);
  F::empty(&list);
  std::fclose(fp);
}

#define NUK_MATLIST_BENCH(fn, F)                                               \
  BENCHMARK_TEMPLATE(fn, F)->Arg(256 << 10)->Arg(1 << 20)->Arg(4 << 20)->Unit( \
      benchmark::kMillisecond)
NUK_MATLIST_BENCH(BM_ReadMatlist, Ecat63);
NUK_MATLIST_BENCH(BM_SortMatlist, Ecat63);
NUK_MATLIST_BENCH(BM_ReadMatlist, Ecat7);
NUK_MATLIST_BENCH(BM_SortMatlist, Ecat7);

}  // namespace

BENCHMARK_MAIN();
