// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/ecat7ml.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unordered_set>

#include "ecat7_layout.hpp"
#include "nuk/blockio.hpp"
#include "nuk/byteorder.hpp"

namespace {

using nuk::ecat7::dirEntryWord;
using nuk::ecat7::kDirEntries;
using nuk::ecat7::kDirNextWord;
using nuk::ecat7::kFirstDirBlock;

// Codes of ecat7ReadMatlist; callers depend on the numbers.
struct MatlistRc {
  enum : int { ok = 0, badArg = 1, seekFirst = 2, shortBlock = 3, noMemory = 4, badChain = 5 };
};

constexpr int kListStep = 128;

// Room for one more block's entries; a failed allocation leaves the list as it was.
bool makeRoom(Ecat7Matlist& list) noexcept {
  if (list.matrix_space - list.matrix_nr >= kDirEntries) return true;
  if (list.matrix_space > INT_MAX - kListStep) return false;
  const int space = list.matrix_space + kListStep;
  void* p = std::realloc(list.entries, static_cast<std::size_t>(space) * sizeof(Ecat7Matentry));
  if (p == nullptr) return false;
  list.entries = static_cast<Ecat7Matentry*>(p);
  list.matrix_space = space;
  return true;
}

// A next-block number that can name a directory block of this file: not the main header,
// and starting before the end of the file (a size that cannot be told checks nothing).
bool inFile(std::int32_t block, std::int64_t fileSize) noexcept {
  if (block < kFirstDirBlock) return false;
  return fileSize < 0 || nuk::blockOffset(block) < fileSize;
}

int readMatlist(std::FILE* fp, Ecat7Matlist& list) {
  ecat7EmptyMatlist(&list);
  const std::int64_t fileSize = nuk::streamSize(fp);
  if (nuk::seekBlock(fp, kFirstDirBlock) != nuk::Io::ok) return MatlistRc::seekFirst;
  // A damaged chain can loop back to a block other than 2; stop at a block already seen.
  std::unordered_set<std::int32_t> seen;
  std::int32_t block = kFirstDirBlock;
  for (;;) {
    if (ECAT7_TEST) std::printf("  reading dirblock %d\n", block);
    std::array<std::byte, nuk::kBlockSize> raw;
    if (std::fread(raw.data(), 1, raw.size(), fp) != raw.size()) return MatlistRc::shortBlock;
    if (!makeRoom(list)) {
      ecat7EmptyMatlist(&list);
      return MatlistRc::noMemory;
    }
    seen.insert(block);
    for (int slot = 0; slot < kDirEntries; ++slot) {
      const std::byte* e = raw.data() + 4 * dirEntryWord(slot);
      const std::int32_t matnum = nuk::be32(e);
      if (matnum == 0) continue;
      list.entries[list.matrix_nr++] = {matnum, nuk::be32(e + 4), nuk::be32(e + 8),
                                        nuk::be32(e + 12)};
    }
    const std::int32_t next = nuk::be32(raw.data() + 4 * kDirNextWord);
    if (next == kFirstDirBlock) return MatlistRc::ok;
    if (!inFile(next, fileSize) || seen.count(next) != 0 ||
        nuk::seekBlock(fp, next) != nuk::Io::ok) {
      ecat7EmptyMatlist(&list);
      return MatlistRc::badChain;
    }
    block = next;
  }
}

template <class Before>
void sortList(Ecat7Matlist* mlist, Before before) noexcept {
  if (mlist == nullptr || mlist->entries == nullptr || mlist->matrix_nr < 2) return;
  Ecat7Matentry* first = mlist->entries;
  Ecat7Matentry* last = first + mlist->matrix_nr;
  std::stable_sort(first, last, [before](const Ecat7Matentry& a, const Ecat7Matentry& b) {
    Ecat7Matval va, vb;
    ecat7_mat_numdoc(a.matnum, &va);
    ecat7_mat_numdoc(b.matnum, &vb);
    return before(va, vb);
  });
}

}  // namespace

extern "C" void ecat7InitMatlist(Ecat7Matlist* mlist) {
  if (mlist == nullptr) return;
  mlist->matrix_nr = 0;
  mlist->matrix_space = 0;
  mlist->entries = nullptr;
}

extern "C" void ecat7EmptyMatlist(Ecat7Matlist* mlist) {
  if (mlist == nullptr) return;
  if (mlist->matrix_space > 0) std::free(mlist->entries);
  ecat7InitMatlist(mlist);
}

extern "C" int ecat7ReadMatlist(FILE* fp, Ecat7Matlist* mlist) {
  if (ECAT7_TEST) std::printf("ecat7ReadMatlist(fp, mlist)\n");
  if (fp == nullptr || mlist == nullptr) return MatlistRc::badArg;
  try {
    return readMatlist(fp, *mlist);
  } catch (const std::bad_alloc&) {
    ecat7EmptyMatlist(mlist);
    return MatlistRc::noMemory;
  }
}

extern "C" void ecat7PrintMatlist(Ecat7Matlist* mlist) {
  std::puts("     matrix   pl  fr gate bed startblk blknr");
  if (mlist == nullptr || mlist->entries == nullptr) return;
  for (int i = 0; i < mlist->matrix_nr; ++i) {
    const Ecat7Matentry& e = mlist->entries[i];
    Ecat7Matval v;
    ecat7_mat_numdoc(e.matnum, &v);
    std::printf("%4d %8d %3d %3d %3d %3d %8d %3d\n", i + 1, e.matnum, v.plane, v.frame, v.gate,
                v.bed, e.startblk,
                static_cast<int>(static_cast<std::int64_t>(e.endblk) - e.startblk + 1));
  }
}

extern "C" int ecat7_mat_numcod(int frame, int plane, int gate, int data, int bed) {
  const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
  return static_cast<int>(nuk::ecat7::encodeMatnum(u(frame), u(plane), u(gate), u(data), u(bed)));
}

extern "C" void ecat7_mat_numdoc(int matnum, Ecat7Matval* matval) {
  if (matval == nullptr) return;
  const nuk::ecat7::MatnumParts p = nuk::ecat7::decodeMatnum(static_cast<std::uint32_t>(matnum));
  matval->frame = p.frame;
  matval->plane = p.plane;
  matval->gate = p.gate;
  matval->data = p.data;
  matval->bed = p.bed;
}

extern "C" void ecat7SortMatlistByPlane(Ecat7Matlist* mlist) {
  sortList(mlist, [](const Ecat7Matval& a, const Ecat7Matval& b) {
    return a.plane < b.plane || (a.plane == b.plane && a.frame < b.frame);
  });
}

extern "C" void ecat7SortMatlistByFrame(Ecat7Matlist* mlist) {
  sortList(mlist, [](const Ecat7Matval& a, const Ecat7Matval& b) {
    return a.frame < b.frame || (a.frame == b.frame && a.plane < b.plane);
  });
}

extern "C" int ecat7CheckMatlist(Ecat7Matlist* mlist) {
  if (mlist == nullptr) return 1;
  for (int i = 0; i < mlist->matrix_nr; ++i)
    if (mlist->entries[i].status != 1) return 1;
  return 0;
}
