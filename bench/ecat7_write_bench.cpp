// SPDX-License-Identifier: LGPL-2.1-or-later
// Writing a 128 x 128 x 63 float volume as one ECAT 7 image matrix with ecat7WriteImageMatrix,
// against the fair floor of writing the same file bytes with one plain fwrite. Both create
// the file, write it and close it, so the ratio shows what the scale, the conversion to
// big-endian, the directory update and the header blocks cost on top of the bytes. Data type
// 6 stores 16-bit integers (scaled), data type 5 the floats as they are.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "libnukimgio/ecat7.h"
#include "libnukimgio/ecat7ml.h"
#include "libnukimgio/ecat7w.h"
#include "nuk/testutil.hpp"

namespace {

constexpr int kDim = 128;
constexpr int kPlanes = 63;
constexpr std::size_t kPixels = static_cast<std::size_t>(kDim) * kDim * kPlanes;

// Main header, first directory block, subheader, data blocks.
constexpr std::size_t fileBytes(std::size_t pixelBytes) {
  return (3 + (kPixels * pixelBytes + 511) / 512) * 512;
}

std::vector<float> volume() {
  std::vector<float> v(kPixels);
  std::uint32_t seed = 12345;
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(seed >> 8) / 16777216.0f * 5000.0f;
  }
  return v;
}

Ecat7Mainheader mainHeader() {
  Ecat7Mainheader h;
  std::memset(&h, 0, sizeof h);
  std::memcpy(h.magic_number, "MATRIX72v", 9);
  h.file_type = ECAT7_VOLUME16;
  h.num_planes = kPlanes;
  h.num_frames = 1;
  h.ecat_calibration_factor = 1.0f;
  return h;
}

void writeVolume(benchmark::State& state, short dataType) {
  const std::vector<float> data = volume();
  const Ecat7Mainheader mh = mainHeader();
  Ecat7Imageheader ih;
  std::memset(&ih, 0, sizeof ih);
  ih.data_type = dataType;
  ih.num_dimensions = 3;
  ih.x_dimension = ih.y_dimension = kDim;
  ih.z_dimension = kPlanes;
  nuk::test::TempPath path;
  for (auto _ : state) {
    std::remove(path.c_str());
    FILE* fp = ecat7Create(path.c_str(), &mh);
    if (fp == nullptr) {
      state.SkipWithError("cannot create the file");
      return;
    }
    if (ecat7WriteImageMatrix(fp, ecat7_mat_numcod(1, 1, 1, 0, 0), &ih, data.data()) != 0) {
      state.SkipWithError("write failed");
      std::fclose(fp);
      return;
    }
    std::fclose(fp);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * fileBytes(dataType == ECAT7_SUN_I2 ? 2 : 4)));
}

void BM_WriteImageMatrixSun16(benchmark::State& state) { writeVolume(state, ECAT7_SUN_I2); }
void BM_WriteImageMatrixFloat(benchmark::State& state) { writeVolume(state, ECAT7_IEEE_R4); }

// The fair floor: the same number of file bytes in one fwrite, then closed.
void plainFwrite(benchmark::State& state, std::size_t pixelBytes) {
  const std::vector<unsigned char> bytes(fileBytes(pixelBytes), 0x5A);
  nuk::test::TempPath path;
  for (auto _ : state) {
    std::remove(path.c_str());
    FILE* fp = std::fopen(path.c_str(), "wb+");
    const bool ok = fp != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    if (fp != nullptr) std::fclose(fp);
    if (!ok) {
      state.SkipWithError("plain write failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
void BM_PlainFwriteSun16(benchmark::State& state) { plainFwrite(state, 2); }
void BM_PlainFwriteFloat(benchmark::State& state) { plainFwrite(state, 4); }

}  // namespace

BENCHMARK(BM_PlainFwriteSun16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteImageMatrixSun16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFwriteFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteImageMatrixFloat)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
