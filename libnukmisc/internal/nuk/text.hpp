// SPDX-License-Identifier: LGPL-2.1-or-later
// Bounded text helpers: header text fields are fixed-width and need not hold a NUL.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace nuk {

// Length of a fixed-width field: up to the first NUL or the width.
inline std::size_t fieldLength(const char* field, std::size_t width) noexcept {
  if (field == nullptr) return 0;
  const void* nul = std::memchr(field, '\0', width);
  return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : width;
}

// Copies at most srcWidth bytes of src (stopping at a NUL) into dst, always NUL-terminated
// and truncated to fit.
template <std::size_t N>
void copyField(char (&dst)[N], const char* src, std::size_t srcWidth) noexcept {
  static_assert(N > 0);
  std::size_t n = fieldLength(src, srcWidth);
  if (n > N - 1) n = N - 1;
  if (n) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// Bounded copy between buffers of known size, always NUL-terminated when dstSize > 0.
inline void copyBounded(char* dst, std::size_t dstSize, const char* src) noexcept {
  if (dst == nullptr || dstSize == 0) return;
  std::size_t n = src ? std::strlen(src) : 0;
  if (n > dstSize - 1) n = dstSize - 1;
  if (n) std::memmove(dst, src, n);
  dst[n] = '\0';
}

// Writes a message buffer, bounded by its size.
template <std::size_t N>
__attribute__((format(printf, 2, 3))) void setMessage(char (&buf)[N], const char* fmt,
                                                      ...) noexcept {
  std::va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, N, fmt, ap);
  va_end(ap);
}

}  // namespace nuk
