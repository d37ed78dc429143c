// SPDX-License-Identifier: LGPL-2.1-or-later
// Status codes the IFT modules give to iftSetStatus; callers see their texts, the numbers are
// fixed.
#pragma once

#include <cstddef>

#include "libnukmisc/ift.h"

namespace nuk::ift {

enum Status : int {
  kOk = 0,
  kBadArgument = 1,
  kNoMemory = 2,
  kCannotOpen = 3,
  kCannotWrite = 4,
  kNotText = 5,
  kKeyNotFound = 6,
  kNoData = 7,
  kValueNoMatch = 8,
  kKeyNoMatch = 9,
  kStoppedAtControl = 10,
  kNotRoundTrip = 11,
};

// iftPut for texts whose lengths the caller already knows (the reader, which would otherwise
// measure every key and value again): key and value hold keyLen and valueLen characters and
// need not be NUL-terminated. Same codes and status as iftPut.
int putItem(IFT& ift, const char* key, std::size_t keyLen, const char* value, std::size_t valueLen,
            const char* type) noexcept;

}  // namespace nuk::ift
