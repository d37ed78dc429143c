// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/ecat63ml.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "ecat63_fixture.hpp"
#include "nuk/fsfixture.hpp"
#include "nuk/testutil.hpp"

namespace {

using ecat63fx::Blk;
using nuk::test::CaptureStdout;
using nuk::test::CutStream;
using nuk::test::TempFile;

class Ecat63Matlist : public testing::Test {
 protected:
  void SetUp() override {
    ECAT63_TEST = 0;
    ecat63InitMatlist(&list);
  }
  void TearDown() override {
    ECAT63_TEST = 0;
    ecat63EmptyMatlist(&list);
  }
  ::Ecat63Matlist list;
};

std::vector<ecat63fx::Mat> planes(int n, int dataBlocks = 1) {
  std::vector<ecat63fx::Mat> mats;
  for (int i = 1; i <= n; ++i)
    mats.push_back({ecat63fx::matnum(1, i), Blk{}.i16(126, 2),
                    std::vector<std::uint8_t>(512 * static_cast<std::size_t>(dataBlocks), 0)});
  return mats;
}

TEST(Ecat63Matnum, CodeAndDecode) {
  EXPECT_EQ(mat_numcod(1, 1, 1, 0, 0), 16842753);
  EXPECT_EQ(mat_numcod(4095, 255, 63, 3, 15), -1);
  EXPECT_EQ(mat_numcod(4096 + 5, 256 + 2, 64 + 3, 1, 16 + 4), ecat63fx::matnum(5, 2, 3, 1, 4));
  struct {
    int matnum, frame, plane, gate, data, bed;
  } cases[] = {{16842753, 1, 1, 1, 0, 0},
               {-1, 4095, 255, 63, 3, 15},
               {ecat63fx::matnum(12, 34, 5, 2, 7), 12, 34, 5, 2, 7}};
  for (const auto& c : cases) {
    Ecat63Matval v;
    mat_numdoc(c.matnum, &v);
    EXPECT_EQ(v.frame, c.frame);
    EXPECT_EQ(v.plane, c.plane);
    EXPECT_EQ(v.gate, c.gate);
    EXPECT_EQ(v.data, c.data);
    EXPECT_EQ(v.bed, c.bed);
  }
}

TEST_F(Ecat63Matlist, ReadsChainOverSeveralBlocks) {
  ecat63fx::File file(ecat63fx::mainHeader());
  file.layout(planes(70));
  ASSERT_EQ(file.dirBlocks.size(), 3u);
  // A matrix replaced by a larger copy stays listed as -1; free slots are skipped.
  file.setEntry(2, 5, -1, 13, 14);
  file.setEntry(file.dirBlocks[1], 3, 0, 0, 0, 0);
  TempFile f(file.bytes);
  ASSERT_EQ(ecat63ReadMatlist(f.get(), &list), 0);
  ASSERT_EQ(list.matrix_nr, 69);
  EXPECT_GE(list.matrix_space, 69);
  int k = 0;
  for (std::size_t i = 0; i < file.placed.size(); ++i) {
    if (i == 31 + 3) continue;
    const Ecat63Matentry& e = list.entries[k++];
    EXPECT_EQ(e.matnum, i == 5 ? -1 : file.placed[i].matnum) << i;
    EXPECT_EQ(e.startblk, file.placed[i].startblk) << i;
    EXPECT_EQ(e.endblk, file.placed[i].endblk) << i;
    EXPECT_EQ(e.status, 1);
  }
  // Reading again into the same list starts from an empty list.
  ASSERT_EQ(ecat63ReadMatlist(f.get(), &list), 0);
  EXPECT_EQ(list.matrix_nr, 69);
}

TEST_F(Ecat63Matlist, EmptyDirectory) {
  ecat63fx::File file(ecat63fx::mainHeader());
  file.layout({});
  TempFile f(file.bytes);
  ASSERT_EQ(ecat63ReadMatlist(f.get(), &list), 0);
  EXPECT_EQ(list.matrix_nr, 0);
  EXPECT_EQ(list.matrix_space, 128);
  EXPECT_NE(list.entries, nullptr);
}

TEST_F(Ecat63Matlist, DamagedChains) {
  ecat63fx::File base(ecat63fx::mainHeader());
  base.layout(planes(40));
  const int second = base.dirBlocks[1];
  struct {
    const char* name;
    std::int32_t next;  // word 1 of the second directory block
    int rc;
  } cases[] = {{"loops_to_itself", second, 5},
               {"loops_to_a_matrix_then_itself", 3, 5},
               {"negative_block", -7, 5},
               {"past_the_file", 100000, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ecat63fx::File file = base;
    file.setWord(second, 1, c.next);
    if (c.next == 3) file.setWord(3, 1, second);  // block 3 read as a directory points back
    TempFile f(file.bytes);
    const int rc = ecat63ReadMatlist(f.get(), &list);
    EXPECT_EQ(rc, c.rc);
    if (rc == 5) {
      EXPECT_EQ(list.matrix_nr, 0);
      EXPECT_EQ(list.matrix_space, 0);
      EXPECT_EQ(list.entries, nullptr);
    } else {
      EXPECT_EQ(list.matrix_nr, 40);  // both blocks read, then the end
    }
  }
  EXPECT_EQ(ecat63ReadMatlist(nullptr, &list), 1);
}

TEST_F(Ecat63Matlist, CutAtAnyByteOfADirectoryBlock) {
  ecat63fx::File file(ecat63fx::mainHeader());
  file.layout(planes(40));
  const std::size_t start = static_cast<std::size_t>(file.dirBlocks[1] - 1) * 512;
  for (std::size_t n = 512; n < 1024; ++n) {
    CutStream f(file.bytes, n);
    ASSERT_EQ(ecat63ReadMatlist(f.get(), &list), 3) << n;
    ASSERT_EQ(list.matrix_nr, 0);
  }
  for (std::size_t n = start; n < start + 512; ++n) {
    CutStream f(file.bytes, n);
    ASSERT_EQ(ecat63ReadMatlist(f.get(), &list), 3) << n;
    ASSERT_EQ(list.matrix_nr, 31);  // the entries of block 2 are kept
  }
}

TEST_F(Ecat63Matlist, ReadTrace) {
  ecat63fx::File file(ecat63fx::mainHeader());
  file.layout(planes(32));
  TempFile f(file.bytes);
  ECAT63_TEST = 1;
  CaptureStdout out;
  ASSERT_EQ(ecat63ReadMatlist(f.get(), &list), 0);
  EXPECT_EQ(out.finish(),
            "ecat63ReadMatlist(fp, mlist)\n  reading dirblock 2\n  reading dirblock " +
                std::to_string(file.dirBlocks[1]) + "\n");
}

TEST_F(Ecat63Matlist, PrintSortCheckDelete) {
  const std::int32_t nums[] = {ecat63fx::matnum(2, 1), ecat63fx::matnum(1, 2),
                               ecat63fx::matnum(1, 1, 0, 0, 3), ecat63fx::matnum(5, 1)};
  ecat63fx::File file(ecat63fx::mainHeader());
  std::vector<ecat63fx::Mat> mats;
  for (std::int32_t m : nums) mats.push_back({m, Blk{}, std::vector<std::uint8_t>(1024, 0)});
  file.layout(mats);
  TempFile f(file.bytes);
  ASSERT_EQ(ecat63ReadMatlist(f.get(), &list), 0);
  {
    CaptureStdout out;
    ecat63PrintMatlist(&list);
    EXPECT_EQ(out.finish(),
              "     matrix   pl  fr gate bed startblk blknr\n"
              "   1    65538   1   2   0   0        3   3\n"
              "   2   131073   2   1   0   0        6   3\n"
              "   3    77825   1   1   0   3        9   3\n"
              "   4    65541   1   5   0   0       12   3\n");
  }
  auto order = [&] {
    std::vector<int> starts;
    for (int i = 0; i < list.matrix_nr; ++i) starts.push_back(list.entries[i].startblk);
    return starts;
  };
  ecat63SortMatlistByPlane(&list);
  EXPECT_EQ(order(), (std::vector<int>{9, 3, 12, 6}));
  ecat63SortMatlistByFrame(&list);
  EXPECT_EQ(order(), (std::vector<int>{9, 6, 3, 12}));
  EXPECT_EQ(ecat63CheckMatlist(&list), 0);
  EXPECT_EQ(ecat63DeleteLateFrames(&list, 1), 2);
  EXPECT_EQ(list.entries[2].status, -1);
  EXPECT_EQ(list.entries[3].status, -1);
  EXPECT_EQ(ecat63CheckMatlist(&list), 1);
  EXPECT_EQ(ecat63CheckMatlist(nullptr), 1);
  ecat63EmptyMatlist(&list);
  CaptureStdout out;
  ecat63PrintMatlist(&list);
  EXPECT_EQ(out.finish(), "     matrix   pl  fr gate bed startblk blknr\n");
}

// --- entering matrices ------------------------------------------------------------------

// A new file as ecat63Create writes it: main header, then block 2 with 31 free slots and
// next block 2.
std::vector<std::uint8_t> newFile() {
  ecat63fx::File file(ecat63fx::mainHeader());
  file.layout({});
  return file.bytes;
}

std::int32_t wordOf(const std::vector<std::uint8_t>& bytes, int block, int w) {
  ecat63fx::File view(Blk{});
  view.bytes = bytes;
  return view.word(block, w);
}

TEST_F(Ecat63Matlist, MatenterPlacesMatrices) {
  TempFile f(newFile(), "rb+");
  EXPECT_EQ(ecat63Matenter(f.get(), ecat63fx::matnum(1, 1), 10), 3);
  EXPECT_EQ(ecat63Matenter(f.get(), ecat63fx::matnum(1, 2), 5), 14);
  // The same number and size again: the same blocks, the counts unchanged.
  EXPECT_EQ(ecat63Matenter(f.get(), ecat63fx::matnum(1, 1), 10), 3);
  std::fflush(f.get());
  auto bytes = nuk::test::slurp(f.path());
  EXPECT_EQ(wordOf(bytes, 2, 0), 29);
  EXPECT_EQ(wordOf(bytes, 2, 3), 2);
  EXPECT_EQ(wordOf(bytes, 2, 4), ecat63fx::matnum(1, 1));
  EXPECT_EQ(wordOf(bytes, 2, 5), 3);
  EXPECT_EQ(wordOf(bytes, 2, 6), 13);
  EXPECT_EQ(wordOf(bytes, 2, 7), 1);
  EXPECT_EQ(wordOf(bytes, 2, 9), 14);
  EXPECT_EQ(wordOf(bytes, 2, 10), 19);
  // Larger: the old slot is marked -1 and the matrix goes after the last one.
  EXPECT_EQ(ecat63Matenter(f.get(), ecat63fx::matnum(1, 1), 11), 20);
  ASSERT_EQ(ecat63ReadMatlist(f.get(), &list), 0);
  ASSERT_EQ(list.matrix_nr, 3);
  EXPECT_EQ(list.entries[0].matnum, -1);
  EXPECT_EQ(list.entries[2].matnum, ecat63fx::matnum(1, 1));
  EXPECT_EQ(list.entries[2].startblk, 20);
  EXPECT_EQ(list.entries[2].endblk, 31);
}

TEST_F(Ecat63Matlist, MatenterAddsDirectoryBlock) {
  TempFile f(newFile(), "rb+");
  for (int i = 1; i <= 31; ++i)
    ASSERT_EQ(ecat63Matenter(f.get(), ecat63fx::matnum(1, i), 2), 3 * i);
  // Block 95 holds the last data of the 31st matrix; the new directory block is 96.
  ASSERT_EQ(ecat63Matenter(f.get(), ecat63fx::matnum(1, 32), 2), 97);
  std::fflush(f.get());
  const auto bytes = nuk::test::slurp(f.path());
  EXPECT_EQ(wordOf(bytes, 2, 0), 0);
  EXPECT_EQ(wordOf(bytes, 2, 1), 96);
  EXPECT_EQ(wordOf(bytes, 96, 0), 30);
  EXPECT_EQ(wordOf(bytes, 96, 1), 2);
  EXPECT_EQ(wordOf(bytes, 96, 2), 2);
  EXPECT_EQ(wordOf(bytes, 96, 3), 1);
  EXPECT_EQ(wordOf(bytes, 96, 4), ecat63fx::matnum(1, 32));
  EXPECT_EQ(wordOf(bytes, 96, 5), 97);
  EXPECT_EQ(wordOf(bytes, 96, 6), 99);
  EXPECT_EQ(ecat63Matenter(f.get(), ecat63fx::matnum(1, 33), 1), 100);
  ASSERT_EQ(ecat63ReadMatlist(f.get(), &list), 0);
  EXPECT_EQ(list.matrix_nr, 33);
}

// A matrix that needs a new directory block but cannot be entered (its blocks would pass the
// largest block number, or the disk is full when the new block goes out) leaves the chain
// closed at its last block, so the matrices already in the file stay listed.
TEST_F(Ecat63Matlist, MatenterFailingOnANewDirectoryBlockKeepsTheChain) {
  ecat63fx::File file(ecat63fx::mainHeader());
  file.layout(planes(31));
  {
    ecat63fx::File far = file;
    far.setEntry(2, 30, ecat63fx::matnum(1, 31), 63, INT_MAX - 10);
    TempFile f(far.bytes, "rb+");
    EXPECT_EQ(ecat63Matenter(f.get(), ecat63fx::matnum(1, 32), 100), 0);
    std::fflush(f.get());
    EXPECT_EQ(nuk::test::slurp(f.path()), far.bytes);
  }
  TempFile f(file.bytes, "rb+");
  {
    nuk::test::FileSizeLimit full(file.bytes.size());
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(ecat63Matenter(f.get(), ecat63fx::matnum(1, 32), 2), 0);
  }
  TempFile after(nuk::test::slurp(f.path()));
  ASSERT_EQ(ecat63ReadMatlist(after.get(), &list), 0);
  EXPECT_EQ(list.matrix_nr, 31);
}

TEST_F(Ecat63Matlist, MatenterFailures) {
  {
    TempFile f(newFile(), "rb+");
    EXPECT_EQ(ecat63Matenter(nullptr, 1, 1), 0);
    EXPECT_EQ(ecat63Matenter(f.get(), 0, 1), 0);
    EXPECT_EQ(ecat63Matenter(f.get(), -1, 1), 0);
    EXPECT_EQ(ecat63Matenter(f.get(), 1, 0), 0);
  }
  {
    const auto whole = newFile();
    TempFile f(std::vector<std::uint8_t>(whole.begin(), whole.begin() + 700), "rb+");
    EXPECT_EQ(ecat63Matenter(f.get(), 1, 1), 0);
  }
  ecat63fx::File full(ecat63fx::mainHeader());
  full.layout(planes(31));
  struct {
    const char* name;
    void (*change)(ecat63fx::File&);
  } cases[] = {
      {"chain_loops_to_itself",
       [](ecat63fx::File& f) {
         f.setWord(2, 1, 3);
         f.setWord(3, 1, 3);
         for (int s = 0; s < 31; ++s) f.setEntry(3, s, 99, 5, 6);
       }},
      {"next_block_negative", [](ecat63fx::File& f) { f.setWord(2, 1, -3); }},
      {"last_block_overflows", [](ecat63fx::File& f) { f.setEntry(2, 30, 77, 60, INT_MAX - 1); }},
      {"last_block_before_header", [](ecat63fx::File& f) { f.setEntry(2, 30, 77, 60, -5); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ecat63fx::File file = full;
    c.change(file);
    TempFile f(file.bytes, "rb+");
    EXPECT_EQ(ecat63Matenter(f.get(), ecat63fx::matnum(9, 9), 3), 0);
  }
  // A free slot after an entry that ends at block -5 would put the matrix on block 1.
  ecat63fx::File file(ecat63fx::mainHeader());
  file.layout({});
  file.setEntry(2, 0, 77, 60, -5);
  TempFile f(file.bytes, "rb+");
  EXPECT_EQ(ecat63Matenter(f.get(), 5, 1), 0);
  std::fflush(f.get());
  EXPECT_EQ(nuk::test::slurp(f.path()), file.bytes);
}

// Damaged directories: entries that run backwards or overlap each other or a directory block
// are refused with the file left as it was; holes and a free slot before the end of the
// chain are filled, but with blocks after the largest block in use, never over live data.
TEST_F(Ecat63Matlist, MatenterOnDamagedDirectories) {
  struct {
    const char* name;
    void (*change)(ecat63fx::File&);
    int block;  // 0: refused
  } const cases[] = {
      {"entry_runs_backwards", [](ecat63fx::File& f) { f.setEntry(2, 1, 77, 30, 20); }, 0},
      {"entries_overlap", [](ecat63fx::File& f) { f.setEntry(2, 1, 77, 10, 15); }, 0},
      {"entry_over_a_directory_block",
       [](ecat63fx::File& f) {
         f.setWord(2, 1, 40);
         f.setEntry(2, 1, 77, 30, 45);
         f.put(40, Blk{});
         f.setWord(40, 0, 31);
         f.setWord(40, 1, 2);
       },
       0},
      {"entry_in_block_2", [](ecat63fx::File& f) { f.setEntry(2, 1, 77, 2, 2); }, 0},
      // Slot 1 free, slot 2 used: the old rule put the matrix at 14, over slot 2's blocks.
      {"hole_in_a_block", [](ecat63fx::File& f) { f.setEntry(2, 2, 77, 14, 20); }, 21},
      // Block 2's first slot free while the chain goes on to block 40 and its matrix.
      {"free_first_slot_before_the_chain_ends",
       [](ecat63fx::File& f) {
         f.setEntry(2, 0, 0, 0, 0, 0);
         f.setWord(2, 1, 40);
         f.put(40, Blk{});
         f.setWord(40, 0, 30);
         f.setWord(40, 1, 2);
         f.setWord(40, 2, 2);
         f.setEntry(40, 0, 78, 41, 50);
       },
       51},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ecat63fx::File file(ecat63fx::mainHeader());
    file.layout({{ecat63fx::matnum(1, 1), Blk{}, std::vector<std::uint8_t>(10 * 512, 0)}});
    c.change(file);
    TempFile f(file.bytes, "rb+");
    EXPECT_EQ(ecat63Matenter(f.get(), ecat63fx::matnum(9, 9), 3), c.block);
    std::fflush(f.get());
    const auto after = nuk::test::slurp(f.path());
    if (c.block == 0) {
      EXPECT_EQ(after, file.bytes);
      continue;
    }
    // The new entry is in the first free slot of block 2, the old ones are unchanged.
    const int slot = wordOf(file.bytes, 2, 4) == 0 ? 0 : 1;
    EXPECT_EQ(wordOf(after, 2, 4 + 4 * slot), ecat63fx::matnum(9, 9));
    EXPECT_EQ(wordOf(after, 2, 5 + 4 * slot), c.block);
    EXPECT_EQ(wordOf(after, 2, 6 + 4 * slot), c.block + 3);
    for (int w = 4; w < 128; ++w)
      if (w < 4 + 4 * slot || w >= 8 + 4 * slot)
        EXPECT_EQ(wordOf(after, 2, w), wordOf(file.bytes, 2, w)) << w;
  }
}

// The free and used counts are the file's: extreme values wrap, never overflow.
TEST_F(Ecat63Matlist, MatenterCountersFromTheFileWrap) {
  ecat63fx::File file(ecat63fx::mainHeader());
  file.layout({});
  file.setWord(2, 0, INT_MIN);
  file.setWord(2, 3, INT_MAX);
  TempFile f(file.bytes, "rb+");
  ASSERT_EQ(ecat63Matenter(f.get(), ecat63fx::matnum(1, 1), 2), 3);
  std::fflush(f.get());
  const auto bytes = nuk::test::slurp(f.path());
  EXPECT_EQ(wordOf(bytes, 2, 0), INT_MAX);
  EXPECT_EQ(wordOf(bytes, 2, 3), INT_MIN);
}

TEST_F(Ecat63Matlist, MatenterTrace) {
  TempFile f(newFile(), "rb+");
  ECAT63_TEST = 1;
  CaptureStdout out;
  ASSERT_EQ(ecat63Matenter(f.get(), 65537, 4), 3);
  EXPECT_EQ(ecat63Matenter(f.get(), 65538, 0), 0);
  EXPECT_EQ(out.finish(),
            "ecat63Matenter(fp, 65537, 4)\nreturning 3 from ecat63Matenter()\n"
            "ecat63Matenter(fp, 65538, 0)\n");
}

}  // namespace
