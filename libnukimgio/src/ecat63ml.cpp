// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/ecat63ml.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <span>

#include "ecat_directory.hpp"
#include "nuk/blockio.hpp"
#include "nuk/byteorder.hpp"

namespace {

using nuk::ecat::dirEntry;
using nuk::ecat::DirWords;
using nuk::ecat::kDirEntries;

// Codes of ecat63ReadMatlist; callers depend on the numbers.
struct MatlistRc {
  // An unscoped enum inside a struct: the names need the MatlistRc prefix, yet convert to the
  // plain int that the C functions return.
  enum : int {
    ok = 0,
    noStream = 1,
    seekFirst = 2,
    shortBlock = 3,
    noMemory = ECAT63ML_NO_MEMORY,
    seekNext = 5
  };
};

nuk::ecat::Matval decodeMatnum(std::int32_t matnum) noexcept {
  // Unsigned, so that the shifts bring in zeros when the top bit is set.
  const auto m = static_cast<std::uint32_t>(matnum);
  // From the lowest bit up: frame 12 bits, bed 4, plane 8, gate 6, data 2. For example 0x01010001
  // gives frame 1, plane 1, gate 1, data 0 and bed 0.
  return {static_cast<int>(m & 0xFFFu), static_cast<int>((m >> 16) & 0xFFu),
          static_cast<int>((m >> 24) & 0x3Fu), static_cast<int>(m >> 30),
          static_cast<int>((m >> 12) & 0xFu)};
}

// ECAT 6.3: little-endian words; a matrix moved elsewhere keeps its entry under number -1.
constexpr nuk::ecat::DirFormat kDirFormat{std::endian::little, decodeMatnum, -1};

int readMatlist(std::FILE* fp, Ecat63Matlist& list) {
  // Frees what the list held, so it must have been initialized before it comes here.
  ecat63EmptyMatlist(&list);
  const nuk::ecat::Walk walk = nuk::ecat::walkDirectory(
      fp, kDirFormat.order,
      [&list](std::int64_t, const DirWords& w) {
        // Returning false ends the walk as Walk::stopped, which is reported below as lack of
        // memory.
        if (!nuk::ecat::makeListRoom(list)) return false;
        for (int slot = 0; slot < kDirEntries; ++slot) {
          const nuk::ecat::DirEntry e = dirEntry(w, slot);
          // A zero number marks an unused slot; later slots are still looked at. Entries numbered
          // -1 are kept.
          if (e.matnum == 0) continue;
          list.entries[list.matrix_nr++] = {e.matnum, e.startblk, e.endblk, e.status};
        }
        return true;
      },
      [](std::int64_t block) {
        if (ECAT63_TEST) std::printf("  reading dirblock %d\n", static_cast<int>(block));
      });
  switch (walk) {
    case nuk::ecat::Walk::ok:
      return MatlistRc::ok;
    case nuk::ecat::Walk::seekFirst:
      return MatlistRc::seekFirst;
    case nuk::ecat::Walk::shortBlock:
      return MatlistRc::shortBlock;  // earlier entries kept
    case nuk::ecat::Walk::stopped:
      ecat63EmptyMatlist(&list);
      return MatlistRc::noMemory;
    case nuk::ecat::Walk::badNext:
      break;
  }
  // A bad link to the next directory block discards the entries already read, unlike a short
  // block.
  ecat63EmptyMatlist(&list);
  return MatlistRc::seekNext;
}

void sortMatlist(Ecat63Matlist* mlist, nuk::ecat::SortKey key) noexcept {
  // Also keeps a negative count from turning into a huge size in the cast below.
  if (mlist == nullptr || mlist->matrix_nr < 2) return;
  nuk::ecat::sortEntries(mlist->entries, static_cast<std::size_t>(mlist->matrix_nr),
                         kDirFormat.decode, key);
}

}  // namespace

extern "C" void ecat63InitMatlist(Ecat63Matlist* mlist) {
  if (mlist == nullptr) return;
  // Nothing is freed, since the fields may hold garbage; on a filled list this would leak the
  // entries.
  mlist->matrix_nr = 0;
  mlist->matrix_space = 0;
  mlist->entries = nullptr;
}

extern "C" void ecat63EmptyMatlist(Ecat63Matlist* mlist) {
  if (mlist == nullptr) return;
  // matrix_space tells whether entries is owned. It is reset below, so emptying twice does no
  // harm.
  if (mlist->matrix_space > 0) std::free(mlist->entries);
  mlist->entries = nullptr;
  mlist->matrix_space = 0;
  mlist->matrix_nr = 0;
}

extern "C" int ecat63ReadMatlist(FILE* fp, Ecat63Matlist* mlist) {
  if (ECAT63_TEST) std::printf("ecat63ReadMatlist(fp, mlist)\n");
  if (fp == nullptr || mlist == nullptr) return MatlistRc::noStream;
  // An allocation failure must not leave a C function as an exception, so it becomes a return code
  // and the partial list is dropped.
  try {
    return readMatlist(fp, *mlist);
  } catch (const std::bad_alloc&) {
    ecat63EmptyMatlist(mlist);
    return MatlistRc::noMemory;
  }
}

extern "C" void ecat63PrintMatlist(Ecat63Matlist* mlist) {
  nuk::ecat::printList(mlist, decodeMatnum);
}

extern "C" int mat_numcod(int frame, int plane, int gate, int data, int bed) {
  const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
  // The inverse of decodeMatnum. Values too large for their bits are cut, not refused: frame 4097
  // is stored as 1. A data value of 2 or 3 sets the top bit and makes the number negative.
  return static_cast<int>((u(frame) & 0xFFFu) | ((u(bed) & 0xFu) << 12) |
                          ((u(plane) & 0xFFu) << 16) | ((u(gate) & 0x3Fu) << 24) | (u(data) << 30));
}

extern "C" void mat_numdoc(int matnum, Ecat63Matval* matval) {
  if (matval == nullptr) return;
  const nuk::ecat::Matval v = decodeMatnum(matnum);
  *matval = {v.frame, v.plane, v.gate, v.data, v.bed};
}

extern "C" int ecat63Matenter(FILE* fp, int matnum, int block_nr) {
  if (ECAT63_TEST) std::printf("ecat63Matenter(fp, %d, %d)\n", matnum, block_nr);
  // Refuses 0 and -1, which mark unused and moved entries, along with the negative numbers of data
  // 2 and 3.
  if (fp == nullptr || matnum < 1 || block_nr < 1) return 0;
  const int block = nuk::ecat::enterMatrix(fp, kDirFormat, matnum, block_nr);
  if (block > 0 && ECAT63_TEST) std::printf("returning %d from ecat63Matenter()\n", block);
  return block;
}

extern "C" void ecat63SortMatlistByPlane(Ecat63Matlist* mlist) {
  sortMatlist(mlist, nuk::ecat::SortKey::planeFirst);
}

extern "C" void ecat63SortMatlistByFrame(Ecat63Matlist* mlist) {
  sortMatlist(mlist, nuk::ecat::SortKey::frameFirst);
}

extern "C" int ecat63CheckMatlist(Ecat63Matlist* mlist) {
  if (mlist == nullptr) return 1;
  // An empty list passes and returns 0, whereas a null one counts as a failure.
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
    // Entries are marked, not removed, so matrix_nr stays as it was. A number of -1 decodes to
    // frame 4095 and is marked too for any lower limit.
    if (v.frame > frame_nr) {
      mlist->entries[i].status = -1;
      ++marked;
    }
  }
  return marked;
}
