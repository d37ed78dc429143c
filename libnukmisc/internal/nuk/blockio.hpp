// SPDX-License-Identifier: LGPL-2.1-or-later
// 512-byte blocks of ECAT files, numbered from 1: block n starts at byte (n - 1) * 512.
// Offsets are 64-bit, so a block number near 2^31 never wraps to a small offset.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>

namespace nuk {

inline constexpr std::size_t kBlockSize = 512;

enum class Io { ok, seek, shortRead, write };

// Byte offset of a block, or -1 for a block number that names no position in a file.
constexpr std::int64_t blockOffset(std::int64_t block) noexcept {
  if (block < 1) return -1;
  constexpr std::int64_t kMaxBlock =
      std::numeric_limits<std::int64_t>::max() / static_cast<std::int64_t>(kBlockSize);
  if (block - 1 > kMaxBlock) return -1;
  return (block - 1) * static_cast<std::int64_t>(kBlockSize);
}

inline Io seekBlock(std::FILE* fp, std::int64_t block) noexcept {
  const std::int64_t off = blockOffset(block);
  if (fp == nullptr || off < 0) return Io::seek;
  if (static_cast<std::uint64_t>(off) >
      static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
    return Io::seek;
  return fseeko(fp, static_cast<off_t>(off), SEEK_SET) == 0 ? Io::ok : Io::seek;
}

// Reads out.size() bytes starting at the first byte of firstBlock.
inline Io readBlocks(std::FILE* fp, std::int64_t firstBlock, std::span<std::byte> out) noexcept {
  if (Io io = seekBlock(fp, firstBlock); io != Io::ok) return io;
  if (out.empty()) return Io::ok;
  return std::fread(out.data(), 1, out.size(), fp) == out.size() ? Io::ok : Io::shortRead;
}

// Writes in.size() bytes starting at the first byte of firstBlock.
inline Io writeBlocks(std::FILE* fp, std::int64_t firstBlock,
                      std::span<const std::byte> in) noexcept {
  if (Io io = seekBlock(fp, firstBlock); io != Io::ok) return io;
  if (in.empty()) return Io::ok;
  return std::fwrite(in.data(), 1, in.size(), fp) == in.size() ? Io::ok : Io::write;
}

// Several block reads and writes on one stream within one call: the seek before an operation
// is made only when the stream is not already at its block, or when the last operation went
// the other way (C requires a positioning call between a read and a write on an update
// stream). A seek reaches the kernel even when it names the position the stream is at, so a
// run of consecutive blocks costs one seek instead of one per block. The cursor knows only
// its own operations: make a new one (or call forget()) after the stream was used elsewhere.
class BlockCursor {
 public:
  explicit BlockCursor(std::FILE* fp) noexcept : fp_(fp) {}
  // The stream stands at the first byte of block after a read (or a write) made elsewhere.
  BlockCursor(std::FILE* fp, std::int64_t block, bool lastWasRead) noexcept
      : fp_(fp), at_(block), last_(lastWasRead ? Last::read : Last::write) {}

  Io read(std::int64_t firstBlock, std::span<std::byte> out) noexcept {
    if (Io io = position(firstBlock, Last::read); io != Io::ok) return io;
    if (out.empty()) return Io::ok;
    const bool whole = std::fread(out.data(), 1, out.size(), fp_) == out.size();
    advance(firstBlock, out.size(), whole);
    return whole ? Io::ok : Io::shortRead;
  }
  Io write(std::int64_t firstBlock, std::span<const std::byte> in) noexcept {
    if (Io io = position(firstBlock, Last::write); io != Io::ok) return io;
    if (in.empty()) return Io::ok;
    const bool whole = std::fwrite(in.data(), 1, in.size(), fp_) == in.size();
    advance(firstBlock, in.size(), whole);
    return whole ? Io::ok : Io::write;
  }
  void forget() noexcept { last_ = Last::none; }
  std::FILE* stream() const noexcept { return fp_; }

 private:
  enum class Last { none, read, write };
  Io position(std::int64_t block, Last op) noexcept {
    if (last_ == op && at_ == block && fp_ != nullptr) return Io::ok;
    last_ = Last::none;
    if (Io io = seekBlock(fp_, block); io != Io::ok) return io;
    at_ = block;
    last_ = op;
    return Io::ok;
  }
  // After a whole run of whole blocks the stream stands at the next block; after anything
  // else the next operation seeks.
  void advance(std::int64_t block, std::size_t bytes, bool whole) noexcept {
    if (whole && bytes % kBlockSize == 0) {
      at_ = block + static_cast<std::int64_t>(bytes / kBlockSize);
    } else {
      last_ = Last::none;
    }
  }

  std::FILE* fp_;
  std::int64_t at_ = -1;
  Last last_ = Last::none;
};

// Size of the stream in bytes, or -1; the position is restored.
inline std::int64_t streamSize(std::FILE* fp) noexcept {
  if (fp == nullptr) return -1;
  const off_t here = ftello(fp);
  if (here < 0 || fseeko(fp, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(fp);
  if (fseeko(fp, here, SEEK_SET) != 0) return -1;
  return end;
}

}  // namespace nuk
