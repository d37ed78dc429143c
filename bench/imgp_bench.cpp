// SPDX-License-Identifier: LGPL-2.1-or-later
// Image processing on a 128 x 128, 63-plane, 20-frame image: imgArithm, imgArithmConst and
// imgMeanCurve against the same work done by a flat loop over the voxel block, in the same
// run on the same records. The ratios are printed at the end of the run.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "bench_ratio.hpp"
#include "libnukimgp/imgproc.h"

namespace {

// Times three library image operations and a hand-written loop for each, all on one pair of images
// that is built once and shared. The arithmetic benchmarks change image a in place and alternate
// adding with subtracting, so its values do not grow with the iteration count. The mean curve
// benchmarks only read a in their own loops. The main function runs them all first and then asks
// for the ratios.
constexpr int kPlanes = 63, kDim = 128, kFrames = 20;

struct Images {
  IMG a, b;
  std::size_t n = 0;
  Images() {
    imgInit(&a);
    imgInit(&b);
    if (imgAllocate(&a, kPlanes, kDim, kDim, kFrames) != 0 ||
        imgAllocate(&b, kPlanes, kDim, kDim, kFrames) != 0) {
      std::abort();
    }
    n = static_cast<std::size_t>(kPlanes) * kDim * kDim * kFrames;
    // The fill repeats and needs no random numbers: a runs from 0 to 9.99 and b from 0 to 0.998.
    // For i = 1234, a gets 2.34 and b gets 8638 % 999 = 646, so 0.646.
    for (std::size_t i = 0; i < n; ++i) {
      a.pixel[i] = static_cast<float>(i % 1000) * 0.01f;
      b.pixel[i] = static_cast<float>((i * 7) % 999) * 0.001f;
    }
  }
};

// Built on the first call, which each benchmark makes before its timed loop, so allocation and
// filling are not timed.
Images& images() {
  static Images img;
  return img;
}

void BM_ImgArithm(benchmark::State& state) {
  Images& im = images();
  char op = '+';
  for (auto _ : state) {
    if (imgArithm(&im.a, &im.b, op, 0) != 0) state.SkipWithError("imgArithm failed");
    op = op == '+' ? '-' : '+';  // the values stay where they were
    benchmark::ClobberMemory();
  }
}

void BM_FlatArithm(benchmark::State& state) {
  Images& im = images();
  float* pa = im.a.pixel;
  const float* pb = im.b.pixel;
  bool add = true;
  for (auto _ : state) {
    // The choice is made once per pass, outside the voxel loop, so the inner loops hold a single
    // operation.
    if (add) {
      for (std::size_t i = 0; i < im.n; ++i) pa[i] = pa[i] + pb[i];
    } else {
      for (std::size_t i = 0; i < im.n; ++i) pa[i] = pa[i] - pb[i];
    }
    add = !add;
    benchmark::ClobberMemory();
  }
}

void BM_ImgArithmConst(benchmark::State& state) {
  Images& im = images();
  char op = '+';
  for (auto _ : state) {
    if (imgArithmConst(&im.a, 0.5f, op, 0) != 0) state.SkipWithError("imgArithmConst failed");
    op = op == '+' ? '-' : '+';
    benchmark::ClobberMemory();
  }
}

void BM_FlatArithmConst(benchmark::State& state) {
  Images& im = images();
  float* pa = im.a.pixel;
  float c = 0.5f;
  for (auto _ : state) {
    for (std::size_t i = 0; i < im.n; ++i) pa[i] = pa[i] + c;
    // Flipping the sign lets the same addition loop undo the previous pass: +0.5, then -0.5.
    c = -c;
    benchmark::ClobberMemory();
  }
}

void BM_ImgMeanCurve(benchmark::State& state) {
  Images& im = images();
  std::vector<float> curve(kFrames);
  for (auto _ : state) {
    if (imgMeanCurve(&im.a, curve.data()) != 0) state.SkipWithError("imgMeanCurve failed");
    // Lets the pointer escape, so that the clobber below also covers the curve and its writes must
    // be kept.
    benchmark::DoNotOptimize(curve.data());
    benchmark::ClobberMemory();
  }
}

void BM_FlatMeanCurve(benchmark::State& state) {
  Images& im = images();
  std::vector<float> curve(kFrames);
  const float* p = im.a.pixel;
  const std::size_t voxels = im.n / kFrames;
  for (auto _ : state) {
    float sum[kFrames] = {};
    // The frames of a voxel lie side by side, so p moves 20 floats per voxel: voxel 2, frame 3 is
    // pixel[43].
    for (std::size_t v = 0; v < voxels; ++v, p += kFrames) {
      for (int t = 0; t < kFrames; ++t) sum[t] += p[t];
    }
    // Without this rewind the next iteration would read past the end of the block.
    p = im.a.pixel;
    for (int t = 0; t < kFrames; ++t) curve[t] = sum[t] / static_cast<float>(voxels);
    benchmark::DoNotOptimize(curve.data());
    benchmark::ClobberMemory();
  }
}

// The registered names come from the function names, which the ratio calls in main repeat as text;
// rename both together.
BENCHMARK(BM_ImgArithm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatArithm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImgArithmConst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatArithmConst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImgMeanCurve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatMeanCurve)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  nuk::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  nuk::bench::ratio("imgArithm / flat loop", "BM_ImgArithm/", "BM_FlatArithm/");
  nuk::bench::ratio("imgArithmConst / flat loop", "BM_ImgArithmConst/", "BM_FlatArithmConst/");
  nuk::bench::ratio("imgMeanCurve / flat loop", "BM_ImgMeanCurve/", "BM_FlatMeanCurve/");
  benchmark::Shutdown();
  return 0;
}
