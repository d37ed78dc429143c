// SPDX-License-Identifier: LGPL-2.1-or-later
// Block reads and writes through a cursor on one update stream: reads after writes and
// writes after reads (where C requires a positioning call between them), runs of
// consecutive blocks, and blocks out of order all see and leave the right bytes.
#include "nuk/blockio.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace {

using Block = std::array<std::byte, nuk::kBlockSize>;

Block filled(int v) {
  Block b;
  b.fill(static_cast<std::byte>(v));
  return b;
}

TEST(BlockCursor, MixedReadsAndWritesOnOneUpdateStream) {
  std::FILE* fp = std::tmpfile();
  ASSERT_NE(fp, nullptr);
  nuk::BlockCursor c(fp);
  for (int b = 1; b <= 4; ++b) ASSERT_EQ(c.write(b, filled(b)), nuk::Io::ok);  // one run
  Block in;
  ASSERT_EQ(c.read(2, in), nuk::Io::ok);  // a read right after a write
  EXPECT_EQ(in, filled(2));
  ASSERT_EQ(c.read(3, in), nuk::Io::ok);  // the next block, without a seek
  EXPECT_EQ(in, filled(3));
  ASSERT_EQ(c.write(4, filled(40)), nuk::Io::ok);  // a write right after a read
  ASSERT_EQ(c.read(1, in), nuk::Io::ok);           // backwards
  EXPECT_EQ(in, filled(1));
  ASSERT_EQ(c.read(4, in), nuk::Io::ok);
  EXPECT_EQ(in, filled(40));
  EXPECT_EQ(c.read(5, in), nuk::Io::shortRead);   // past the end
  ASSERT_EQ(c.write(5, filled(5)), nuk::Io::ok);  // after a failed read
  ASSERT_EQ(c.read(5, in), nuk::Io::ok);
  EXPECT_EQ(in, filled(5));
  EXPECT_EQ(c.read(0, in), nuk::Io::seek);
  // Used elsewhere meanwhile: forget() makes the next operation seek.
  std::fseek(fp, 0, SEEK_SET);
  c.forget();
  ASSERT_EQ(c.read(3, in), nuk::Io::ok);
  EXPECT_EQ(in, filled(3));
  std::fclose(fp);
}

}  // namespace
