// SPDX-License-Identifier: LGPL-2.1-or-later
// The matrix pipeline's plane ranges and the caller's scratch buffer, as the whole-study
// reader uses them: a range reads exactly its planes' bytes (not starting on a block), a
// range outside the matrix is refused before any read, and one scratch serves every read.
#include "ecat_matrix.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

TEST(EcatMatrix, PlaneRangesReadTheirPlanesOnly) {
  // Block 3 the subheader, block 4 on the pixels: 3 planes of 5 little-endian int16 values,
  // the file ending right after the last pixel byte.
  constexpr std::size_t kPlane = 5, kPlanes = 3;
  std::vector<unsigned char> file(3 * 512 + kPlane * kPlanes * 2);
  for (std::size_t i = 0; i < kPlane * kPlanes; ++i) {
    file[3 * 512 + 2 * i] = static_cast<unsigned char>(i + 1);
    file[3 * 512 + 2 * i + 1] = static_cast<unsigned char>(i == 7 ? 0x80 : 0);  // one negative
  }
  std::FILE* fp = fmemopen(file.data(), file.size(), "rb");
  ASSERT_NE(fp, nullptr);
  const nuk::ecat::MatrixSource src{
      3, 9, 1, {nuk::ecat::PixelKind::int16, std::endian::little}, kPlane * kPlanes};
  nuk::ecat::PixelScratch scratch;
  struct Case {
    std::size_t first, count;
    nuk::ecat::MatrixStep step;
  };
  const Case cases[] = {
      {0, 3, nuk::ecat::MatrixStep::ok},           {1, 1, nuk::ecat::MatrixStep::ok},
      {2, 1, nuk::ecat::MatrixStep::ok},           {1, 2, nuk::ecat::MatrixStep::ok},
      {2, 2, nuk::ecat::MatrixStep::tooFewBlocks}, {4, 0, nuk::ecat::MatrixStep::tooFewBlocks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first * 10 + c.count);
    nuk::ecat::MatrixPixels px(scratch);
    ASSERT_EQ(px.prepare(src, fp, nuk::ecat::MatrixExtent::pixelBytes, {kPlane, c.first, c.count}),
              c.step);
    if (c.step != nuk::ecat::MatrixStep::ok) continue;
    ASSERT_EQ(px.read(fp), nuk::ecat::MatrixStep::ok);
    std::vector<float> out(c.count * kPlane * 2, -1.0f);
    px.toFloats(0.5f, out.data(), 2);  // every other float: the stride is kept
    for (std::size_t i = 0; i < c.count * kPlane; ++i) {
      const std::size_t p = c.first * kPlane + i;
      const float stored = p == 7 ? static_cast<float>(static_cast<short>(0x8008)) : float(p + 1);
      EXPECT_EQ(out[2 * i], 0.5f * stored) << i;
      EXPECT_EQ(out[2 * i + 1], -1.0f);
    }
  }
  // The whole matrix through the block cursor, as the per-matrix readers take it: the last
  // block only in part in the file.
  nuk::ecat::MatrixPixels whole(scratch);
  ASSERT_EQ(whole.prepare(src, fp, nuk::ecat::MatrixExtent::pixelBytes), nuk::ecat::MatrixStep::ok);
  nuk::BlockCursor cursor(fp);
  ASSERT_EQ(whole.read(cursor), nuk::ecat::MatrixStep::ok);
  std::vector<float> all(kPlane * kPlanes);
  whole.toFloats(1.0f, all.data());
  EXPECT_EQ(all[14], 15.0f);
  std::fclose(fp);
}

}  // namespace
