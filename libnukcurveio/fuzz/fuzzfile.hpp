// SPDX-License-Identifier: LGPL-2.1-or-later
// Temporary files of the curve file fuzz targets: the readers take a file name.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace nuk::fuzz {

// A path of its own for this process, made once; the suffix matters to the NCI reader.
inline std::string tempPath(const char* tag, const char* suffix) {
  const char* dir = std::getenv("TMPDIR");
  std::string templ = std::string(dir && *dir ? dir : "/tmp") + "/" + tag + "XXXXXX";
  const int fd = mkstemp(templ.data());
  if (fd < 0) return {};
  close(fd);
  std::remove(templ.c_str());
  return templ + suffix;
}

inline bool writeBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = (size == 0 || std::fwrite(data, 1, size, f) == size);
  return std::fclose(f) == 0 && ok;
}

inline std::string readBytes(const std::string& path) {
  std::string out;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

inline void removeWithBackup(const std::string& path) {
  std::remove(path.c_str());
  std::remove((path + "%").c_str());
}

}  // namespace nuk::fuzz
