// SPDX-License-Identifier: LGPL-2.1-or-later
// Byte order: the one place where bytes are swapped or fields are taken from raw bytes in a
// fixed order. Works the same on either host and needs no alignment (memcpy does the read).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace nuk {

template <class U>
requires std::is_unsigned_v<U>
constexpr U byteswap(U v) noexcept {
  if constexpr (sizeof(U) == 1) {
    return v;
  } else if constexpr (sizeof(U) == 2) {
    return static_cast<U>((v >> 8) | (v << 8));
  } else if constexpr (sizeof(U) == 4) {
    return static_cast<U>(((v & 0x000000FFu) << 24) | ((v & 0x0000FF00u) << 8) |
                          ((v & 0x00FF0000u) >> 8) | ((v & 0xFF000000u) >> 24));
  } else {
    static_assert(sizeof(U) == 8);
    return (static_cast<U>(byteswap(static_cast<std::uint32_t>(v))) << 32) |
           byteswap(static_cast<std::uint32_t>(v >> 32));
  }
}

template <std::size_t N>
using UintOf = std::conditional_t<
    N == 1, std::uint8_t,
    std::conditional_t<N == 2, std::uint16_t,
                       std::conditional_t<N == 4, std::uint32_t, std::uint64_t>>>;

// Value of type T (integral or floating, 1 to 8 bytes) stored at p in the given order.
template <class T, std::endian Order>
T load(const void* p) noexcept {
  using U = UintOf<sizeof(T)>;
  U u;
  std::memcpy(&u, p, sizeof u);
  if constexpr (Order != std::endian::native) u = byteswap(u);
  return std::bit_cast<T>(u);
}

template <class T, std::endian Order>
void store(void* p, T v) noexcept {
  using U = UintOf<sizeof(T)>;
  U u = std::bit_cast<U>(v);
  if constexpr (Order != std::endian::native) u = byteswap(u);
  std::memcpy(p, &u, sizeof u);
}

// The same with the order known only at run time (a header codec's parameter).
template <class T>
T load(const void* p, std::endian order) noexcept {
  return order == std::endian::little ? load<T, std::endian::little>(p)
                                      : load<T, std::endian::big>(p);
}

template <class T>
void store(void* p, T v, std::endian order) noexcept {
  if (order == std::endian::little)
    store<T, std::endian::little>(p, v);
  else
    store<T, std::endian::big>(p, v);
}

inline std::int16_t le16(const void* p) noexcept {
  return load<std::int16_t, std::endian::little>(p);
}
inline std::int32_t le32(const void* p) noexcept {
  return load<std::int32_t, std::endian::little>(p);
}
inline float lef32(const void* p) noexcept { return load<float, std::endian::little>(p); }
inline std::int16_t be16(const void* p) noexcept { return load<std::int16_t, std::endian::big>(p); }
inline std::int32_t be32(const void* p) noexcept { return load<std::int32_t, std::endian::big>(p); }
inline float bef32(const void* p) noexcept { return load<float, std::endian::big>(p); }
inline void storeLe16(void* p, std::int16_t v) noexcept {
  store<std::int16_t, std::endian::little>(p, v);
}
inline void storeLe32(void* p, std::int32_t v) noexcept {
  store<std::int32_t, std::endian::little>(p, v);
}
inline void storeLef32(void* p, float v) noexcept { store<float, std::endian::little>(p, v); }
inline void storeBe16(void* p, std::int16_t v) noexcept {
  store<std::int16_t, std::endian::big>(p, v);
}
inline void storeBe32(void* p, std::int32_t v) noexcept {
  store<std::int32_t, std::endian::big>(p, v);
}
inline void storeBef32(void* p, float v) noexcept { store<float, std::endian::big>(p, v); }

// Reverses the bytes of every whole Unit-sized unit of the buffer in place; a trailing
// partial unit is left as it is.
template <std::size_t Unit>
void swapUnits(void* buf, std::size_t bytes) noexcept {
  auto* p = static_cast<unsigned char*>(buf);
  for (std::size_t i = 0; i + Unit <= bytes; i += Unit) {
    using U = UintOf<Unit>;
    U u;
    std::memcpy(&u, p + i, Unit);
    u = byteswap(u);
    std::memcpy(p + i, &u, Unit);
  }
}

// Exchanges the two 16-bit halves of every 32-bit unit, keeping the byte order inside each
// half (bytes 0 1 2 3 become 2 3 0 1): the word order of VAX reals.
inline void swapHalfWords(void* buf, std::size_t bytes) noexcept {
  auto* p = static_cast<unsigned char*>(buf);
  for (std::size_t i = 0; i + 4 <= bytes; i += 4) {
    unsigned char t[2] = {p[i], p[i + 1]};
    p[i] = p[i + 2];
    p[i + 1] = p[i + 3];
    p[i + 2] = t[0];
    p[i + 3] = t[1];
  }
}

constexpr bool hostIsLittle() noexcept { return std::endian::native == std::endian::little; }

}  // namespace nuk
