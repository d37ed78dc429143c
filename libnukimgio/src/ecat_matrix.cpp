// SPDX-License-Identifier: LGPL-2.1-or-later
#include "ecat_matrix.hpp"

#include <limits>
#include <span>

namespace nuk::ecat {

namespace {

// Reads up to this size are allocated without asking the stream's size first: asking costs
// seeks, which ordinary matrices need not pay.
constexpr std::uint64_t kUncheckedBytes = 16u << 20;

}  // namespace

MatrixStep MatrixPixels::prepare(const MatrixSource& src, std::FILE* fp, MatrixExtent extent,
                                 PlaneRange planes) noexcept {
  // In 64 bits: the block numbers come from the directory and may be anything.
  const std::int64_t dataBlocks = src.lastBlock - src.firstBlock + 1 - src.subheaderBlocks;
  if (dataBlocks < 1) return MatrixStep::noData;
  const std::size_t width = pixelBytes(src.pixel.kind);
  if (width == 0) return MatrixStep::badType;
  const auto have = static_cast<std::uint64_t>(dataBlocks) * kBlockSize;
  if (have / width < src.pixels) return MatrixStep::tooFewBlocks;
  // The pixels fit the entry, so this many bytes fit 64 bits.
  const std::uint64_t needed = static_cast<std::uint64_t>(src.pixels) * width;
  const std::uint64_t blocks = (needed + kBlockSize - 1) / kBlockSize;
  first_ = src.firstBlock + src.subheaderBlocks;
  blocks_ = static_cast<std::int64_t>(blocks);
  form_ = src.pixel;
  pixels_ = src.pixels;
  std::uint64_t skip = 0;
  std::uint64_t bytes = extent == MatrixExtent::pixelBytes ? needed : blocks * kBlockSize;
  if (planes.planePixels != 0) {
    // first + count <= pixels / planePixels, without an overflow of the products.
    const std::size_t whole = src.pixels / planes.planePixels;
    if (planes.first > whole || planes.count > whole - planes.first)
      return MatrixStep::tooFewBlocks;
    pixels_ = planes.count * planes.planePixels;
    skip = static_cast<std::uint64_t>(planes.first) * planes.planePixels * width;
    bytes = static_cast<std::uint64_t>(pixels_) * width;
  }
  offset_ = blockOffset(first_);
  if (offset_ < 0) return MatrixStep::seek;
  offset_ += static_cast<std::int64_t>(skip);
  if (bytes > kUncheckedBytes) {
    const std::int64_t size = streamSize(fp);
    const std::uint64_t end = static_cast<std::uint64_t>(offset_) + bytes;
    if (size >= 0 && end > static_cast<std::uint64_t>(size)) return MatrixStep::shortRead;
  }
  if (bytes > std::numeric_limits<std::size_t>::max()) return MatrixStep::noBuffer;
  bytes_ = static_cast<std::size_t>(bytes);
  buf_ = scratch_->reserve(bytes_);
  return buf_ != nullptr ? MatrixStep::ok : MatrixStep::noBuffer;
}

MatrixStep MatrixPixels::read(BlockCursor& cursor) noexcept {
  switch (cursor.read(first_, std::span<std::byte>(buf_, bytes_))) {
    case Io::ok:
      return MatrixStep::ok;
    case Io::seek:
      return MatrixStep::seek;
    default:
      return MatrixStep::shortRead;
  }
}

MatrixStep MatrixPixels::read(std::FILE* fp) noexcept {
  if (fp == nullptr || fseeko(fp, static_cast<off_t>(offset_), SEEK_SET) != 0)
    return MatrixStep::seek;
  return std::fread(buf_, 1, bytes_, fp) == bytes_ ? MatrixStep::ok : MatrixStep::shortRead;
}

void MatrixPixels::toFloats(float scale, float* dest, std::size_t stride) const noexcept {
  storedPixelsToFloat(std::span<const std::byte>(buf_, bytes_), form_, scale, dest, pixels_,
                      stride);
}

}  // namespace nuk::ecat
