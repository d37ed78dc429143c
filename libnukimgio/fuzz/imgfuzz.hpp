// SPDX-License-Identifier: LGPL-2.1-or-later
// Shared by the image reader fuzz targets: the scratch file of the process (made once under
// TMPDIR, removed at exit with the files named from it by adding the suffixes given), and the
// check that a reader left the record empty or occupied, never in between.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "libnukimgio/img.h"

namespace nuk::fuzz {

// Static buffers rather than a static std::string: the exit handler is registered while the
// name is being made, so it would run after such a string's destructor.
inline char g_scratch[4096];
inline const char* g_scratchSuffixes[2];

inline const char* scratchName(const char* stem, const char* suffix1 = nullptr,
                               const char* suffix2 = nullptr) {
  if (g_scratch[0] == '\0') {
    const char* dir = std::getenv("TMPDIR");
    std::snprintf(g_scratch, sizeof g_scratch, "%s/%s_XXXXXX",
                  dir != nullptr && dir[0] != '\0' ? dir : "/tmp", stem);
    const int fd = mkstemp(g_scratch);
    if (fd < 0) std::abort();
    close(fd);
    g_scratchSuffixes[0] = suffix1;
    g_scratchSuffixes[1] = suffix2;
    std::atexit([] {
      std::remove(g_scratch);
      for (const char* s : g_scratchSuffixes)
        if (s != nullptr) std::remove((std::string(g_scratch) + s).c_str());
    });
  }
  return g_scratch;
}

// The input as the whole of a file; any failure ends the process.
inline void putFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::FILE* fp = std::fopen(name.c_str(), "wb");
  if (fp == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, fp) != size) std::abort();
  if (std::fclose(fp) != 0) std::abort();
}

// On success every voxel is touched: all of them were placed.
inline void checkRecord(int rc, const IMG& img) {
  if (rc == 0) {
    if (img.status != IMG_STATUS_ALLOCATED || img.pixel == nullptr) std::abort();
    const std::size_t n = static_cast<std::size_t>(img.dimZ) * img.dimY * img.dimX * img.dimT;
    volatile float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) sum = sum + img.pixel[i];
  } else if (img.status != IMG_STATUS_INITIALIZED || img.pixel != nullptr) {
    std::abort();
  }
}

}  // namespace nuk::fuzz
