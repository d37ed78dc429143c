// SPDX-License-Identifier: LGPL-2.1-or-later
// An Analyze pair read with imgReadAnalyze: the first 348 bytes of the input are the header
// file, the rest the data file. The record must end empty or occupied, never in between. The
// pair goes through two scratch files of the process.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "imgfuzz.hpp"
#include "libnukimgio/analyze.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (std::size_t{8} << 20)) return 0;
  const std::size_t head = std::min<std::size_t>(size, 348);
  const char* base = nuk::fuzz::scratchName("analyze_fuzz", ".hdr", ".img");
  nuk::fuzz::putFile(std::string(base) + ".hdr", data, head);
  nuk::fuzz::putFile(std::string(base) + ".img", data + head, size - head);
  IMG img;
  imgInit(&img);
  nuk::fuzz::checkRecord(imgReadAnalyze(base, &img), img);
  imgEmpty(&img);
  return 0;
}
