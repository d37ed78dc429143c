// SPDX-License-Identifier: LGPL-2.1-or-later
// A whole image file read with imgRead (format from the contents), then one frame of it with
// imgReadFrame; the record must end empty or occupied, never in between. The input goes
// through one scratch file of the process.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "libnukimgio/imgfile.h"
#include "scratch.hpp"

namespace {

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
  const char* name = nuk::fuzz::scratchName("imgfile_fuzz");
  nuk::fuzz::putFile(name, data, size);
  IMG img;
  imgInit(&img);
  check(imgRead(name, &img), img);
  check(imgReadFrame(name, 2, &img), img);
  imgEmpty(&img);
  return 0;
}
