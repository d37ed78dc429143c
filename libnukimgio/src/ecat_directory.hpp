// SPDX-License-Identifier: LGPL-2.1-or-later
// The matrix directory of ECAT files: a chain of 512-byte blocks from block 2, each 128
// int32 words (free slots, next block, previous block, slots in use, then 31 entries of
// matrix number, first block, last block, status). ECAT 6.3 stores the words little-endian,
// ECAT 7 big-endian; the matrix number coding differs too. Both are parameters, so the
// ECAT 6.3 and ECAT 7 directory readers and writers share the walk, the placement of a new
// matrix and the sorts.
//
//   const nuk::ecat::DirFormat fmt{std::endian::big, decodeEcat7Matnum, -1};
//   // every directory block in chain order; return false to stop the walk
//   nuk::ecat::Walk w = nuk::ecat::walkDirectory(fp, fmt.order,
//       [&](std::int64_t block, const nuk::ecat::DirWords& words) {
//         for (int slot = 0; slot < nuk::ecat::kDirEntries; ++slot) {
//           const nuk::ecat::DirEntry e = nuk::ecat::dirEntry(words, slot);
//           if (e.matnum != 0) list.push_back(e);
//         }
//         return true;
//       });
//   int first = nuk::ecat::enterMatrix(fp, fmt, matnum, dataBlocks);  // 0: failure
//   nuk::ecat::sortEntries(entries, n, fmt.decode, nuk::ecat::SortKey::planeFirst);
//
// walkDirectory may throw std::bad_alloc (it remembers the blocks it passed); enterMatrix
// catches it and fails with 0.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <unordered_set>

#include "nuk/blockio.hpp"

