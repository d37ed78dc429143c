// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading a 128 x 128, 63-plane, 16-bit ECAT 6.3 image: every matrix through
// ecat63ReadImageMatrix, against the same bytes read with one plain fread into one buffer.
// The ratio of the two is printed at the end of the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../libnukimgio/tests/ecat63_fixture.hpp"
#include "libnukimgio/ecat63ml.h"
#include "libnukimgio/ecat63r.h"
#include "nuk/testutil.hpp"

namespace {

constexpr int kPlanes = 63, kDim = 128;

const nuk::test::TempPath& imageFile() {
  static nuk::test::TempPath path(".img");
  static const bool written = [] {
    ecat63fx::File file(ecat63fx::mainHeader(2, 2));
    std::vector<ecat63fx::Mat> mats;
    std::vector<double> values(kDim * kDim);
    for (int plane = 1; plane <= kPlanes; ++plane) {
      for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<double>((i * 7 + static_cast<std::size_t>(plane)) % 30000);
      ecat63fx::ImageSub s;
      s.dim1 = s.dim2 = kDim;
      s.quantScale = 0.001f;
      s.calibration = 1.5f;
      mats.push_back({ecat63fx::matnum(1, plane), ecat63fx::imageSubheader(s),
                      ecat63fx::pixelBlocks(2, values)});
    }
    file.layout(mats);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fwrite(file.bytes.data(), 1, file.bytes.size(), f);
    return std::fclose(f) == 0;
  }();
  if (!written) std::abort();
  return path;
}

double g_library = 0, g_plain = 0;

void BM_Ecat63ReadImageMatrix(benchmark::State& state) {
  std::FILE* fp = std::fopen(imageFile().c_str(), "rb");
  Ecat63Matlist list;
  ecat63InitMatlist(&list);
  if (fp == nullptr || ecat63ReadMatlist(fp, &list) != 0 || list.matrix_nr != kPlanes) {
    state.SkipWithError("cannot read the test file");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < list.matrix_nr; ++i) {
      Ecat63Imageheader h;
      float* data = nullptr;
      if (ecat63ReadImageMatrix(fp, list.entries[i].startblk, list.entries[i].endblk, &h, &data) != 0)
        state.SkipWithError(ecat63errmsg);
      benchmark::DoNotOptimize(data);
      std::free(data);
    }
  }
  state.SetBytesProcessed(state.iterations() * kPlanes * (65 * 512));
  ecat63EmptyMatlist(&list);
  std::fclose(fp);
}

void BM_PlainFread(benchmark::State& state) {
  std::FILE* fp = std::fopen(imageFile().c_str(), "rb");
  if (fp == nullptr) {
    state.SkipWithError("cannot open the test file");
    return;
  }
  const std::size_t bytes = static_cast<std::size_t>(kPlanes) * 65 * 512;
  std::vector<char> buf(bytes);
  for (auto _ : state) {
    // The matrices only, as the reader reads them: from block 4 to the end, directory
    // blocks left out is not worth the arithmetic at this size (one extra block).
    std::fseek(fp, 3 * 512, SEEK_SET);
    if (std::fread(buf.data(), 1, bytes, fp) != bytes) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(bytes));
  std::fclose(fp);
}

BENCHMARK(BM_Ecat63ReadImageMatrix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFread)->Unit(benchmark::kMicrosecond);

// With --benchmark_repetitions the ratio is that of the medians, which a shared machine
// disturbs less than the last repetition alone.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
      if (!(median || single) || r.iterations == 0) continue;
      const std::string name = r.run_name.function_name;
      const double perIteration = r.GetAdjustedRealTime();
      if (name == "BM_Ecat63ReadImageMatrix") g_library = perIteration;
      if (name == "BM_PlainFread") g_plain = perIteration;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_library > 0 && g_plain > 0)
    std::printf("ratio ecat63ReadImageMatrix / fread: %.2f\n", g_library / g_plain);
  benchmark::Shutdown();
  return 0;
}
