// SPDX-License-Identifier: LGPL-2.1-or-later
// atof_dpi and dec_comma_is on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "libnukmisc/decpoint.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  const int comma = dec_comma_is(text.data());
  const double v = atof_dpi(text.data());
  // With a comma and no point, the text must have no comma left afterwards.
  if (comma == 1 && std::strchr(text.data(), ',') != nullptr) __builtin_trap();
  (void)v;
  return 0;
}
