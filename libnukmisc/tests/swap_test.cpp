// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmisc/swap.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

using Bytes = std::array<unsigned char, 8>;
constexpr Bytes kIn = {0, 1, 2, 3, 4, 5, 6, 7};

struct SwapCase {
  const char* name;
  void (*fn)(void*, int);
  // Expected bytes and, since kIn[i] is i, also an index map: for swawbip out[0] is 3, so byte 0
  // comes from byte 3.
  Bytes out;
};

// Literal byte patterns, so a swap that is wrong on one host order cannot pass by agreeing
// with itself.
const SwapCase kSwaps[] = {
    {"swabip", swabip, {1, 0, 3, 2, 5, 4, 7, 6}},
    {"swawbip", swawbip, {3, 2, 1, 0, 7, 6, 5, 4}},
    {"swawip", swawip, {2, 3, 0, 1, 6, 7, 4, 5}},
};

TEST(Swap, GivesLiteralPatternsAndIsItsOwnInverse) {
  for (const auto& c : kSwaps) {
    SCOPED_TRACE(c.name);
    Bytes b = kIn;
    c.fn(b.data(), 8);
    EXPECT_EQ(b, c.out);
    c.fn(b.data(), 8);
    EXPECT_EQ(b, kIn);
  }
}

// swawip turns 0 1 2 3 into 2 3 0 1 and swawbip reverses that to 1 0 3 2; size 4 leaves bytes 4 to
// 7 alone.
TEST(Swap, WordThenByteSwapEqualsHalfwordByteSwap) {
  Bytes b = kIn;
  swawip(b.data(), 4);
  swawbip(b.data(), 4);
  EXPECT_EQ(b, (Bytes{1, 0, 3, 2, 4, 5, 6, 7}));
}

TEST(Swap, WholeBlockAtUnalignedAddressTouchesNothingBeyond) {
  for (const auto& c : kSwaps) {
    SCOPED_TRACE(c.name);
    std::array<unsigned char, 520> buf{};
    // 7 is odd, so the values modulo 256 repeat only after 256 bytes and a misplaced neighbour
    // shows.
    for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<unsigned char>(i * 7);
    auto orig = buf;
    c.fn(buf.data() + 2, 512);  // 32-bit fields in headers are often only 2-byte aligned
    EXPECT_EQ(buf[0], orig[0]);
    EXPECT_EQ(buf[1], orig[1]);
    for (std::size_t i = 514; i < buf.size(); ++i) EXPECT_EQ(buf[i], orig[i]) << i;
    // The first four entries of out serve every unit: for swawip at u = 4, buf[8] must hold
    // orig[6].
    for (std::size_t u = 0; u < 512; u += 4)
      for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(buf[2 + u + k], orig[2 + u + (c.out[k])]) << "unit " << u << " byte " << k;
  }
}

TEST(Swap, NonPositiveSizeAndNullAreNoOps) {
  Bytes b = kIn;
  swabip(b.data(), 0);
  swawbip(b.data(), -4);
  // The size is valid here, so the null pointer alone must stop the call.
  swawip(nullptr, 4);
  EXPECT_EQ(b, kIn);
}

TEST(Swap, LittleEndianMatchesHost) {
  const std::uint16_t one = 1;
  unsigned char first;
  // The lowest-addressed byte of 1 is 1 on a little-endian host, 0 on a big-endian one.
  std::memcpy(&first, &one, 1);
  EXPECT_EQ(little_endian() != 0, first == 1);
  EXPECT_EQ(little_endian() != 0, std::endian::native == std::endian::little);
}

}  // namespace
