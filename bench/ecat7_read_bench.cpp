// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading a 128 x 128 x 63-plane, 20-frame, 16-bit (SUN, big-endian) ECAT 7 study: the
// directory, then every frame through ecat7ReadImageMatrix, against the fair floor: the same
// pixel bytes read with one fread per frame and converted to scaled floats in one pass into
// a new array, as the reader hands one out. The ratio of the two is printed at the end.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_ratio.hpp"
#include "ecat7_fixture.hpp"
#include "libnukimgio/ecat7ml.h"
#include "libnukimgio/ecat7r.h"
#include "nuk/testutil.hpp"

namespace {

constexpr int kDim = 128, kPlanes = 63, kFrames = 20;
constexpr std::size_t kPixels = static_cast<std::size_t>(kDim) * kDim * kPlanes;
constexpr float kScale = 0.001f;

const nuk::test::TempPath& studyFile() {
  static nuk::test::TempPath path(".v");
  static const bool written = [] {
    ecat7fx::File file(ecat7fx::mainHeader(ECAT7_VOLUME16));
    std::vector<ecat7fx::Mat> mats;
    std::vector<double> values(kPixels);
    for (int frame = 1; frame <= kFrames; ++frame) {
      for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<double>((i * 7 + static_cast<std::size_t>(frame)) % 30000);
      mats.push_back({ecat7fx::matnum(frame, 1),
                      ecat7fx::imageSub(ECAT7_SUN_I2, kDim, kDim, kPlanes, kScale),
                      ecat7fx::padded(ecat7fx::pixelBytes(ECAT7_SUN_I2, values))});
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

// The floor's conversion, built as well as the library's own: a plain loop that the compiler
// vectorises, with an AVX2 build where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void bigEndian16ToFloat(const std::uint8_t* __restrict in, float* __restrict out, std::size_t n,
                        float scale) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint16_t u;
    std::memcpy(&u, in + 2 * i, 2);
    if constexpr (std::endian::native == std::endian::little)
      u = static_cast<std::uint16_t>((u >> 8) | (u << 8));
    out[i] = static_cast<float>(static_cast<std::int16_t>(u)) * scale;
  }
}

void BM_Ecat7ReadImageMatrix(benchmark::State& state) {
  std::FILE* fp = std::fopen(studyFile().c_str(), "rb");
  if (fp == nullptr) {
    state.SkipWithError("cannot open the test file");
    return;
  }
  for (auto _ : state) {
    Ecat7Matlist list;
    ecat7InitMatlist(&list);
    if (ecat7ReadMatlist(fp, &list) != 0 || list.matrix_nr != kFrames) {
      state.SkipWithError("cannot read the directory");
      break;
    }
    for (int i = 0; i < list.matrix_nr; ++i) {
      Ecat7Imageheader h;
      float* data = nullptr;
      if (ecat7ReadImageMatrix(fp, list.entries[i].startblk, list.entries[i].endblk, &h, &data) !=
          0)
        state.SkipWithError(ecat7errmsg);
      benchmark::DoNotOptimize(data);
      std::free(data);
    }
    ecat7EmptyMatlist(&list);
  }
  state.SetBytesProcessed(state.iterations() * kFrames * static_cast<long long>(kPixels * 2));
  std::fclose(fp);
}

void BM_FairFloor(benchmark::State& state) {
  std::FILE* fp = std::fopen(studyFile().c_str(), "rb");
  if (fp == nullptr) {
    state.SkipWithError("cannot open the test file");
    return;
  }
  // Frame k's subheader is block 3 + k * (1 + data blocks), as laid out.
  const long dataBlocks = static_cast<long>((kPixels * 2 + 511) / 512);
  std::vector<std::uint8_t> bytes(kPixels * 2);
  for (auto _ : state) {
    for (int k = 0; k < kFrames; ++k) {
      std::fseek(fp, (3 + k * (1 + dataBlocks)) * 512, SEEK_SET);
      if (std::fread(bytes.data(), 1, bytes.size(), fp) != bytes.size())
        state.SkipWithError("short read");
      auto* out = static_cast<float*>(std::malloc(kPixels * sizeof(float)));
      bigEndian16ToFloat(bytes.data(), out, kPixels, kScale);
      benchmark::DoNotOptimize(out);
      std::free(out);
    }
  }
  state.SetBytesProcessed(state.iterations() * kFrames * static_cast<long long>(kPixels * 2));
  std::fclose(fp);
}

BENCHMARK(BM_Ecat7ReadImageMatrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FairFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  nuk::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  nuk::bench::ratio("ecat7ReadImageMatrix / fair floor", "BM_Ecat7ReadImageMatrix/",
                    "BM_FairFloor/");
  benchmark::Shutdown();
  return 0;
}
