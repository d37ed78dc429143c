// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmisc/swap.h"

#include <cstddef>

#include "nuk/byteorder.hpp"

namespace {
// Gives C callers in-place byte swapping through the nuk helpers, skipping a null buffer and
// turning a negative size into 0, since a plain cast would make it a huge length.
std::size_t bytes(int size) noexcept { return size > 0 ? static_cast<std::size_t>(size) : 0; }
}  // namespace

extern "C" int little_endian(void) { return nuk::hostIsLittle() ? 1 : 0; }

extern "C" void swabip(void* buf, int size) {
  if (buf) nuk::swapUnits<2>(buf, bytes(size));
}

extern "C" void swawbip(void* buf, int size) {
  if (buf) nuk::swapUnits<4>(buf, bytes(size));
}

extern "C" void swawip(void* buf, int size) {
  if (buf) nuk::swapHalfWords(buf, bytes(size));
}
