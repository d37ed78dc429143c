// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/ecat63ml.h"

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <span>
#include <unordered_set>

#include "ecat63_layout.hpp"
#include "nuk/blockio.hpp"
#include "nuk/byteorder.hpp"

namespace {

using nuk::ecat63::dirEntryWord;
using nuk::ecat63::kDirEntries;
using nuk::ecat63::kDirFreeWord;
using nuk::ecat63::kDirNextWord;
using nuk::ecat63::kDirPrevWord;
using nuk::ecat63::kDirUsedWord;
using nuk::ecat63::kDirWords;

// Codes of ecat63ReadMatlist; callers depend on the numbers.
struct MatlistRc {
  enum : int { ok = 0, noStream = 1, seekFirst = 2, shortBlock = 3, noMemory = 4, seekNext = 5 };
};

constexpr int kFirstDirBlock = 2;
constexpr int kListStep = 128;

// One directory block as host ints.
using DirWords = std::array<std::int32_t, kDirWords>;

nuk::Io readDirBlock(std::FILE* fp, std::int64_t block, DirWords& words) noexcept {
  std::array<std::byte, nuk::kBlockSize> raw;
  if (nuk::Io io = nuk::readBlocks(fp, block, raw); io != nuk::Io::ok) return io;
  for (std::size_t i = 0; i < kDirWords; ++i) words[i] = nuk::le32(raw.data() + 4 * i);
  return nuk::Io::ok;
}

nuk::Io writeDirBlock(std::FILE* fp, std::int64_t block, const DirWords& words) noexcept {
  std::array<std::byte, nuk::kBlockSize> raw;
  for (std::size_t i = 0; i < kDirWords; ++i) nuk::storeLe32(raw.data() + 4 * i, words[i]);
  return nuk::writeBlocks(fp, block, raw);
}

// Room for one more block's entries; a failed allocation leaves the list empty.
bool makeRoom(Ecat63Matlist& list) noexcept {
  if (list.matrix_space == 0) {
    void* p = std::malloc(kListStep * sizeof(Ecat63Matentry));
    if (p == nullptr) return false;
    list.entries = static_cast<Ecat63Matentry*>(p);
    list.matrix_space = kListStep;
    return true;
  }
  if (list.matrix_space >= list.matrix_nr + kListStep) return true;
  if (list.matrix_space > INT_MAX - kListStep) return false;
  const int space = list.matrix_space + kListStep;
  void* p = std::realloc(list.entries, static_cast<std::size_t>(space) * sizeof(Ecat63Matentry));
  if (p == nullptr) return false;
  list.entries = static_cast<Ecat63Matentry*>(p);
  list.matrix_space = space;
  return true;
}

int readMatlist(std::FILE* fp, Ecat63Matlist& list) {
  ecat63EmptyMatlist(&list);
  if (nuk::seekBlock(fp, kFirstDirBlock) != nuk::Io::ok) return MatlistRc::seekFirst;
  // A damaged chain can loop back to a block other than 2; stop at a block already seen.
  std::unordered_set<std::int32_t> seen;
  std::int32_t block = kFirstDirBlock;
  std::int32_t next = kFirstDirBlock;
  do {
    if (ECAT63_TEST) std::printf("  reading dirblock %d\n", block);
    std::array<std::byte, nuk::kBlockSize> raw;
    if (std::fread(raw.data(), 1, raw.size(), fp) != raw.size()) return MatlistRc::shortBlock;
    if (!makeRoom(list)) {
      ecat63EmptyMatlist(&list);
      return MatlistRc::noMemory;
    }
    seen.insert(block);
    next = nuk::le32(raw.data() + 4 * kDirNextWord);
    for (int slot = 0; slot < kDirEntries; ++slot) {
      const std::byte* e = raw.data() + 4 * dirEntryWord(slot);
      const std::int32_t matnum = nuk::le32(e);
      if (matnum == 0) continue;
      list.entries[list.matrix_nr++] = {matnum, nuk::le32(e + 4), nuk::le32(e + 8),
                                        nuk::le32(e + 12)};
    }
    if (next != kFirstDirBlock && seen.count(next) != 0) {
      ecat63EmptyMatlist(&list);
      return MatlistRc::seekNext;
    }
    if (nuk::seekBlock(fp, next) != nuk::Io::ok) {
      ecat63EmptyMatlist(&list);
      return MatlistRc::seekNext;
    }
    block = next;
  } while (next != kFirstDirBlock && !std::feof(fp));
  return MatlistRc::ok;
}

// The free and used counters come from the file and may hold anything: they wrap rather
// than overflow.
void addToCounter(std::int32_t& counter, std::int32_t delta) noexcept {
  counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) +
                                      static_cast<std::uint32_t>(delta));
}

