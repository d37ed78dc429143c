// SPDX-License-Identifier: LGPL-2.1-or-later
// A whole image file read with imgRead (format from the contents), then one frame of it with
// imgReadFrame; the record must end empty or occupied, never in between. The input goes
// through one scratch file of the process.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "libnukimgio/imgfile.h"

namespace {

const std::string& scratchName() {
  static const std::string name = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string tmpl =
        std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/imgfile_fuzz_XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) std::abort();
    close(fd);
    std::atexit([] { std::remove(scratchName().c_str()); });
    return tmpl;
  }();
  return name;
}

void check(int rc, IMG& img) {
  if (rc == 0) {
    if (img.status != IMG_STATUS_ALLOCATED || img.pixel == nullptr) std::abort();
    // Touch every voxel: all of them were placed.
    const std::size_t n = static_cast<std::size_t>(img.dimZ) * img.dimY * img.dimX * img.dimT;
    volatile float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) sum = sum + img.pixel[i];
  } else if (img.status != IMG_STATUS_INITIALIZED || img.pixel != nullptr) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (std::size_t{8} << 20)) return 0;
  const std::string& name = scratchName();
  std::FILE* fp = std::fopen(name.c_str(), "wb");
  if (fp == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, fp) != size) std::abort();
  if (std::fclose(fp) != 0) std::abort();
  IMG img;
  imgInit(&img);
  check(imgRead(name.c_str(), &img), img);
  check(imgReadFrame(name.c_str(), 2, &img), img);
  imgEmpty(&img);
  return 0;
}
