// SPDX-License-Identifier: LGPL-2.1-or-later
// Wildcard matching of untrusted pattern and name (split at the first line feed): it ends,
// answers 0 or 1, and every text matches itself taken as a pattern.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "libnukmisc/studynr.h"

namespace {
void require(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = all.find('\n');
  const std::string pattern = all.substr(0, cut);
  const std::string name = cut == std::string::npos ? std::string() : all.substr(cut + 1);
  const int exact = fnmatch(pattern.c_str(), name.c_str());
  const int anyCase = fncasematch(pattern.c_str(), name.c_str());
  require(exact == 0 || exact == 1);
  require(anyCase == 0 || anyCase == 1);
  require(fnmatch(pattern.c_str(), pattern.c_str()) == 1);
  require(fncasematch(name.c_str(), name.c_str()) == 1);
  return 0;
}
