// SPDX-License-Identifier: LGPL-2.1-or-later
// The matrix pipeline shared by the ECAT readers: after each format has read its subheader,
// the data blocks that the pixel count needs are read from the blocks of the matrix's
// directory entry, and their pixels become scaled floats in a caller's destination with a
// stride. Byte order, pixel kind, scale and the number of subheader blocks are parameters;
// every format maps the steps' results to its own codes and messages.
//
//   nuk::ecat::MatrixSource src{first_block, last_block, 1, dataType(h.data_type).pixel,
//                               pixelCount};
//   nuk::ecat::MatrixPixels px;
//   switch (px.prepare(src, fp)) { ... }      // noData, badType, tooFewBlocks, noBuffer, shortRead
//   nuk::BlockCursor cursor(fp, first_block + 1, true);  // the subheader read left it there
//   switch (px.read(cursor)) { ... }          // seek, shortRead
//   px.toFloats(scale, dest, stride);         // dest[i * stride], i < src.pixels
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ecat_pixels.hpp"
#include "nuk/blockio.hpp"
#include "nuk/memory.hpp"

namespace nuk::ecat {

struct MatrixSource {
  std::int64_t firstBlock;  // the first subheader block (startblk of the directory entry)
  std::int64_t lastBlock;   // the matrix's last block (endblk), inclusive
  int subheaderBlocks;      // blocks before the data: 1, or 2 for an ECAT 7 3D scan
  PixelForm pixel;          // the stored pixels
  std::size_t pixels;       // pixel count of the subheader, at least 1
};

enum class MatrixStep {
  ok,
  noData,        // the entry has no data block: nothing to read, not a failure
  badType,       // the pixel kind is none (checked after noData)
  tooFewBlocks,  // the entry's data blocks hold fewer pixels than the subheader asks
  noBuffer,      // the block buffer was not allocated
  seek,          // positioning on the first data block failed
  shortRead,     // fewer bytes than the needed blocks (or the file is shorter than them)
};

// What of the last needed block must be in the file: all of it, or only the bytes of its
// pixels (ECAT 7, whose files may end right after the last pixel byte).
enum class MatrixExtent { wholeBlocks, pixelBytes };

class MatrixPixels {
 public:
  // Checks the entry against the pixel count and allocates a buffer for the blocks those
  // pixels need: never the whole range the directory claims, so a damaged entry costs no
  // more than its subheader says. A large read is first compared with the stream's size
  // (shortRead), so that a huge pixel count in a small file sizes no buffer.
  MatrixStep prepare(const MatrixSource& src, std::FILE* fp,
                     MatrixExtent extent = MatrixExtent::wholeBlocks) noexcept;
  // The data blocks, through the cursor (no seek when it already stands at the first one).
  MatrixStep read(BlockCursor& cursor) noexcept;
  // dest[i * stride] = pixel i converted to float, times scale, for every pixel.
  void toFloats(float scale, float* dest, std::size_t stride = 1) const noexcept;

  std::int64_t firstDataBlock() const noexcept { return first_; }
  std::int64_t blocksToRead() const noexcept { return blocks_; }

 private:
  CBuffer<std::byte> buf_;
  std::size_t bytes_ = 0;
  std::int64_t first_ = 0, blocks_ = 0;
  PixelForm form_{PixelKind::none, std::endian::little};
  std::size_t pixels_ = 0;
};

}  // namespace nuk::ecat
