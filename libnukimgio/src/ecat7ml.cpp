// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/ecat7ml.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "ecat7_layout.hpp"
#include "ecat_directory.hpp"
#include "nuk/blockio.hpp"

namespace {

// Codes of ecat7ReadMatlist; callers depend on the numbers.
struct MatlistRc {
  enum : int {
    ok = 0,
    badArg = 1,
    seekFirst = 2,
    shortBlock = 3,
    noMemory = ECAT7ML_NO_MEMORY,
    badChain = 5
  };
};

// A next-block number that can name a directory block of this file: not the main header,
// and starting before the end of the file (a size that cannot be told checks nothing).
bool inFile(std::int64_t block, std::int64_t fileSize) noexcept {
  if (block < nuk::ecat::kFirstDirBlock) return false;
  return fileSize < 0 || nuk::blockOffset(block) < fileSize;
}

// Fills the list from the whole directory chain, dropping its old contents first. After a failed
// seek or a short block the entries gathered so far stay in the list; after the other failures it
// is emptied.
int readMatlist(std::FILE* fp, Ecat7Matlist& list) {
  ecat7EmptyMatlist(&list);
  const std::int64_t fileSize = nuk::streamSize(fp);
  // The callback can only answer true or false, so this flag later tells running out of memory
  // from a bad next-block number.
  bool noMemory = false;
  const nuk::ecat::Walk walk = nuk::ecat::walkDirectory(
      fp, nuk::ecat7::kDirFormat.order,
      [&](std::int64_t, const nuk::ecat::DirWords& words) {
        // Room comes first because the slot loop writes entries without checking the space.
        if (!nuk::ecat::makeListRoom(list)) {
          noMemory = true;
          return false;
        }
        for (int slot = 0; slot < nuk::ecat::kDirEntries; ++slot) {
          const nuk::ecat::DirEntry e = nuk::ecat::dirEntry(words, slot);
          // A matrix number of 0 marks an unused slot; skipping it closes the gaps while keeping
          // directory order.
          if (e.matnum != 0)
            list.entries[list.matrix_nr++] = {e.matnum, e.startblk, e.endblk, e.status};
        }
        // A chain that leaves the file ends here, not in a short read past its end.
        const std::int64_t next = words[nuk::ecat::kDirNextWord];
        // The first directory block is accepted as the next one whatever the file size; a number
        // outside the file stops the walk and ends as badChain.
        return next == nuk::ecat::kFirstDirBlock || inFile(next, fileSize);
      },
      [](std::int64_t block) {
        if (ECAT7_TEST) std::printf("  reading dirblock %d\n", static_cast<int>(block));
      });
  switch (walk) {
    case nuk::ecat::Walk::ok:
      return MatlistRc::ok;
    case nuk::ecat::Walk::seekFirst:
      return MatlistRc::seekFirst;
    case nuk::ecat::Walk::shortBlock:
      return MatlistRc::shortBlock;
    default:
      break;
  }
  ecat7EmptyMatlist(&list);
  return noMemory ? MatlistRc::noMemory : MatlistRc::badChain;
}

}  // namespace

// For a list that owns nothing yet: a filled one would lose its entries without freeing them.
extern "C" void ecat7InitMatlist(Ecat7Matlist* mlist) {
  if (mlist == nullptr) return;
  mlist->matrix_nr = 0;
  mlist->matrix_space = 0;
  mlist->entries = nullptr;
}

// Needs an initialised list, since matrix_space decides whether entries is freed. A second call is
// harmless, as the first leaves space 0 and a null pointer.
extern "C" void ecat7EmptyMatlist(Ecat7Matlist* mlist) {
  if (mlist == nullptr) return;
  if (mlist->matrix_space > 0) std::free(mlist->entries);
  ecat7InitMatlist(mlist);
}

extern "C" int ecat7ReadMatlist(FILE* fp, Ecat7Matlist* mlist) {
  if (ECAT7_TEST) std::printf("ecat7ReadMatlist(fp, mlist)\n");
  if (fp == nullptr || mlist == nullptr) return MatlistRc::badArg;
  // An exception must not pass through the C interface, so a failed allocation becomes a return
  // code.
  try {
    return readMatlist(fp, *mlist);
  } catch (const std::bad_alloc&) {
    ecat7EmptyMatlist(mlist);
    return MatlistRc::noMemory;
  }
}

extern "C" void ecat7PrintMatlist(Ecat7Matlist* mlist) {
  nuk::ecat::printList(mlist, nuk::ecat7::decodeMatnum);
}

extern "C" int ecat7_mat_numcod(int frame, int plane, int gate, int data, int bed) {
  // Negative parts wrap before packing: -1 enters as 4294967295.
  const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
  return static_cast<int>(nuk::ecat7::encodeMatnum(u(frame), u(plane), u(gate), u(data), u(bed)));
}

extern "C" void ecat7_mat_numdoc(int matnum, Ecat7Matval* matval) {
  if (matval == nullptr) return;
  const nuk::ecat::Matval v = nuk::ecat7::decodeMatnum(matnum);
  *matval = {v.frame, v.plane, v.gate, v.data, v.bed};
}

extern "C" void ecat7SortMatlistByPlane(Ecat7Matlist* mlist) {
  // Stops a negative count from turning into a huge size_t below.
  if (mlist == nullptr || mlist->matrix_nr < 1) return;
  nuk::ecat::sortEntries(mlist->entries, static_cast<std::size_t>(mlist->matrix_nr),
                         nuk::ecat7::decodeMatnum, nuk::ecat::SortKey::planeFirst);
}

extern "C" void ecat7SortMatlistByFrame(Ecat7Matlist* mlist) {
  if (mlist == nullptr || mlist->matrix_nr < 1) return;
  nuk::ecat::sortEntries(mlist->entries, static_cast<std::size_t>(mlist->matrix_nr),
                         nuk::ecat7::decodeMatnum, nuk::ecat::SortKey::frameFirst);
}

// Gives 0 when each entry has status 1, and so for an empty list too; a null list or the first
// other status gives 1.
extern "C" int ecat7CheckMatlist(Ecat7Matlist* mlist) {
  if (mlist == nullptr) return 1;
  for (int i = 0; i < mlist->matrix_nr; ++i)
    if (mlist->entries[i].status != 1) return 1;
  return 0;
}

extern "C" int ecat7Matenter(FILE* fp, int matnum, int blocks) {
  if (ECAT7_TEST) std::printf("ecat7Matenter(fp, %d, %d)\n", matnum, blocks);
  // 0 means failure here, so it also answers bad arguments, before the file is touched.
  if (fp == nullptr || matnum == 0 || blocks < 1) return 0;
  const int block = nuk::ecat::enterMatrix(fp, nuk::ecat7::kDirFormat, matnum, blocks,
                                           nuk::ecat::Rewrite::moveEntry);
  // Out now, so that a full device shows up here and not in a later write.
  if (block > 0 && std::fflush(fp) != 0) return 0;
  return block;
}
