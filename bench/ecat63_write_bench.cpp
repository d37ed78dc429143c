// SPDX-License-Identifier: LGPL-2.1-or-later
// Writing a 128 x 128, 63-plane float study with ecat63WriteImageMatrix, against the fair
// floor of writing the same bytes with plain fwrite, one call per matrix. Both create the file,
// write and close it, so the ratio shows what scaling, conversion, directory updates and header
// blocks cost on top of the bytes themselves. Writing the same study already as 16-bit integers
// with ecat63WriteImage makes the same stream calls as the matrix writer without its work on the
// floats: its ratio is what the file layout and the directory updates cost alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "libnukimgio/ecat63.h"
#include "libnukimgio/ecat63ml.h"
#include "libnukimgio/ecat63w.h"
#include "nuk/testutil.hpp"

namespace {

constexpr int kDim = 128;
constexpr int kPlanes = 63;
constexpr std::size_t kPixels = static_cast<std::size_t>(kDim) * kDim;
// Main header, first directory block, and per plane a subheader and 64 data blocks.
constexpr std::size_t kFileBytes = (2 + kPlanes * (1 + kPixels * 2 / 512)) * 512;

std::vector<float> study(bool whole) {
  std::vector<float> v(kPixels * kPlanes);
  std::uint32_t seed = 12345;
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    const float r = static_cast<float>(seed >> 8) / 16777216.0f;
    x = whole ? static_cast<float>(static_cast<int>(r * 30000.0f)) : r * 5000.0f;
  }
  return v;
}

Ecat63Mainheader mainHeader() {
  Ecat63Mainheader h;
  std::memset(&h, 0, sizeof h);
  h.data_type = ECAT63_VAX_I2;
  h.file_type = ECAT63_IMAGE_DATA;
  h.num_planes = kPlanes;
  h.num_frames = 1;
  h.calibration_factor = 1.0f;
  return h;
}

Ecat63Imageheader imageHeader() {
  Ecat63Imageheader ih;
  std::memset(&ih, 0, sizeof ih);
  ih.data_type = ECAT63_VAX_I2;
  ih.num_dimensions = 2;
  ih.dimension_1 = ih.dimension_2 = kDim;
  return ih;
}

// Creates the file and writes every plane with writePlane(fp, matnum, plane index from 0),
// which returns the writer's status.
template <class WritePlane>
void writeFile(benchmark::State& state, WritePlane&& writePlane) {
  const Ecat63Mainheader mh = mainHeader();
  nuk::test::TempPath path;
  for (auto _ : state) {
    std::remove(path.c_str());
    FILE* fp = ecat63Create(path.c_str(), &mh);
    if (fp == nullptr) {
      state.SkipWithError("cannot create the file");
      return;
    }
    for (int plane = 1; plane <= kPlanes; ++plane) {
      if (writePlane(fp, mat_numcod(1, plane, 1, 0, 0), static_cast<std::size_t>(plane - 1)) != 0) {
        state.SkipWithError("write failed");
        std::fclose(fp);
        return;
      }
    }
    std::fclose(fp);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

void writeStudy(benchmark::State& state, bool whole) {
  const std::vector<float> data = study(whole);
  Ecat63Imageheader ih = imageHeader();
  writeFile(state, [&](FILE* fp, int matnum, std::size_t plane) {
    return ecat63WriteImageMatrix(fp, matnum, &ih, data.data() + plane * kPixels);
  });
}

// The same file from 16-bit integers through the raw writer.
void BM_WriteImageRaw(benchmark::State& state) {
  const std::vector<float> data = study(false);
  std::vector<std::int16_t> pixels(data.size());
  for (std::size_t i = 0; i < data.size(); ++i)
    pixels[i] = static_cast<std::int16_t>(data[i] * 6.0f);
  const Ecat63Imageheader ih = imageHeader();
  writeFile(state, [&](FILE* fp, int matnum, std::size_t plane) {
    return ecat63WriteImage(fp, matnum, &ih, pixels.data() + plane * kPixels);
  });
}

void BM_WriteImageMatrix(benchmark::State& state) { writeStudy(state, false); }
void BM_WriteImageMatrixWholeValues(benchmark::State& state) { writeStudy(state, true); }

// The fair floor: the same file bytes written plainly, the two leading blocks in one fwrite
// and each matrix (subheader and data blocks) in one fwrite, then closed.
void BM_PlainFwrite(benchmark::State& state) {
  constexpr std::size_t kMatrixBytes = (1 + kPixels * 2 / 512) * 512;
  const std::vector<unsigned char> bytes(kFileBytes, 0x5A);
  nuk::test::TempPath path;
  for (auto _ : state) {
    std::remove(path.c_str());
    FILE* fp = std::fopen(path.c_str(), "wb+");
    bool ok = fp != nullptr && std::fwrite(bytes.data(), 1, 1024, fp) == 1024;
    for (int plane = 0; ok && plane < kPlanes; ++plane)
      ok = std::fwrite(bytes.data() + 1024 + static_cast<std::size_t>(plane) * kMatrixBytes, 1,
                       kMatrixBytes, fp) == kMatrixBytes;
    if (!ok) {
      state.SkipWithError("plain write failed");
      if (fp) std::fclose(fp);
      return;
    }
    std::fclose(fp);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

BENCHMARK(BM_PlainFwrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteImageMatrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteImageMatrixWholeValues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteImageRaw)->Unit(benchmark::kMillisecond);

// Prints the usual table, then each writer's time over the plain fwrite of the same run
// (the medians when the run has repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const std::string name = r.run_name.function_name;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        median_[name] = r.GetAdjustedRealTime();
      else if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        last_[name] = r.GetAdjustedRealTime();  // the same unit for all
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto& times = median_.empty() ? last_ : median_;
    const auto base = times.find("BM_PlainFwrite");
    if (base == times.end() || base->second <= 0) return;
    for (const auto& [name, t] : times)
      if (name != base->first)
        std::printf("ratio %s / BM_PlainFwrite = %.2f\n", name.c_str(), t / base->second);
  }

 private:
  std::map<std::string, double> median_, last_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
