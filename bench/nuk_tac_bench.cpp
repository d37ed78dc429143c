// SPDX-License-Identifier: LGPL-2.1-or-later
// nuk tac of a 128 x 128, 63-plane, 20-frame 16-bit ECAT 7 study with a label image of 100
// regions (and of 1, to show that the cost does not grow with the regions), against imgRead
// of the study alone, in the same run. The whole command is timed: both files read, the
// curves computed, the TSV and its sidecar written. Ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_ratio.hpp"
#include "libnukimgio/imgfile.h"
#include "nuk/testutil.hpp"
#include "tac.hpp"

namespace {

constexpr int kPlanes = 63, kDim = 128, kFrames = 20;

bool writeStudy(const char* name, int frames, int regions) {
  IMG img;
  imgInit(&img);
  if (imgAllocate(&img, kPlanes, kDim, kDim, frames) != 0) return false;
  img.type = IMG_TYPE_IMAGE;
  img.unit = 3;
  img.sizeX = img.sizeY = 2.0f;
  img.sizeZ = 2.425f;
  for (int t = 0; t < frames; ++t) {
    img.frameStart[t] = 60.0f * static_cast<float>(t);
    img.frameEnd[t] = 60.0f * static_cast<float>(t + 1);
  }
  for (int z = 0; z < kPlanes; ++z)
    for (int y = 0; y < kDim; ++y)
      for (int x = 0; x < kDim; ++x) {
        float* c = img.m[z][y][x];
        if (regions == 0) {
          for (int t = 0; t < frames; ++t)
            c[t] = static_cast<float>(((x * 7 + y * 13 + z * 31 + t * 17) % 30011)) * 0.37f;
        } else {
          // Blocks of 13 x 13 voxels in a 10 x 10 pattern, background outside the middle.
          const int r = (x / 13) % 10 + 10 * ((y / 13) % 10);
          const bool inside = x >= 4 && x < 124 && y >= 4 && y < 124 && z >= 2 && z < 61;
          c[0] = inside ? static_cast<float>(regions == 1 ? 1 : r + 1) : 0.0f;
        }
      }
  const bool ok = imgWrite(name, &img) == 0;
  imgEmpty(&img);
  return ok;
}

struct Files {
  nuk::test::TempPath study{".v"}, labels100{".v"}, labels1{".v"}, out{".tsv"};
  Files() {
    if (!writeStudy(study.c_str(), kFrames, 0) || !writeStudy(labels100.c_str(), 1, 100) ||
        !writeStudy(labels1.c_str(), 1, 1))
      std::abort();
  }
  ~Files() { std::remove((out.str().substr(0, out.str().size() - 4) + ".json").c_str()); }
};

Files& files() {
  static Files f;
  return f;
}

void BM_ImgRead(benchmark::State& state) {
  IMG img;
  imgInit(&img);
  for (auto _ : state) {
    if (imgRead(files().study.c_str(), &img) != 0) {
      state.SkipWithError(img.statusMessage);
      break;
    }
    benchmark::DoNotOptimize(img.pixel);
    imgEmpty(&img);
  }
  imgEmpty(&img);
}

// range(0): regions of the label image.
void BM_NukTac(benchmark::State& state) {
  nukcmd::TacOptions opt;
  opt.labels = state.range(0) == 1 ? files().labels1.str() : files().labels100.str();
  opt.out = files().out.str();
  for (auto _ : state)
    if (nukcmd::runTac(files().study.str(), opt) != 0) {
      state.SkipWithError("nuk tac failed");
      break;
    }
}

BENCHMARK(BM_ImgRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NukTac)->Arg(100)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  nuk::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  nuk::bench::ratio("nuk tac, 100 regions / imgRead of the study", "BM_NukTac/100", "BM_ImgRead/");
  nuk::bench::ratio("nuk tac, 100 regions / 1 region", "BM_NukTac/100", "BM_NukTac/1");
  benchmark::Shutdown();
  return 0;
}
