// SPDX-License-Identifier: LGPL-2.1-or-later
// 512-byte blocks of ECAT files, numbered from 1: block n starts at byte (n - 1) * 512.
// Offsets are 64-bit, so a block number near 2^31 never wraps to a small offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>
#include <sys/types.h>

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
inline Io writeBlocks(std::FILE* fp, std::int64_t firstBlock, std::span<const std::byte> in) noexcept {
  if (Io io = seekBlock(fp, firstBlock); io != Io::ok) return io;
  if (in.empty()) return Io::ok;
  return std::fwrite(in.data(), 1, in.size(), fp) == in.size() ? Io::ok : Io::write;
}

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
