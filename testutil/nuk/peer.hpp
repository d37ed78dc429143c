// SPDX-License-Identifier: LGPL-2.1-or-later
// The independent reader of the peer tests: a python3 with nibabel (Debian's python3-nibabel
// lives under the system's own python3, which need not come first in PATH), and the
// little-endian float64 dumps its scripts write.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "nuk/testutil.hpp"

namespace nuk::test {

// The first of the candidates (empty ones skipped) that imports nibabel, or "".
inline std::string nibabelPython(std::initializer_list<const char*> extra = {}) {
  std::vector<const char*> candidates(extra);
  candidates.push_back("/usr/bin/python3");
  candidates.push_back("python3");
  for (const char* p : candidates) {
    if (p == nullptr || p[0] == '\0') continue;
    const std::string probe = std::string(p) + " -c 'import nibabel' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return p;
  }
  return "";
}

// True when CI is set: a missing peer is then a failure, not a skip.
inline bool peerRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && ci[0] != '\0';
}

// A file of little-endian float64 values (a trailing partial value is ignored).
inline std::vector<double> readLittleDoubles(const std::string& name) {
  const auto raw = slurp(name);
  std::vector<double> out;
  for (std::size_t i = 0; i + 8 <= raw.size(); i += 8) {
    std::uint64_t u = 0;
    for (std::size_t k = 0; k < 8; ++k) u |= std::uint64_t(raw[i + k]) << (8 * k);
    out.push_back(std::bit_cast<double>(u));
  }
  return out;
}

}  // namespace nuk::test

// Skips the test (fails it under CI) when no python3 with nibabel is found; else declares
// the std::string python naming it.
#define NUK_NEED_NIBABEL(python, ...)                                           \
  const std::string python = ::nuk::test::nibabelPython({__VA_ARGS__});         \
  if (python.empty()) {                                                         \
    if (::nuk::test::peerRequired()) FAIL() << "CI needs python3 with nibabel"; \
    GTEST_SKIP() << "python3-nibabel not installed";                            \
  }
