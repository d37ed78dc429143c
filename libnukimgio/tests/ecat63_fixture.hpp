// SPDX-License-Identifier: LGPL-2.1-or-later
// ECAT 6.3 files built byte by byte for the tests. Offsets and encodings are written out
// here on their own, without the library's layout tables or byte-order code, so that a
// wrong offset or conversion in the library cannot hide behind the same mistake.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ecat_block_fixture.hpp"

namespace ecat63fx {

inline constexpr std::size_t kBlock = 512;

// The 4 file bytes of a real: VAX F-floating in VAX word order, or IEEE little-endian.
inline std::array<std::uint8_t, 4> realBytes(float v, bool vax) {
  std::uint32_t p = std::bit_cast<std::uint32_t>(v);
  if (p == 0) return {0, 0, 0, 0};
  if (!vax)
    return {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
            static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 24)};
  p += 0x01000000u;  // VAX exponent bias is 2 above IEEE
  return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 24),
          static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8)};
}

// Data type codes up to 4 carry VAX reals in their headers when read.
inline bool readsVax(int dataType) { return static_cast<std::int16_t>(dataType) <= 4; }

class Blk : public ecatfx::BlockBuilder<std::endian::little, Blk> {
 public:
  Blk& real(std::size_t off, float v, bool vax) {
    const auto r = realBytes(v, vax);
    std::memcpy(b_.data() + off, r.data(), 4);
    return *this;
  }
};

// A main header that passes every check.
inline Blk mainHeader(int dataType = 2, int fileType = 2) {
  Blk b;
  b.text(0, "ECAT63").i16(50, dataType).i16(54, fileType).real(154, 1.0f, readsVax(dataType));
  return b;
}

struct ImageSub {
  int dataType = 2;
  int dim1 = 4, dim2 = 1;
  float quantScale = 1.0f;
  float calibration = 0.0f;
  std::int32_t frameDuration = 1000;
};

inline Blk imageSubheader(const ImageSub& s) {
  const bool vax = readsVax(s.dataType);
  Blk b;
  b.i16(126, s.dataType).i16(132, s.dim1).i16(134, s.dim2).real(172, s.quantScale, vax);
  b.i32(192, s.frameDuration).real(388, s.calibration, vax);
  return b;
}

struct ScanSub {
  int dataType = 6;
  int dim1 = 4, dim2 = 1;
  float scale = 1.0f;
  std::int32_t frameDuration = 1000;
};

inline Blk scanSubheader(const ScanSub& s) {
  Blk b;
  b.i16(126, s.dataType).i16(132, s.dim1).i16(134, s.dim2);
  b.real(182, s.scale, readsVax(s.dataType)).i32(460, s.frameDuration);
  return b;
}

// Pixels in the stored form of a data type code, padded with zeros to whole blocks.
inline std::vector<std::uint8_t> pixelBlocks(int dataType, const std::vector<double>& values) {
  std::vector<std::uint8_t> out;
  for (double v : values) {
    Blk tmp;
    switch (dataType) {
      case 1:
        out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(v)));
        break;
      case 2:
      case 6:
        tmp.i16(0, static_cast<int>(v));
        out.insert(out.end(), tmp.raw(), tmp.raw() + 2);
        break;
      case 3:
      case 7:
        tmp.i32(0, static_cast<std::int32_t>(v));
        out.insert(out.end(), tmp.raw(), tmp.raw() + 4);
        break;
      case 4:
      case 5:
        tmp.real(0, static_cast<float>(v), dataType == 4);
        out.insert(out.end(), tmp.raw(), tmp.raw() + 4);
        break;
      default:
        break;
    }
  }
  out.resize((out.size() + kBlock - 1) / kBlock * kBlock, 0);
  return out;
}

// One matrix to lay out: its number, subheader block and data blocks.
struct Mat {
  std::int32_t matnum;
  Blk sub;
  std::vector<std::uint8_t> data;  // whole blocks
};

struct Placed {
  std::int32_t matnum, startblk, endblk;
};

// A whole file: block 1 the main header, directory blocks from block 2, and the matrices in
// order after them. Directory blocks hold 31 entries; a new one is placed right after the
// last matrix of the previous one, as ecat63Matenter places it.
class File {
 public:
  explicit File(const Blk& main) : bytes(main.bytes().begin(), main.bytes().end()) {}

  std::vector<std::uint8_t> bytes;
  std::vector<Placed> placed;
  std::vector<int> dirBlocks;

