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
//
// A reader of many matrices (the whole-study reader) keeps one PixelScratch for all of them
// and reads a range of planes at a time:
//   nuk::ecat::PixelScratch scratch;
//   nuk::ecat::MatrixPixels px(scratch);
//   px.prepare(src, fp, MatrixExtent::pixelBytes, {planePixels, z, 1});
//   px.read(fp);                              // the bytes of planes z .. z + count - 1
//   px.toFloats(scale, dest, stride);         // their pixels
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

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

// A byte buffer kept across matrices: grown only when a read needs more than it holds.
class PixelScratch {
 public:
  std::byte* reserve(std::size_t bytes) noexcept {
    if (bytes > size_ || !buf_) {
      buf_ = mallocBuffer<std::byte>(bytes > 0 ? bytes : 1);
      size_ = buf_ ? bytes : 0;
    }
    return buf_.get();
  }

 private:
  CBuffer<std::byte> buf_;
  std::size_t size_ = 0;
};

// Planes first .. first + count - 1 of planePixels pixels each; planePixels 0: the whole
// matrix.
struct PlaneRange {
  std::size_t planePixels = 0, first = 0, count = 0;
};

class MatrixPixels {
 public:
  MatrixPixels() noexcept : scratch_(&own_) {}
  explicit MatrixPixels(PixelScratch& scratch) noexcept : scratch_(&scratch) {}
  MatrixPixels(const MatrixPixels&) = delete;
  MatrixPixels& operator=(const MatrixPixels&) = delete;

  // Checks the entry against the pixel count and allocates a buffer for the blocks those
  // pixels need: never the whole range the directory claims, so a damaged entry costs no
  // more than its subheader says. A large read is first compared with the stream's size
  // (shortRead), so that a huge pixel count in a small file sizes no buffer.
  // A plane range (checked against src.pixels: tooFewBlocks when outside) reads only the
  // bytes of those planes.
  MatrixStep prepare(const MatrixSource& src, std::FILE* fp,
                     MatrixExtent extent = MatrixExtent::wholeBlocks,
                     PlaneRange planes = {}) noexcept;
  // The data blocks, through the cursor (no seek when it already stands at the first one).
  MatrixStep read(BlockCursor& cursor) noexcept;
  // The bytes prepared, from wherever the stream stands (a plane range need not start on a
  // block).
  MatrixStep read(std::FILE* fp) noexcept;
  // dest[i * stride] = pixel i (of the range) converted to float, times scale.
  void toFloats(float scale, float* dest, std::size_t stride = 1) const noexcept;

  std::int64_t firstDataBlock() const noexcept { return first_; }
  std::int64_t blocksToRead() const noexcept { return blocks_; }

 private:
  PixelScratch own_;
  PixelScratch* scratch_;
  std::byte* buf_ = nullptr;
  std::size_t bytes_ = 0;
  std::int64_t offset_ = 0;  // of the first byte to read
  std::int64_t first_ = 0, blocks_ = 0;
  PixelForm form_{PixelKind::none, std::endian::little};
  std::size_t pixels_ = 0;
};

// Pixel data written a run of whole blocks at a time: fill(first, count, out) puts pixels
// first to first + count - 1 into out in file order; the rest of the last block is zero. The
// run buffer takes up to 1 MB from the heap (few write calls for a large matrix), or, when
// that cannot be had, 32 KB on the stack: a matrix is never refused for want of a buffer.
constexpr std::size_t kStackRunBytes = 64 * kBlockSize;
constexpr std::size_t kHeapRunBytes = 2048 * kBlockSize;

// The one pixel-write run of both formats' matrix writers.
template <class Fill>
Io writePixels(BlockCursor& cursor, std::int64_t block, std::size_t pxlNr, std::size_t pxlSize,
               Fill&& fill) noexcept {
  alignas(16) std::array<std::byte, kStackRunBytes> stackRun;
  const std::size_t total = pxlNr * pxlSize;  // below 2^33: the count is an int
  const std::size_t wanted =
      std::min(kHeapRunBytes, (total + kBlockSize - 1) / kBlockSize * kBlockSize);
  CBuffer<std::byte> heapRun;
  if (wanted > kStackRunBytes) heapRun = mallocBuffer<std::byte>(wanted);
  std::byte* run = heapRun ? heapRun.get() : stackRun.data();  // malloc aligns for any pixel
  const std::size_t runBytes = heapRun ? wanted : kStackRunBytes;
  const std::size_t perRun = runBytes / pxlSize;
  for (std::size_t done = 0; done < pxlNr;) {
    const std::size_t count = std::min(pxlNr - done, perRun);
    const std::size_t bytes = count * pxlSize;
    const std::size_t whole = (bytes + kBlockSize - 1) / kBlockSize * kBlockSize;
    fill(done, count, run);
    std::memset(run + bytes, 0, whole - bytes);
    if (Io io = cursor.write(block, std::span<const std::byte>(run, whole)); io != Io::ok)
      return io;
    done += count;
    block += static_cast<std::int64_t>(whole / kBlockSize);
  }
  return Io::ok;
}

// The longest file name the matrix file creators take: its backup name (one more
// character) and the terminating NUL fit 1024 bytes.
inline constexpr std::size_t kMaxFileName = 1022;

}  // namespace nuk::ecat