// ecat63Matenter: 0 is its only failure value.
int matenter(std::FILE* fp, int matnum, int blockNr) {
  DirWords dir;
  std::int64_t d = kFirstDirBlock;
  if (readDirBlock(fp, d, dir) != nuk::Io::ok) return 0;
  std::unordered_set<std::int64_t> seen{d};
  std::int64_t c = 0;
  int chosen = -1;
  while (chosen < 0) {
    c = d + 1;
    for (int slot = 0; slot < kDirEntries && chosen < 0; ++slot) {
      const std::size_t w = dirEntryWord(slot);
      const std::int32_t num = dir[w];
      const std::int64_t first = dir[w + 1], last = dir[w + 2];
      if (num == 0) {
        chosen = slot;
      } else if (num == matnum && last - first >= blockNr) {
        c = first;
        addToCounter(dir[kDirFreeWord], 1);  // undone when the slot is filled below
        addToCounter(dir[kDirUsedWord], -1);
        chosen = slot;
      } else {
        if (num == matnum) {
          // Too small: the old copy stays in the file but is no longer this matrix.
          dir[w] = -1;
          if (writeDirBlock(fp, d, dir) != nuk::Io::ok) return 0;
        }
        c = last + 1;
      }
    }
    if (chosen >= 0) break;
    const std::int64_t next = dir[kDirNextWord];
    if (next != kFirstDirBlock) {
      if (!seen.insert(next).second) return 0;
      if (readDirBlock(fp, next, dir) != nuk::Io::ok) return 0;
      d = next;
      continue;
    }
    // The chain is full: a new directory block goes right after the last matrix.
    if (c <= kFirstDirBlock || c >= INT_MAX) return 0;
    dir[kDirNextWord] = static_cast<std::int32_t>(c);
    if (writeDirBlock(fp, d, dir) != nuk::Io::ok) return 0;
    dir.fill(0);
    dir[kDirFreeWord] = kDirEntries;
    dir[kDirNextWord] = kFirstDirBlock;
    dir[kDirPrevWord] = static_cast<std::int32_t>(d);
    d = c;
    seen.insert(d);
  }
  // Blocks 1 and 2 are the main header and the first directory block; a damaged entry must
  // not send a matrix there, nor past the block numbers the directory can hold.
  if (c <= kFirstDirBlock || c + blockNr > INT_MAX) return 0;
  const std::size_t w = dirEntryWord(chosen);
  dir[w] = matnum;
  dir[w + 1] = static_cast<std::int32_t>(c);
  dir[w + 2] = static_cast<std::int32_t>(c + blockNr);
  dir[w + 3] = 1;
  addToCounter(dir[kDirFreeWord], -1);
  addToCounter(dir[kDirUsedWord], 1);
  if (writeDirBlock(fp, d, dir) != nuk::Io::ok) return 0;
  if (ECAT63_TEST) std::printf("returning %d from ecat63Matenter()\n", static_cast<int>(c));
  return static_cast<int>(c);
}

void swapEntries(Ecat63Matentry& a, Ecat63Matentry& b) noexcept {
  const Ecat63Matentry t = a;
  a = b;
  b = t;
}

// The exchange sort of the format's own tools, kept for the same order of equal keys.
template <class Before>
void exchangeSort(Ecat63Matlist* mlist, Before before) noexcept {
  if (mlist == nullptr || mlist->entries == nullptr || mlist->matrix_nr < 2) return;
  Ecat63Matentry* e = mlist->entries;
  for (int i = 0; i < mlist->matrix_nr - 1; ++i) {
    Ecat63Matval a;
    mat_numdoc(e[i].matnum, &a);
    for (int j = i + 1; j < mlist->matrix_nr; ++j) {
      Ecat63Matval b;
      mat_numdoc(e[j].matnum, &b);
      if (before(b, a)) {
        swapEntries(e[i], e[j]);
        mat_numdoc(e[i].matnum, &a);
      }
    }
  }
}

}  // namespace