  void put(int block, const Blk& b) { put(block, b.bytes().data(), kBlock); }
  void put(int block, const std::uint8_t* p, std::size_t n) {
    const std::size_t off = static_cast<std::size_t>(block - 1) * kBlock;
    if (bytes.size() < off + n) bytes.resize((off + n + kBlock - 1) / kBlock * kBlock, 0);
    std::copy(p, p + n, bytes.begin() + static_cast<std::ptrdiff_t>(off));
  }
  std::int32_t word(int block, int w) const {
    const std::size_t off = static_cast<std::size_t>(block - 1) * kBlock + 4 * w;
    return static_cast<std::int32_t>(bytes[off] | (bytes[off + 1] << 8) | (bytes[off + 2] << 16) |
                                     (static_cast<std::uint32_t>(bytes[off + 3]) << 24));
  }
  void setWord(int block, int w, std::int32_t v) {
    const std::size_t off = static_cast<std::size_t>(block - 1) * kBlock + 4 * w;
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes[off + i] = static_cast<std::uint8_t>(u >> (8 * i));
  }
  void setEntry(int block, int slot, std::int32_t matnum, std::int32_t start, std::int32_t end,
                std::int32_t status = 1) {
    setWord(block, 4 + 4 * slot, matnum);
    setWord(block, 5 + 4 * slot, start);
    setWord(block, 6 + 4 * slot, end);
    setWord(block, 7 + 4 * slot, status);
  }

  // Lays out the matrices after an empty directory in block 2.
  void layout(const std::vector<Mat>& mats) {
    int dir = 2;
    newDir(dir, 0);
    int next = 3, used = 0;
    for (const Mat& m : mats) {
      if (used == 31) {
        setWord(dir, 1, next);
        newDir(next, dir);
        dir = next++;
        used = 0;
      }
      const int start = next;
      put(start, m.sub);
      if (!m.data.empty()) put(start + 1, m.data.data(), m.data.size());
      const int end = start + static_cast<int>(m.data.size() / kBlock);
      setEntry(dir, used, m.matnum, start, end);
      ++used;
      setWord(dir, 0, 31 - used);
      setWord(dir, 3, used);
      placed.push_back({m.matnum, start, end});
      next = end + 1;
    }
  }

 private:
  void newDir(int block, int prev) {
    put(block, Blk{});
    setWord(block, 0, 31);
    setWord(block, 1, 2);
    setWord(block, 2, prev);
    dirBlocks.push_back(block);
  }
};

// A file of about `bytes` bytes that is mostly directory: full directory blocks chained one
// after the other from block 2, their entries (matrix numbers of many planes and frames, in
// no order) all naming one small image matrix after the chain. What a long study's matrix
// list costs to read and sort shows on it.
inline std::vector<std::uint8_t> chainedDirectoryFile(std::size_t bytes);

// Matrix number as the format packs it: frame 0-11, bed 12-15, plane 16-23, gate 24-29,
// data 30-31.
inline std::int32_t matnum(int frame, int plane, int gate = 0, int data = 0, int bed = 0) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(frame) | (static_cast<std::uint32_t>(bed) << 12) |
      (static_cast<std::uint32_t>(plane) << 16) | (static_cast<std::uint32_t>(gate) << 24) |
      (static_cast<std::uint32_t>(data) << 30));
}

inline std::vector<std::uint8_t> chainedDirectoryFile(std::size_t bytes) {
  const int dirBlocks = std::max(1, static_cast<int>(bytes / kBlock) - 3);
  const int sub = 2 + dirBlocks;  // the matrix: its subheader, then one data block
  File file(mainHeader(2, 2));
  ImageSub s;
  s.dim1 = 4;
  s.dim2 = 4;
  file.put(sub, imageSubheader(s));
  file.put(sub + 1, Blk{});
  std::uint32_t seed = 12345;
  for (int d = 0; d < dirBlocks; ++d) {
    const int block = 2 + d;
    file.put(block, Blk{});
    file.setWord(block, 0, 0);
    file.setWord(block, 1, d + 1 < dirBlocks ? block + 1 : 2);
    file.setWord(block, 2, d == 0 ? 0 : block - 1);
    file.setWord(block, 3, 31);
    for (int slot = 0; slot < 31; ++slot) {
      seed = seed * 1664525u + 1013904223u;
      const int frame = static_cast<int>(seed >> 20) % 4095 + 1;
      const int plane = static_cast<int>(seed >> 8) % 255 + 1;
      file.setEntry(block, slot, matnum(frame, plane), sub, sub + 1);
    }
  }
  return file.bytes;
}

}  // namespace ecat63fx
