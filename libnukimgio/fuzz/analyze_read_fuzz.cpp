// SPDX-License-Identifier: LGPL-2.1-or-later
// An Analyze pair read with imgReadAnalyze: the first 348 bytes of the input are the header
// file, the rest the data file. The record must end empty or occupied, never in between. The
// pair goes through two scratch files of the process.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "libnukimgio/analyze.h"
#include "scratch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (std::size_t{8} << 20)) return 0;
  const std::size_t head = std::min<std::size_t>(size, 348);
  const char* base = nuk::fuzz::scratchName("analyze_fuzz", ".hdr", ".img");
  nuk::fuzz::putFile(std::string(base) + ".hdr", data, head);
  nuk::fuzz::putFile(std::string(base) + ".img", data + head, size - head);
  IMG img;
  imgInit(&img);
  const int rc = imgReadAnalyze(base, &img);
  if (rc == 0) {
    if (img.status != IMG_STATUS_ALLOCATED || img.pixel == nullptr) std::abort();
    const std::size_t n = static_cast<std::size_t>(img.dimZ) * img.dimY * img.dimX * img.dimT;
    volatile float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) sum = sum + img.pixel[i];
  } else if (img.status != IMG_STATUS_INITIALIZED || img.pixel != nullptr) {
    std::abort();
  }
  imgEmpty(&img);
  return 0;
}
