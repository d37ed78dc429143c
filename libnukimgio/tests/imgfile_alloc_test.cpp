// SPDX-License-Identifier: LGPL-2.1-or-later
// The memory a read takes, seen through a counting malloc: the record's blocks once, plus at
// most one matrix buffer at a time. The counting allocator replaces malloc in this test
// program (forwarding to the C library's own), so it is left out of sanitizer builds, whose
// allocator must stay in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>

#include "libnukimgio/imgfile.h"
#include "nuk/fsfixture.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define IMGFILE_NO_COUNTING 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
#define IMGFILE_NO_COUNTING 1
#endif

#ifndef IMGFILE_NO_COUNTING
#include <malloc.h>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<long long> live{0}, peak{0}, calls{0}, largest{0};

void added(void* p) {
  if (p == nullptr || !counting.load(std::memory_order_relaxed)) return;
  const auto n = static_cast<long long>(malloc_usable_size(p));
  const long long now = live.fetch_add(n) + n;
  long long old = peak.load();
  while (now > old && !peak.compare_exchange_weak(old, now)) {
  }
  old = largest.load();
  while (n > old && !largest.compare_exchange_weak(old, n)) {
  }
  calls.fetch_add(1);
}
void removed(void* p) {
  if (p == nullptr || !counting.load(std::memory_order_relaxed)) return;
  live.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}
}  // namespace

extern "C" {
void* malloc(std::size_t n) {
  void* p = __libc_malloc(n);
  added(p);
  return p;
}
void* calloc(std::size_t a, std::size_t b) {
  void* p = __libc_calloc(a, b);
  added(p);
  return p;
}
void* realloc(void* q, std::size_t n) {
  removed(q);
  void* p = __libc_realloc(q, n);
  added(p != nullptr ? p : (n == 0 ? nullptr : q));
  return p;
}
void free(void* p) {
  removed(p);
  __libc_free(p);
}
}
#endif

namespace {

TEST(ImgFileMemory, AReadTakesTheRecordOnceAndOneMatrixAtATime) {
#ifdef IMGFILE_NO_COUNTING
  GTEST_SKIP() << "the counting allocator is not used with sanitizers";
#else
  nuk::test::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const int Z = 8, Y = 64, X = 64, T = 6;
  IMG img;
  imgInit(&img);
  ASSERT_EQ(imgAllocate(&img, Z, Y, X, T), 0);
  for (int i = 0; i < Z * Y * X * T; ++i) img.pixel[i] = static_cast<float>(i % 1001) * 0.25f;
  img.type = IMG_TYPE_IMAGE;
  const std::string name = dir / "mem.img";
  ASSERT_EQ(imgWrite(name.c_str(), &img), 0);
  imgEmpty(&img);

  live = 0;
  peak = 0;
  calls = 0;
  largest = 0;
  counting = true;
  const int rc = imgRead(name.c_str(), &img);
  counting = false;
  ASSERT_EQ(rc, 0) << img.statusMessage;
  const long long voxels = 4LL * Z * Y * X * T;
  const long long tables =
      static_cast<long long>(sizeof(void*)) * (Z * Y * X + Z * Y + Z) + 4LL * (6 * T + Z);
  const long long matrix = 4LL * Y * X;  // one plane as floats
  // The record, then at most a few buffers of one matrix (stored pixels, floats) and small
  // bookkeeping (the stream's buffer, the directory).
  EXPECT_LE(peak.load(), voxels + tables + 3 * matrix + 64 * 1024) << calls.load() << " calls";
  EXPECT_EQ(largest.load() >= voxels, true);
  EXPECT_GE(live.load(), voxels + tables);  // the record keeps its blocks, nothing else stays
  EXPECT_LE(live.load(), voxels + tables + 1024);
  imgEmpty(&img);
#endif
}

}  // namespace
