// SPDX-License-Identifier: LGPL-2.1-or-later
// imgRead of a 128 x 128, 63-plane, 20-frame 16-bit study, written by imgWrite, against
// plain fread of the file's bytes in the same run: into a buffer kept between iterations,
// and into a buffer allocated for each read (as the record is). imgWrite of the same study
// against one fwrite of as many bytes, each to a new name (a replaced name would add the sync
// that protects the old file) in the same folder. Ratios are
// printed at the end of the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_ratio.hpp"
#include "libnukimgio/imgfile.h"
#include "nuk/testutil.hpp"

namespace {

// Times imgRead on a generated study in two formats against plain fread of the same files. The
// first call to studyFile writes both files before any timed loop starts. While the benchmarks
// run, RatioReporter files each usable time in g_time under the benchmark's name and arguments,
// and main then looks up pairs of those keys to print the ratios. The keys spelled out in main
// must therefore match the registered names and arguments.
constexpr int kPlanes = 63, kDim = 128, kFrames = 20;

// Both files come from the same image on the first call, whichever is asked for. Only a failure to
// allocate or to write the .img file aborts the program.
const nuk::test::TempPath& studyFile(bool ecat7) {
  static nuk::test::TempPath p63(".img"), p7(".v");
  static const bool written = [] {
    IMG img;
    imgInit(&img);
    if (imgAllocate(&img, kPlanes, kDim, kDim, kFrames) != 0) return false;
    img.type = IMG_TYPE_IMAGE;
    img.unit = 3;
    img.isotopeHalflife = 1223.4f;
    for (int t = 0; t < kFrames; ++t) {
      img.frameStart[t] = 60.0f * static_cast<float>(t);
      img.frameEnd[t] = 60.0f * static_cast<float>(t + 1);
    }
    const std::size_t n = static_cast<std::size_t>(kPlanes) * kDim * kDim * kFrames;
    // Values repeat every 30011 pixels and stay between 0 and about 11104; pixel 4288 gives 30016
    // % 30011 = 5, so 1.85.
    for (std::size_t i = 0; i < n; ++i) img.pixel[i] = static_cast<float>((i * 7) % 30011) * 0.37f;
    const bool ok = imgWrite(p63.c_str(), &img) == 0;
    imgWrite(p7.c_str(), &img);  // may not be supported: that benchmark then skips
    imgEmpty(&img);
    return ok;
  }();
  if (!written) std::abort();
  return ecat7 ? p7 : p63;
}

void BM_ImgRead(benchmark::State& state) {
  const bool ecat7 = state.range(0) == 7;
  const char* name = studyFile(ecat7).c_str();
  IMG img;
  imgInit(&img);
  for (auto _ : state) {
    if (imgRead(name, &img) != 0) {
      state.SkipWithError(img.statusMessage);
      break;
    }
    benchmark::DoNotOptimize(img.pixel);
    imgEmpty(&img);
  }
  // Needed when a failed read breaks out before the loop's own imgEmpty; after a normal run the
  // image has already been emptied.
  imgEmpty(&img);
}

long fileSize(const char* name) {
  std::FILE* fp = std::fopen(name, "rb");
  if (fp == nullptr) return -1;
  std::fseek(fp, 0, SEEK_END);
  const long n = std::ftell(fp);
  std::fclose(fp);
  return n;
}

// range(0): format; range(1): 1 = a new buffer for each read.
void BM_PlainFread(benchmark::State& state) {
  const char* name = studyFile(state.range(0) == 7).c_str();
  const long size = fileSize(name);
  // Catches both an empty file and the -1 of one that cannot be opened, which would become a huge
  // size in the cast below.
  if (size <= 0) {
    state.SkipWithError("no test file");
    return;
  }
  const auto bytes = static_cast<std::size_t>(size);
  std::vector<char> kept(state.range(1) == 0 ? bytes : 0);
  for (auto _ : state) {
    // Opening and closing are timed here because imgRead also starts from a file name.
    std::FILE* fp = std::fopen(name, "rb");
    char* buf = state.range(1) == 0 ? kept.data() : static_cast<char*>(std::malloc(bytes));
    if (fp == nullptr || buf == nullptr || std::fread(buf, 1, bytes, fp) != bytes)
      state.SkipWithError("short read");
    benchmark::DoNotOptimize(buf);
    if (state.range(1) != 0) std::free(buf);
    if (fp != nullptr) std::fclose(fp);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(bytes));
}

// range(0): format.
void BM_ImgWrite(benchmark::State& state) {
  const bool ecat7 = state.range(0) == 7;
  const std::string in = studyFile(ecat7).c_str();
  IMG img;
  imgInit(&img);
  if (imgRead(in.c_str(), &img) != 0) {
    state.SkipWithError(img.statusMessage);
    return;
  }
  const std::string out = in + ".out" + (ecat7 ? ".v" : ".img");
  for (auto _ : state) {
    state.PauseTiming();  // a new name each time, as for the fwrite below: nothing to sync
    std::remove(out.c_str());
    std::remove((out + "%").c_str());
    state.ResumeTiming();
    if (imgWrite(out.c_str(), &img) != 0) {
      state.SkipWithError(img.statusMessage);
      break;
    }
  }
  imgEmpty(&img);
  std::remove(out.c_str());
  std::remove((out + "%").c_str());
}

void BM_PlainFwrite(benchmark::State& state) {
  const std::string in = studyFile(state.range(0) == 7).c_str();
  const long size = fileSize(in.c_str());
  if (size <= 0) {
    state.SkipWithError("no test file");
    return;
  }
  const std::vector<char> bytes(static_cast<std::size_t>(size), 1);
  const std::string out = in + ".plain";
  for (auto _ : state) {
    state.PauseTiming();
    std::remove(out.c_str());
    state.ResumeTiming();
    std::FILE* fp = std::fopen(out.c_str(), "wb");
    if (fp == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), fp) != bytes.size())
      state.SkipWithError("short write");
    if (fp != nullptr) std::fclose(fp);
  }
  std::remove(out.c_str());
}

BENCHMARK(BM_ImgRead)->Arg(63)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImgWrite)->Arg(63)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFwrite)->Arg(63)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFread)
    ->Args({63, 0})
    ->Args({63, 1})
    ->Args({7, 0})
    ->Args({7, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  nuk::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  nuk::bench::ratio("imgRead ECAT 6.3 / fread into a kept buffer", "BM_ImgRead/63",
                    "BM_PlainFread/63/0");
  nuk::bench::ratio("imgRead ECAT 6.3 / fread into a new buffer", "BM_ImgRead/63",
                    "BM_PlainFread/63/1");
  nuk::bench::ratio("imgRead ECAT 7 / fread into a kept buffer", "BM_ImgRead/7",
                    "BM_PlainFread/7/0");
  nuk::bench::ratio("imgRead ECAT 7 / fread into a new buffer", "BM_ImgRead/7",
                    "BM_PlainFread/7/1");
  nuk::bench::ratio("imgWrite ECAT 6.3 / fwrite of as many bytes", "BM_ImgWrite/63",
                    "BM_PlainFwrite/63");
  nuk::bench::ratio("imgWrite ECAT 7 / fwrite of as many bytes", "BM_ImgWrite/7",
                    "BM_PlainFwrite/7");
  benchmark::Shutdown();
  return 0;
}
