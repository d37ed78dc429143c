// SPDX-License-Identifier: LGPL-2.1-or-later
// iftRead of a 1 MB key-value file against reading the same file into memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "libnukmisc/ift.h"
#include "libnukmisc/iftfile.h"
#include "nuk/testutil.hpp"

namespace {

// Compares two ways of taking in one generated key-value text: a single fread into a fresh buffer,
// and a parse by iftRead. Both benchmarks fetch the path before their timed loop, so the file is
// written once, on first use, and that cost stays out of the results.
const nuk::test::TempPath& iftFile() {
  static const nuk::test::TempPath path(".ift");
  static const bool written = [] {
    std::string text;
    for (int i = 0; text.size() < (1u << 20); ++i) {
      // For i = 20 this adds "# frame block 1", then "frame_20_start := 1200 'sec'".
      if (i % 20 == 0) text += "# frame block " + std::to_string(i / 20) + "\n";
      text += "frame_" + std::to_string(i) + "_start := " + std::to_string(i * 60) + " 'sec'\n";
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fwrite(text.data(), 1, text.size(), f);
    return std::fclose(f) == 0;
  }();
  if (!written) std::abort();
  return path;
}

void BM_ReadIntoMemory(benchmark::State& state) {
  const char* name = iftFile().c_str();
  for (auto _ : state) {
    std::FILE* f = std::fopen(name, "rb");
    // Twice the nominal size, because the text runs slightly past 1 MB and one fread must still
    // take it all.
    std::vector<char> buf(1u << 21);
    const std::size_t n = std::fread(buf.data(), 1, buf.size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(buf.data());
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_ReadIntoMemory);

void BM_IftRead(benchmark::State& state) {
  const char* name = iftFile().c_str();
  for (auto _ : state) {
    IFT ift;
    iftInit(&ift);
    if (iftRead(&ift, name, 0) != 0) state.SkipWithError("iftRead failed");
    benchmark::DoNotOptimize(ift.item);
    // Timed too, like the buffer's release in BM_ReadIntoMemory.
    iftEmpty(&ift);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_IftRead);

}  // namespace

BENCHMARK_MAIN();
