// SPDX-License-Identifier: LGPL-2.1-or-later
// Memory that reaches the caller comes from malloc, so that it is released with free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

namespace nuk {

struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};
template <class T>
using CBuffer = std::unique_ptr<T[], FreeDeleter>;

// a * b, or false when it does not fit in size_t.
inline bool checkedMul(std::size_t a, std::size_t b, std::size_t& out) noexcept {
  if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) return false;
  out = a * b;
  return true;
}

// malloc(n * size) with the product checked for overflow; null for n == 0 or on failure.
inline void* mallocArray(std::size_t n, std::size_t size) noexcept {
  std::size_t bytes = 0;
  if (n == 0 || size == 0 || !checkedMul(n, size, bytes)) return nullptr;
  return std::malloc(bytes);
}

template <class T>
CBuffer<T> mallocBuffer(std::size_t n) noexcept {
  return CBuffer<T>(static_cast<T*>(mallocArray(n, sizeof(T))));
}

}  // namespace nuk
