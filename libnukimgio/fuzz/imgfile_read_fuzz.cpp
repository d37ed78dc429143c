// SPDX-License-Identifier: LGPL-2.1-or-later
// A whole image file read with imgRead (format from the contents), then one frame of it with
// imgReadFrame; the record must end empty or occupied, never in between. The input goes
// through one scratch file of the process.
#include <cstddef>
#include <cstdint>

#include "imgfuzz.hpp"
#include "libnukimgio/imgfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (std::size_t{8} << 20)) return 0;
  const char* name = nuk::fuzz::scratchName("imgfile_fuzz");
  nuk::fuzz::putFile(name, data, size);
  IMG img;
  imgInit(&img);
  nuk::fuzz::checkRecord(imgRead(name, &img), img);
  nuk::fuzz::checkRecord(imgReadFrame(name, 2, &img), img);
  imgEmpty(&img);
  return 0;
}