extern "C" void ecat63InitMatlist(Ecat63Matlist* mlist) {
  if (mlist == nullptr) return;
  mlist->matrix_nr = 0;
  mlist->matrix_space = 0;
  mlist->entries = nullptr;
}

extern "C" void ecat63EmptyMatlist(Ecat63Matlist* mlist) {
  if (mlist == nullptr) return;
  if (mlist->matrix_space > 0) std::free(mlist->entries);
  mlist->entries = nullptr;
  mlist->matrix_space = 0;
  mlist->matrix_nr = 0;
}

extern "C" int ecat63ReadMatlist(FILE* fp, Ecat63Matlist* mlist) {
  if (ECAT63_TEST) std::printf("ecat63ReadMatlist(fp, mlist)\n");
  if (fp == nullptr || mlist == nullptr) return MatlistRc::noStream;
  try {
    return readMatlist(fp, *mlist);
  } catch (const std::bad_alloc&) {
    ecat63EmptyMatlist(mlist);
    return MatlistRc::noMemory;
  }
}

extern "C" void ecat63PrintMatlist(Ecat63Matlist* mlist) {
  std::puts("     matrix   pl  fr gate bed startblk blknr");
  if (mlist == nullptr || mlist->entries == nullptr) return;
  for (int i = 0; i < mlist->matrix_nr; ++i) {
    const Ecat63Matentry& e = mlist->entries[i];
    Ecat63Matval v;
    mat_numdoc(e.matnum, &v);
    std::printf("%4d %8d %3d %3d %3d %3d %8d %3d\n", i + 1, e.matnum, v.plane, v.frame, v.gate,
                v.bed, e.startblk,
                static_cast<int>(static_cast<std::int64_t>(e.endblk) - e.startblk + 1));
  }
}

extern "C" int mat_numcod(int frame, int plane, int gate, int data, int bed) {
  const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
  return static_cast<int>((u(frame) & 0xFFFu) | ((u(bed) & 0xFu) << 12) |
                          ((u(plane) & 0xFFu) << 16) | ((u(gate) & 0x3Fu) << 24) |
                          (u(data) << 30));
}

extern "C" void mat_numdoc(int matnum, Ecat63Matval* matval) {
  if (matval == nullptr) return;
  const auto m = static_cast<std::uint32_t>(matnum);
  matval->frame = static_cast<int>(m & 0xFFFu);
  matval->plane = static_cast<int>((m >> 16) & 0xFFu);
  matval->gate = static_cast<int>((m >> 24) & 0x3Fu);
  matval->data = static_cast<int>(m >> 30);
  matval->bed = static_cast<int>((m >> 12) & 0xFu);
}

extern "C" int ecat63Matenter(FILE* fp, int matnum, int block_nr) {
  if (ECAT63_TEST) std::printf("ecat63Matenter(fp, %d, %d)\n", matnum, block_nr);
  if (fp == nullptr || matnum < 1 || block_nr < 1) return 0;
  try {
    return matenter(fp, matnum, block_nr);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

extern "C" void ecat63SortMatlistByPlane(Ecat63Matlist* mlist) {
  exchangeSort(mlist, [](const Ecat63Matval& j, const Ecat63Matval& i) {
    return j.plane < i.plane || (j.plane == i.plane && j.frame < i.frame);
  });
}

extern "C" void ecat63SortMatlistByFrame(Ecat63Matlist* mlist) {
  exchangeSort(mlist, [](const Ecat63Matval& j, const Ecat63Matval& i) {
    return j.frame < i.frame || (j.frame == i.frame && j.plane < i.plane);
  });
}

extern "C" int ecat63CheckMatlist(Ecat63Matlist* mlist) {
  if (mlist == nullptr) return 1;
  for (int i = 0; i < mlist->matrix_nr; ++i)
    if (mlist->entries[i].status != 1) return 1;
  return 0;
}

extern "C" int ecat63DeleteLateFrames(Ecat63Matlist* mlist, int frame_nr) {
  if (mlist == nullptr) return 0;
  int marked = 0;
  for (int i = 0; i < mlist->matrix_nr; ++i) {
    Ecat63Matval v;
    mat_numdoc(mlist->entries[i].matnum, &v);
    if (v.frame > frame_nr) {
      mlist->entries[i].status = -1;
      ++marked;
    }
  }
  return marked;
}
