// SPDX-License-Identifier: LGPL-2.1-or-later
// An Analyze pair read with imgReadAnalyze: the first 348 bytes of the input are the header
// file, the rest the data file. The record must end empty or occupied, never in between. The
// pair goes through two scratch files of the process.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "libnukimgio/analyze.h"

namespace {

// The scratch base name, in a static buffer that outlives the exit handler removing the files.
char g_base[4096];

const char* scratchBase() {
  if (g_base[0] == '\0') {
    const char* dir = std::getenv("TMPDIR");
    std::snprintf(g_base, sizeof g_base, "%s/analyze_fuzz_XXXXXX",
                  dir != nullptr && dir[0] != '\0' ? dir : "/tmp");
    const int fd = mkstemp(g_base);
    if (fd < 0) std::abort();
    close(fd);
    std::atexit([] {
      std::remove(g_base);
      std::remove((std::string(g_base) + ".hdr").c_str());
      std::remove((std::string(g_base) + ".img").c_str());
    });
  }
  return g_base;
}

void put(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::FILE* fp = std::fopen(name.c_str(), "wb");
  if (fp == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, fp) != size) std::abort();
  if (std::fclose(fp) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (std::size_t{8} << 20)) return 0;
  const std::size_t head = std::min<std::size_t>(size, 348);
  put(std::string(scratchBase()) + ".hdr", data, head);
  put(std::string(scratchBase()) + ".img", data + head, size - head);
  IMG img;
  imgInit(&img);
  const int rc = imgReadAnalyze(scratchBase(), &img);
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
