// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmisc/decpoint.h"

#include <cstdlib>
#include <cstring>

extern "C" int dec_comma_is(const char* str) {
  if (str == nullptr || std::strchr(str, '.') != nullptr) return 0;
  // A text with neither separator gives 0 rather than its integer value: the answer is about
  // the separator, not the number.
  return std::strchr(str, ',') != nullptr ? 1 : 0;
}

extern "C" double atof_dpi(char* str) {
  if (str == nullptr) return 0.0;
  if (std::strchr(str, '.') == nullptr)
    for (char* p = std::strchr(str, ','); p != nullptr; p = std::strchr(p + 1, ',')) *p = '.';
  return std::strtod(str, nullptr);
}