namespace nuk::ecat {

inline constexpr std::size_t kDirWords = 128;
inline constexpr std::size_t kDirFreeWord = 0, kDirNextWord = 1, kDirPrevWord = 2, kDirUsedWord = 3;
inline constexpr int kDirEntries = 31;
inline constexpr std::int64_t kFirstDirBlock = 2;
constexpr std::size_t dirEntryWord(int slot) noexcept {
  return 4 + 4 * static_cast<std::size_t>(slot);
}

using DirWords = std::array<std::int32_t, kDirWords>;

struct DirEntry {
  std::int32_t matnum, startblk, endblk, status;
};
constexpr DirEntry dirEntry(const DirWords& w, int slot) noexcept {
  const std::size_t i = dirEntryWord(slot);
  return {w[i], w[i + 1], w[i + 2], w[i + 3]};
}

// A decoded matrix number.
struct Matval {
  int frame, plane, gate, data, bed;
};

struct DirFormat {
  std::endian order;                               // of the directory words
  Matval (*decode)(std::int32_t matnum) noexcept;  // the format's matrix number coding
  std::int32_t replaced;  // the number given to an entry whose matrix was moved elsewhere
};

// The first block of a new file's directory: 31 free slots, the chain closed on block 2.
DirWords emptyDirectory() noexcept;

Io readDirBlock(BlockCursor& cursor, std::int64_t block, std::endian order,
                DirWords& words) noexcept;
Io writeDirBlock(BlockCursor& cursor, std::int64_t block, std::endian order,
                 const DirWords& words) noexcept;

enum class Walk {
  ok,          // the chain came back to block 2
  seekFirst,   // block 2 cannot be reached
  shortBlock,  // a directory block was not read whole
  stopped,     // onBlock returned false
  badNext,     // the next block cannot be reached, or the chain returns to a block other
               // than 2 that it already passed
};

// Gives every directory block of the chain, in chain order, to onBlock(block, words);
// beforeRead(block) is called before each block is read.
struct NoHook {
  void operator()(std::int64_t) const noexcept {}
};
template <class OnBlock, class BeforeRead = NoHook>
Walk walkDirectory(std::FILE* fp, std::endian order, OnBlock&& onBlock,
                   BeforeRead&& beforeRead = {}) {
  BlockCursor cursor(fp);
  std::unordered_set<std::int64_t> seen;
  std::int64_t block = kFirstDirBlock;
  for (;;) {
    beforeRead(block);
    DirWords words;
    switch (readDirBlock(cursor, block, order, words)) {
      case Io::ok:
        break;
      case Io::seek:
        return block == kFirstDirBlock ? Walk::seekFirst : Walk::badNext;
      default:
        return Walk::shortBlock;
    }
    if (!onBlock(block, static_cast<const DirWords&>(words))) return Walk::stopped;
    seen.insert(block);
    const std::int64_t next = words[kDirNextWord];
    if (next == kFirstDirBlock) return Walk::ok;
    if (seen.count(next) != 0 || blockOffset(next) < 0) return Walk::badNext;
    block = next;
  }
}

// Finds the blocks for a matrix of dataBlocks data blocks and records it in the directory on
// disk; returns its first block (the subheader block), or 0. An entry of the same number
// met before the first free slot is reused when it has room, and otherwise given the number
// fmt.replaced (and written back at once); a new matrix is placed after the largest block
// that any entry or directory block of the chain uses, and a new directory block is added
// there when the chain is full (written and flushed before the chain is linked to it). A directory
// whose entries run backwards, start in blocks 1 or 2, or overlap each other or a directory block
// is refused, as is a chain that cannot be read whole: a new matrix would otherwise be written over
// live data.
//
// Rewrite::moveEntry (ECAT 7, whose readers take every entry as a matrix whatever its status
// and number): the first entry of the same number anywhere in the chain is the matrix's; it
// is reused when it has room, and otherwise updated in place to the blocks of the new copy
// after the largest block in use (the old blocks stay unused); only a matrix number not in
// the chain takes the first free slot.
enum class Rewrite { markReplaced, moveEntry };
int enterMatrix(std::FILE* fp, const DirFormat& fmt, std::int32_t matnum, int dataBlocks,
                Rewrite rewrite = Rewrite::markReplaced) noexcept;

// Sorts by plane then frame, or by frame then plane, with the format's decoding; other
// fields are not keys, and entries of equal keys keep their order. O(n log n).
enum class SortKey { planeFirst, frameFirst };
template <class Entry>
void sortEntries(Entry* entries, std::size_t n, Matval (*decode)(std::int32_t) noexcept,
                 SortKey key) noexcept {
  if (entries == nullptr || n < 2) return;
  const auto keyOf = [decode, key](const Entry& e) {
    const Matval v = decode(e.matnum);
    const auto major = static_cast<std::int64_t>(key == SortKey::planeFirst ? v.plane : v.frame);
    const auto minor = static_cast<std::int64_t>(key == SortKey::planeFirst ? v.frame : v.plane);
    return major * (std::int64_t{1} << 32) + minor;
  };
  // Each key decoded once: the entries are sorted beside their keys where there is room for
  // them, in place otherwise.
  struct Keyed {
    std::int64_t key;
    Entry entry;
  };
  std::unique_ptr<Keyed[]> keyed(new (std::nothrow) Keyed[n]);
  if (!keyed) {
    std::stable_sort(entries, entries + n,
                     [&keyOf](const Entry& a, const Entry& b) { return keyOf(a) < keyOf(b); });
    return;
  }
  for (std::size_t i = 0; i < n; ++i) keyed[i] = {keyOf(entries[i]), entries[i]};
  std::stable_sort(keyed.get(), keyed.get() + n,
                   [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  for (std::size_t i = 0; i < n; ++i) entries[i] = keyed[i].entry;
}

// The matrix list records of both formats (matrix_nr, matrix_space, entries from malloc).
// Room for one more directory block's entries: 128 at first, then the space doubles (at
// least a block's worth more), so a long chain costs O(n) copies, not O(n^2). A failed
// allocation leaves the list as it was.
template <class List>
bool makeListRoom(List& list) noexcept {
  constexpr int kStep = 128;
  if (list.matrix_space - list.matrix_nr >= kDirEntries && list.entries != nullptr) return true;
  if (list.matrix_space > INT_MAX / 2) return false;
  const int space = std::max(2 * list.matrix_space, list.matrix_nr + kStep);
  void* p = std::realloc(list.entries, static_cast<std::size_t>(space) * sizeof *list.entries);
  if (p == nullptr) return false;
  list.entries = static_cast<decltype(list.entries)>(p);
  list.matrix_space = space;
  return true;
}

// The listing of both formats: a header line, then per entry its index from 1, matrix
// number, plane, frame, gate, bed, first block and block count.
template <class List>
void printList(const List* list, Matval (*decode)(std::int32_t) noexcept) noexcept {
  std::puts("     matrix   pl  fr gate bed startblk blknr");
  if (list == nullptr || list->entries == nullptr) return;
  for (int i = 0; i < list->matrix_nr; ++i) {
    const auto& e = list->entries[i];
    const Matval v = decode(e.matnum);
    std::printf("%4d %8d %3d %3d %3d %3d %8d %3d\n", i + 1, e.matnum, v.plane, v.frame, v.gate,
                v.bed, e.startblk,
                static_cast<int>(static_cast<std::int64_t>(e.endblk) - e.startblk + 1));
  }
}

}  // namespace nuk::ecat
