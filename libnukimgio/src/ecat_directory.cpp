// SPDX-License-Identifier: LGPL-2.1-or-later
#include "ecat_directory.hpp"

#include <climits>
#include <new>
#include <span>
#include <vector>

#include "nuk/byteorder.hpp"

namespace nuk::ecat {

namespace {

struct ChainBlock {
  std::int64_t block;
  DirWords words;
};

struct Range {
  std::int64_t first, last;
};

// The free and used counters come from the file and may hold anything: they wrap rather
// than overflow.
void addToCounter(std::int32_t& counter, std::int32_t delta) noexcept {
  counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) +
                                      static_cast<std::uint32_t>(delta));
}

// The largest block the chain uses, or -1 for a directory that a new matrix cannot be
// placed in safely: an entry running backwards or starting in block 1 or 2, or two ranges
// (entries, directory blocks, blocks 1 and 2) that share a block.
std::int64_t largestUsedBlock(const std::vector<ChainBlock>& chain) {
  std::vector<Range> ranges;
  ranges.reserve(chain.size() * (kDirEntries + 1) + 1);
  ranges.push_back({1, kFirstDirBlock});
  for (const ChainBlock& b : chain) {
    if (b.block != kFirstDirBlock) ranges.push_back({b.block, b.block});
    for (int slot = 0; slot < kDirEntries; ++slot) {
      const DirEntry e = dirEntry(b.words, slot);
      if (e.matnum == 0) continue;
      if (e.startblk <= kFirstDirBlock || e.endblk < e.startblk) return -1;
      ranges.push_back({e.startblk, e.endblk});
    }
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.first < b.first; });
  std::int64_t largest = 0;
  for (const Range& r : ranges) {
    if (r.first <= largest) return -1;
    largest = r.last;
  }
  return largest;
}

// The directory block and slot of the first entry numbered matnum, or {chain.size(), -1}.
struct Slot {
  std::size_t at;
  int slot;
};
Slot findEntry(const std::vector<ChainBlock>& chain, std::int32_t matnum) noexcept {
  for (std::size_t at = 0; at < chain.size(); ++at)
    for (int slot = 0; slot < kDirEntries; ++slot)
      if (chain[at].words[dirEntryWord(slot)] == matnum) return {at, slot};
  return {chain.size(), -1};
}

int enter(std::FILE* fp, const DirFormat& fmt, std::int32_t matnum, int dataBlocks,
          Rewrite rewrite) {
  std::vector<ChainBlock> chain;
  const Walk walk = walkDirectory(fp, fmt.order, [&chain](std::int64_t block, const DirWords& w) {
    chain.push_back({block, w});
    return true;
  });
  if (walk != Walk::ok) return 0;
  const std::int64_t largest = largestUsedBlock(chain);
  if (largest < kFirstDirBlock) return 0;

  BlockCursor cursor(fp);
  std::size_t at = 0;  // the directory block of the chain being scanned
  std::int64_t c = largest + 1;
  int chosen = -1;
  if (rewrite == Rewrite::moveEntry) {
    const Slot found = findEntry(chain, matnum);
    if (found.slot >= 0) {
      at = found.at;
      chosen = found.slot;
      DirWords& dir = chain[at].words;
      const std::size_t w = dirEntryWord(chosen);
      if (std::int64_t{dir[w + 2]} - dir[w + 1] >= dataBlocks) c = dir[w + 1];
      addToCounter(dir[kDirFreeWord], 1);  // undone when the slot is filled below
      addToCounter(dir[kDirUsedWord], -1);
    }
  }
  bool added = false;  // a new directory block, to be linked from the one before it
  while (chosen < 0) {
    DirWords& dir = chain[at].words;
    for (int slot = 0; slot < kDirEntries && chosen < 0; ++slot) {
      const std::size_t w = dirEntryWord(slot);
      const std::int32_t num = dir[w];
      const std::int64_t first = dir[w + 1], last = dir[w + 2];
      if (num == 0) {
        chosen = slot;
      } else if (num == matnum && last - first >= dataBlocks) {
        c = first;
        addToCounter(dir[kDirFreeWord], 1);  // undone when the slot is filled below
        addToCounter(dir[kDirUsedWord], -1);
        chosen = slot;
      } else if (num == matnum) {
        // Too small: the old copy stays in the file but is no longer this matrix.
        dir[w] = fmt.replaced;
        if (writeDirBlock(cursor, chain[at].block, fmt.order, dir) != Io::ok) return 0;
      }
    }
    if (chosen >= 0) break;
    if (at + 1 < chain.size()) {
      ++at;
      continue;
    }
    // The chain is full: a new directory block goes after the largest block in use, and the
    // new matrix right after it. The block before it names it only once it is on disk
    // (below), so a failure leaves the chain as it was, not pointing at a block never written.
    if (c >= INT_MAX) return 0;
    added = true;
    DirWords fresh{};
    fresh[kDirFreeWord] = kDirEntries;
    fresh[kDirNextWord] = static_cast<std::int32_t>(kFirstDirBlock);
    fresh[kDirPrevWord] = static_cast<std::int32_t>(chain[at].block);
    chain.push_back({c, fresh});
    ++at;
    c = c + 1;
  }
  // The matrix must fit the block numbers the directory can hold.
  if (c + dataBlocks > INT_MAX) return 0;
  DirWords& dir = chain[at].words;
  const std::size_t w = dirEntryWord(chosen);
  dir[w] = matnum;
  dir[w + 1] = static_cast<std::int32_t>(c);
  dir[w + 2] = static_cast<std::int32_t>(c + dataBlocks);
  dir[w + 3] = 1;
  addToCounter(dir[kDirFreeWord], -1);
  addToCounter(dir[kDirUsedWord], 1);
  if (writeDirBlock(cursor, chain[at].block, fmt.order, dir) != Io::ok) return 0;
  if (added) {
    // Out of the stream's buffer first, so that a full device fails here, with the chain
    // still closed at the block before.
    if (std::fflush(fp) != 0) return 0;
    DirWords& before = chain[at - 1].words;
    before[kDirNextWord] = static_cast<std::int32_t>(chain[at].block);
    if (writeDirBlock(cursor, chain[at - 1].block, fmt.order, before) != Io::ok) return 0;
  }
  return static_cast<int>(c);
}

}  // namespace

DirWords emptyDirectory() noexcept {
  DirWords w{};
  w[kDirFreeWord] = kDirEntries;
  w[kDirNextWord] = static_cast<std::int32_t>(kFirstDirBlock);
  return w;
}

Io readDirBlock(BlockCursor& cursor, std::int64_t block, std::endian order,
                DirWords& words) noexcept {
  std::array<std::byte, kBlockSize> raw;
  if (Io io = cursor.read(block, raw); io != Io::ok) return io;
  for (std::size_t i = 0; i < kDirWords; ++i)
    words[i] = load<std::int32_t>(raw.data() + 4 * i, order);
  return Io::ok;
}

Io writeDirBlock(BlockCursor& cursor, std::int64_t block, std::endian order,
                 const DirWords& words) noexcept {
  std::array<std::byte, kBlockSize> raw;
  for (std::size_t i = 0; i < kDirWords; ++i)
    store<std::int32_t>(raw.data() + 4 * i, words[i], order);
  return cursor.write(block, raw);
}

int enterMatrix(std::FILE* fp, const DirFormat& fmt, std::int32_t matnum, int dataBlocks,
                Rewrite rewrite) noexcept {
  if (fp == nullptr || dataBlocks < 1) return 0;
  try {
    return enter(fp, fmt, matnum, dataBlocks, rewrite);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace nuk::ecat
