// SPDX-License-Identifier: LGPL-2.1-or-later
// Fixtures of the curve file tests: records filled in code, files written from text.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "libnukcurveio/dft.h"
#include "nuk/fsfixture.hpp"
#include "nuk/testutil.hpp"

namespace nuk::test {

// A record that empties itself.
struct Record {
  DFT d;
  Record() { dftInit(&d); }
  ~Record() { dftEmpty(&d); }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  DFT* operator->() { return &d; }
  DFT* get() { return &d; }
};

// frames x curves, counts set, everything else 0 and empty.
inline void allocate(Record& r, int frames, int curves) {
  ASSERT_EQ(dftSetmem(r.get(), frames, curves), 0);
  r->frame_count = frames;
  r->curve_count = curves;
}

inline void writeText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!text.empty()) ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
  ASSERT_EQ(std::fclose(f), 0);
}

inline std::string readText(const std::string& path) {
  const auto b = slurp(path);
  return std::string(b.begin(), b.end());
}

inline bool exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f != nullptr) std::fclose(f);
  return f != nullptr;
}

}  // namespace nuk::test
