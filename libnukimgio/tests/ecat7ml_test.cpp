// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/ecat7ml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ecat7_fixture.hpp"
#include "nuk/testutil.hpp"

namespace {

using nuk::test::CaptureStdout;
using nuk::test::TempFile;

// Gives each directory test an empty list and a quiet trace flag, and releases the list
// afterwards. The fixture has the same name as the library's list type, so its member must be
// declared as ::Ecat7Matlist; unqualified, the name would mean the fixture class itself.
class Ecat7Matlist : public testing::Test {
 protected:
  void SetUp() override {
    ECAT7_TEST = 0;
    ecat7InitMatlist(&list);
  }
  void TearDown() override {
    ECAT7_TEST = 0;
    ecat7EmptyMatlist(&list);
  }
  int read(const std::vector<std::uint8_t>& bytes) {
    TempFile f(bytes);
    return ecat7ReadMatlist(f.get(), &list);
  }
  ::Ecat7Matlist list;
};

TEST(Ecat7Matnum, BitLayout) {
  struct Case {
    int frame, plane, gate, data, bed;
    std::uint32_t code;
  };
  // The rows pin the 32-bit layout: frame in bits 0-8, bed in 12-15, gate in 24-29. Plane and data
  // are split: plane's low 8 bits go to 16-23 and its upper two to 9 and 10, so 256 gives 0x200;
  // data's low two bits go to 30-31 and its third to 11, so 4 gives 0x800.
  const Case cases[] = {
      {1, 1, 0, 0, 0, 0x00010001u},   {511, 0, 0, 0, 0, 0x000001FFu},
      {0, 255, 0, 0, 0, 0x00FF0000u}, {0, 256, 0, 0, 0, 0x00000200u},
      {0, 512, 0, 0, 0, 0x00000400u}, {0, 0, 0, 4, 0, 0x00000800u},
      {0, 0, 0, 0, 15, 0x0000F000u},  {0, 0, 63, 0, 0, 0x3F000000u},
      {0, 0, 0, 3, 0, 0xC0000000u},   {511, 1023, 63, 7, 15, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(static_cast<std::uint32_t>(ecat7_mat_numcod(c.frame, c.plane, c.gate, c.data, c.bed)),
              c.code);
    EXPECT_EQ(static_cast<std::uint32_t>(ecat7fx::matnum(c.frame, c.plane, c.gate, c.data, c.bed)),
              c.code);
    Ecat7Matval v;
    ecat7_mat_numdoc(static_cast<int>(c.code), &v);
    EXPECT_EQ(v.frame, c.frame);
    EXPECT_EQ(v.plane, c.plane);
    EXPECT_EQ(v.gate, c.gate);
    EXPECT_EQ(v.data, c.data);
    EXPECT_EQ(v.bed, c.bed);
  }
  // Values too large for their widths are masked.
  EXPECT_EQ(ecat7_mat_numcod(512 + 3, 1024 + 2, 64 + 1, 8 + 1, 16 + 2),
            ecat7_mat_numcod(3, 2, 1, 1, 2));
  ecat7_mat_numdoc(0, nullptr);  // no crash
}

// A study of 40 matrices (two directory blocks), some deleted or without data.
ecat7fx::File study() {
  ecat7fx::File f(ecat7fx::mainHeader(7));
  std::vector<ecat7fx::Mat> mats;
  for (int i = 0; i < 40; ++i) {
    ecat7fx::Mat m{ecat7fx::matnum(1 + i % 20, 1 + i / 20), ecat7fx::imageSub(6, 2, 2, 1, 1.0f),
                   ecat7fx::padded({1, 2, 3, 4})};
    // A directory block holds 31 entries, so index 5 falls in the first block and index 33 in the
    // third slot of the second. Both blocks thus carry a status other than 1.
    m.status = i == 5 ? -1 : i == 33 ? 0 : 1;
    mats.push_back(m);
  }
  f.layout(mats);
  return f;
}

TEST_F(Ecat7Matlist, TwoBlocksInDirectoryOrder) {
  ecat7fx::File f = study();
  ASSERT_EQ(f.dirBlocks.size(), 2u);
  f.setEntry(2, 7, 0, 1000, 2000);  // a free slot among used ones is skipped
  ASSERT_EQ(read(f.bytes), 0);
  ASSERT_EQ(list.matrix_nr, 39);
  std::size_t k = 0;
  for (std::size_t i = 0; i < f.placed.size(); ++i) {
    if (i == 7) continue;
    // k falls one behind i after the skipped slot: placed[8] is compared with entries[7] and
    // placed[39] with entries[38].
    const Ecat7Matentry& e = list.entries[k++];
    EXPECT_EQ(e.matnum, f.placed[i].matnum);
    EXPECT_EQ(e.startblk, f.placed[i].startblk);
    EXPECT_EQ(e.endblk, f.placed[i].endblk);
    EXPECT_EQ(e.status, i == 5 ? -1 : i == 33 ? 0 : 1);
  }
  EXPECT_EQ(ecat7CheckMatlist(&list), 1);
  // A second read empties the list first.
  ASSERT_EQ(read(f.bytes), 0);
  EXPECT_EQ(list.matrix_nr, 39);
}

TEST_F(Ecat7Matlist, DamagedChains) {
  const ecat7fx::File good = study();
  const int second = good.dirBlocks[1];
  struct Case {
    const char* name;
    int block, next;
    int rc;
  };
  // A bad link must give 5 and an empty list, even though the entries of block 2 were readable. In
  // the last row (8388610 - 1) * 512 is 2^32 + 512, which 32 bits would cut to 512, the start of
  // block 2.
  const Case cases[] = {
      {"loop_to_itself", second, second, 5},
      {"main_header", 2, 1, 5},
      {"zero", 2, 0, 5},
      {"negative", 2, -5, 5},
      {"past_the_end", 2, 100000, 5},
      {"far_past_the_end", 2, 8388610, 5},  // wraps to block 2 in 32-bit arithmetic
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ecat7fx::File f = good;
    f.setWord(c.block, 1, c.next);
    EXPECT_EQ(read(f.bytes), c.rc);
    EXPECT_EQ(list.matrix_nr, 0);
    EXPECT_EQ(list.entries, nullptr);
  }
  // Three blocks that loop 2 -> a -> b -> a.
  ecat7fx::File f = good;
  // Blocks count from 1, so a file of n whole blocks ends with block n, and n + 1 is the first
  // number after it. The loop built here never returns to block 2, so comparing links with the
  // starting block alone would not end it.
  const int third = static_cast<int>(f.bytes.size() / 512) + 1;
  f.setWord(second, 1, third);
  f.setWord(third, 1, second);
  EXPECT_EQ(read(f.bytes), 5);
  EXPECT_EQ(list.matrix_nr, 0);
}

TEST_F(Ecat7Matlist, CutAtAnyByte) {
  const ecat7fx::File f = study();
  const std::size_t secondEnd = static_cast<std::size_t>(f.dirBlocks[1]) * 512;
  const std::size_t secondStart = secondEnd - 512;
  std::vector<std::size_t> cuts;
  for (std::size_t len = 0; len <= 1100; ++len) cuts.push_back(len);
  for (std::size_t len = secondStart - 600; len <= secondEnd + 1; ++len) cuts.push_back(len);
  for (std::size_t len : cuts) {
    // In memory: tens of thousands of temporary files would take a minute.
    const int rc = ecat7ReadMatlist(nuk::test::CutStream(f.bytes, len).get(), &list);
    // Block 2 missing or short: 3. Second block starting at or past the end: outside the file,
    // 5. Second block cut inside: 3 with the first block's entries.
    const int want = len < 1024 ? 3 : len <= secondStart ? 5 : len < secondEnd ? 3 : 0;
    ASSERT_EQ(rc, want) << "cut at " << len;
    // A cut at secondStart gives 5 and no entries, one byte later 3 with the 31 entries of block
    // 2, and at secondEnd 0 with 31 + 9 = 40.
    ASSERT_EQ(list.matrix_nr, want == 0                        ? 40
                              : want == 3 && len > secondStart ? 31
                                                               : 0)
        << "cut at " << len;
  }
}

TEST_F(Ecat7Matlist, ArgumentsAndTrace) {
  const ecat7fx::File f = study();
  EXPECT_EQ(ecat7ReadMatlist(nullptr, &list), 1);
  TempFile t(f.bytes);
  EXPECT_EQ(ecat7ReadMatlist(t.get(), nullptr), 1);
  ECAT7_TEST = 1;
  CaptureStdout out;
  EXPECT_EQ(ecat7ReadMatlist(t.get(), &list), 0);
  EXPECT_EQ(out.finish(), "ecat7ReadMatlist(fp, mlist)\n  reading dirblock 2\n  reading dirblock " +
                              std::to_string(f.dirBlocks[1]) + "\n");
}

TEST_F(Ecat7Matlist, PrintSortCheck) {
  Ecat7Matentry entries[] = {
      {ecat7_mat_numcod(2, 1, 0, 0, 0), 3, 4, 1},
      {ecat7_mat_numcod(1, 2, 0, 0, 0), 5, 6, 1},
      {ecat7_mat_numcod(1, 1, 0, 0, 0), 7, 9, 1},
      {ecat7_mat_numcod(2, 1, 1, 0, 0), 10, 10, 1},  // equal keys with the first entry
  };
  // The list now points at an array on the stack, which TearDown would pass to ecat7EmptyMatlist.
  // Both fields must be reset before the test ends; the checks in between are EXPECT, which do not
  // return early on failure.
  list.entries = entries;
  list.matrix_nr = 4;
  {
    CaptureStdout out;
    ecat7PrintMatlist(&list);
    // The last column is endblk - startblk + 1, so blocks 7 to 9 print as 3.
    EXPECT_EQ(out.finish(),
              "     matrix   pl  fr gate bed startblk blknr\n"
              "   1    65538   1   2   0   0        3   2\n"
              "   2   131073   2   1   0   0        5   2\n"
              "   3    65537   1   1   0   0        7   3\n"
              "   4 16842754   1   2   1   0       10   1\n");
  }
  // Sorting by plane uses frame as the second key, and sorting by frame uses plane. Gate takes no
  // part, so the entries at blocks 3 and 10 compare equal and must keep their order.
  ecat7SortMatlistByPlane(&list);
  EXPECT_EQ(entries[0].startblk, 7);
  EXPECT_EQ(entries[1].startblk, 3);
  EXPECT_EQ(entries[2].startblk, 10);  // keeps its place after the equal key
  EXPECT_EQ(entries[3].startblk, 5);
  ecat7SortMatlistByFrame(&list);
  EXPECT_EQ(entries[0].startblk, 7);
  EXPECT_EQ(entries[1].startblk, 5);
  EXPECT_EQ(entries[2].startblk, 3);
  EXPECT_EQ(entries[3].startblk, 10);
  EXPECT_EQ(ecat7CheckMatlist(&list), 0);
  entries[2].status = 0;
  EXPECT_EQ(ecat7CheckMatlist(&list), 1);
  EXPECT_EQ(ecat7CheckMatlist(nullptr), 1);
  list.entries = nullptr;  // not ours to free
  list.matrix_nr = 0;
  EXPECT_EQ(ecat7CheckMatlist(&list), 0);
}

}  // namespace
