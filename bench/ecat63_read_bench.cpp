// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading a 128 x 128, 63-plane, 16-bit ECAT 6.3 image: every matrix through
// ecat63ReadImageMatrix, against the fair floor of the same work done plainly: the whole file
// read in one fread and every matrix converted to scaled floats in one pass. The ratio of the
// two is printed at the end of the run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_ratio.hpp"
#include "ecat63_fixture.hpp"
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
      if (ecat63ReadImageMatrix(fp, list.entries[i].startblk, list.entries[i].endblk, &h, &data) !=
          0)
        state.SkipWithError(ecat63errmsg);
      benchmark::DoNotOptimize(data);
      std::free(data);
    }
  }
  state.SetBytesProcessed(state.iterations() * kPlanes * (65 * 512));
  ecat63EmptyMatlist(&list);
  std::fclose(fp);
}

// The fair floor: the whole file read with one fread, and every matrix's pixels converted
// from their stored 16-bit little-endian form to scaled floats in one pass, as a reader with
// no directory, no subheaders and no checks would do it.
void BM_ReadAndConvertFloor(benchmark::State& state) {
  std::FILE* fp = std::fopen(imageFile().c_str(), "rb");
  if (fp == nullptr) {
    state.SkipWithError("cannot open the test file");
    return;
  }
  std::fseek(fp, 0, SEEK_END);
  const auto bytes = static_cast<std::size_t>(std::ftell(fp));
  std::vector<unsigned char> buf(bytes);
  constexpr std::size_t kPixels = static_cast<std::size_t>(kDim) * kDim;
  const float scale = 0.001f * 1.5f;
  for (auto _ : state) {
    std::fseek(fp, 0, SEEK_SET);
    if (std::fread(buf.data(), 1, bytes, fp) != bytes) state.SkipWithError("short read");
    for (int plane = 0; plane < kPlanes; ++plane) {
      // Matrix p (from 0) has its subheader at block 3 + 65p and its data from the next one,
      // which starts at byte (3 + 65p) * 512.
      const unsigned char* in = buf.data() + static_cast<std::size_t>(3 + 65 * plane) * 512;
      float* out = static_cast<float*>(std::malloc(kPixels * sizeof(float)));
      for (std::size_t i = 0; i < kPixels; ++i)
        out[i] =
            static_cast<float>(static_cast<std::int16_t>(in[2 * i] | (in[2 * i + 1] << 8))) * scale;
      benchmark::DoNotOptimize(out);
      std::free(out);
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(bytes));
  std::fclose(fp);
}

BENCHMARK(BM_Ecat63ReadImageMatrix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAndConvertFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  nuk::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  nuk::bench::ratio("ecat63ReadImageMatrix / read-and-convert floor", "BM_Ecat63ReadImageMatrix/",
                    "BM_ReadAndConvertFloor/");
  benchmark::Shutdown();
  return 0;
}
