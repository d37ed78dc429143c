// SPDX-License-Identifier: LGPL-2.1-or-later
// The IFT reader over bytes already in memory, as iftRead treats the bytes of a file; used by
// iftRead for standard input and other streams that cannot be rewound, and by the fuzz target.
#pragma once

#include <cstddef>

#include "libnukmisc/ift.h"

namespace nuk::iftfile {

// Same codes, status and traces as iftRead after its entry trace; data need not end in a NUL
// and may go on past a control character or beyond the size limit.
int readMemory(IFT* ift, const char* data, std::size_t size, int requireKey) noexcept;

}  // namespace nuk::iftfile
