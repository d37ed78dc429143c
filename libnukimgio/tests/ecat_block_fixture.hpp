// SPDX-License-Identifier: LGPL-2.1-or-later
// The one builder of header blocks of the ECAT test fixtures, with the byte order of the
// numbers as a parameter (ECAT 6.3 little-endian, ECAT 7 big-endian). Written out on its
// own, without the library's byte-order code, so that a wrong conversion in the library
// cannot hide behind the same mistake. Each format's Blk adds its reals.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ecatfx {

template <std::endian Order, class Derived>
class BlockBuilder {
 public:
  BlockBuilder() : b_(512, 0) {}
  explicit BlockBuilder(std::size_t size) : b_(size, 0) {}
  Derived& i16(std::size_t off, int v) { return put(off, static_cast<std::uint32_t>(v), 2); }
  Derived& i32(std::size_t off, std::int32_t v) {
    return put(off, static_cast<std::uint32_t>(v), 4);
  }
  Derived& text(std::size_t off, const std::string& s) {
    std::memcpy(&b_[off], s.data(), s.size());
    return self();
  }
  Derived& byte(std::size_t off, std::uint8_t v) {
    b_[off] = v;
    return self();
  }
  const std::vector<std::uint8_t>& bytes() const { return b_; }
  std::uint8_t* raw() { return b_.data(); }

 protected:
  // The low `bytes` bytes of v at off, in the format's order.
  Derived& put(std::size_t off, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = Order == std::endian::big ? 8 * (bytes - 1 - i) : 8 * i;
      b_[off + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> shift);
    }
    return self();
  }
  Derived& self() { return static_cast<Derived&>(*this); }
  std::vector<std::uint8_t> b_;
};

}  // namespace ecatfx
