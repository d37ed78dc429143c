// SPDX-License-Identifier: LGPL-2.1-or-later
// Helpers the curve file modules share: the missing value, numbers from text, the message.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libnukcurveio/dft.h"
#include "nuk/text.hpp"

namespace nuk::curve {

inline constexpr double kMissing = -99000.0;

constexpr bool isMissing(double v) noexcept { return v == kMissing; }

// Numbers are read as the C library reads them (strtod): leading white space, then as much
// of a number as there is; 0 when there is none.
inline double number(const char* s) noexcept { return std::strtod(s, nullptr); }

// Like number(), and says whether a number was there.
inline bool readNumber(const char* s, double& out, const char** end = nullptr) noexcept {
  char* e = nullptr;
  out = std::strtod(s, &e);
  if (end != nullptr) *end = e;
  return e != s;
}

inline void setMessage(const char* text) noexcept { nuk::setMessage(dfterrmsg, "%s", text); }

struct FileCloser {
  std::FILE* fp;
  explicit FileCloser(std::FILE* f) noexcept : fp(f) {}
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() {
    if (fp != nullptr) std::fclose(fp);
  }
};

}  // namespace nuk::curve
