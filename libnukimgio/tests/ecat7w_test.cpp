// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/ecat7w.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ecat7_fixture.hpp"
#include "libnukimgio/ecat7.h"
#include "libnukimgio/ecat7ml.h"
#include "libnukimgio/ecat7r.h"
#include "libnukmisc/petc99.h"
#include "nuk/fsfixture.hpp"
#include "nuk/testutil.hpp"

namespace {

using ecat7fx::Blk;
using ecat7fx::Enc;
using ecat7fx::GoldenField;
using nuk::test::slurp;
using nuk::test::TempPath;

// Blocks are counted from 1, so block n starts at byte (n - 1) * 512. Block 1 holds the main
// header, block 2 the first directory block, and matrices start at block 3, byte 1024.
constexpr std::size_t kB = 512;

// Puts the word together byte by byte, so the result does not depend on the byte order of the
// machine. The bytes are widened to 32 unsigned bits before the shift, since a top byte of 0x80 or
// more would otherwise shift into the sign bit of an int. The caller sees to it that off + 3 lies
// inside b.
std::uint32_t beWord(const std::vector<std::uint8_t>& b, std::size_t off) {
  return (std::uint32_t{b[off]} << 24) | (std::uint32_t{b[off + 1]} << 16) |
         (std::uint32_t{b[off + 2]} << 8) | b[off + 3];
}
// Words are 4 bytes, counted from 0 within the block: word 5 of block 96 is at 95 * 512 + 20 =
// 48660. Words 0 to 3 are the head of a directory block (free entries, next block, previous block,
// used entries); after them each entry takes four words: matrix number, first block, last block,
// status.
std::int32_t dirWord(const std::vector<std::uint8_t>& file, int block, int word) {
  return static_cast<std::int32_t>(
      beWord(file, static_cast<std::size_t>(block - 1) * kB + 4u * static_cast<unsigned>(word)));
}

// A file of nb zero blocks open for update.
struct Scratch {
  TempPath path;
  std::FILE* fp = nullptr;
  // With no blocks the file starts empty, which lets the refusal tests prove that nothing was
  // written by checking that bytes() is empty. If the open fails, fp stays null and the writes are
  // skipped.
  explicit Scratch(std::size_t blocks = 0) {
    fp = std::fopen(path.c_str(), "wb+");
    const std::vector<std::uint8_t> zero(blocks * kB, 0);
    if (fp != nullptr && !zero.empty()) std::fwrite(zero.data(), 1, zero.size(), fp);
    if (fp != nullptr) std::fflush(fp);
  }
  // The body runs before the members are destroyed, so the stream is closed while path still
  // exists.
  ~Scratch() {
    if (fp != nullptr) std::fclose(fp);
  }
  // The file is read by its name and not through fp, so whatever stdio still buffers has to be
  // flushed first or it would be absent from the result.
  std::vector<std::uint8_t> bytes() {
    std::fflush(fp);
    return slurp(path.str());
  }
};

// The text fields are copied without a terminator; the zeros from the initialisation end them and
// fill their tails. The hand-built block in the first create test repeats these values at their
// file offsets, so a change here needs the same change there.
Ecat7Mainheader sampleMain() {
  Ecat7Mainheader h{};
  std::memcpy(h.magic_number, "MATRIX72v", 9);
  std::memcpy(h.facility_name, "Example Hospital", 16);
  std::memcpy(h.patient_name, "Test Patient", 12);
  h.sw_version = 72;
  h.file_type = ECAT7_VOLUME16;
  h.num_planes = 3;
  h.num_frames = 2;
  h.ecat_calibration_factor = 1.0f;
  h.isotope_halflife = 6586.2f;
  h.scan_start_time = 1234567890;
  return h;
}

// Leaves scale_factor, image_min and image_max at zero, because ecat7WriteImageMatrix sets them in
// the caller's header. The ints are narrowed to short, so arguments must lie within -32768 to
// 32767.
Ecat7Imageheader imageHeader(int type, int x, int y, int z) {
  Ecat7Imageheader h{};
  h.data_type = static_cast<short>(type);
  h.num_dimensions = 3;
  h.x_dimension = static_cast<short>(x);
  h.y_dimension = static_cast<short>(y);
  h.z_dimension = static_cast<short>(z);
  h.x_pixel_size = 0.2f;
  h.frame_duration = 60000;
  return h;
}

// --- headers: golden blocks built by hand --------------------------------------------

// The record that the hand pattern describes, filled field by field from the golden table
// (not through the library): the data type is 6 wherever the record has one, the first real
// field is negative zero, text fields are full width.
struct GoldenCase {
  // Brings the differently typed header functions under one signature so that a single
  // parameterised test can run them all. recordSize is the size of the struct in memory and bytes
  // the size in the file; they are kept apart because the struct may have padding and its own
  // layout.
  const char* name;
  const GoldenField* fields;
  std::size_t fieldCount;
  std::size_t recordSize;
  std::size_t bytes;
  // Set for the main header alone: its functions take no block number and its record has no data
  // type, so the tests use block 1 for it and skip the checks on those two.
  bool main;
  int (*write)(FILE*, int, const void*);
  int (*read)(FILE*, int, void*);
};

// N is deduced from the table, while Rec appears in no parameter and has to be named by the
// caller. The case keeps a pointer to the table, not a copy, so the table must outlive it.
template <class Rec, std::size_t N>
GoldenCase golden(const char* name, const GoldenField (&f)[N], std::size_t bytes,
                  int (*write)(FILE*, int, const void*), int (*read)(FILE*, int, void*),
                  bool main = false) {
  return {name, f, N, sizeof(Rec), bytes, main, write, read};
}

std::vector<GoldenCase> goldenCases() {
  using namespace ecat7fx;
// Each macro makes a lambda that casts the void pointer back to the record type. The function is
// pasted in by name instead of captured, because only a lambda without captures converts to the
// plain function pointer that GoldenCase holds.
#define W7(Rec, fn) \
  [](FILE* f, int b, const void* r) { return fn(f, b, static_cast<const Rec*>(r)); }
#define R7(Rec, fn) [](FILE* f, int b, void* r) { return fn(f, b, static_cast<Rec*>(r)); }
  return {
      golden<Ecat7Mainheader>(
          "main", kMainGolden, 512,
          [](FILE* f, int, const void* r) {
            return ecat7WriteMainheader(f, static_cast<const Ecat7Mainheader*>(r));
          },
          [](FILE* f, int, void* r) {
            return ecat7ReadMainheader(f, static_cast<Ecat7Mainheader*>(r));
          },
          true),
      golden<Ecat7Imageheader>("image", kImageGolden, 512,
                               W7(Ecat7Imageheader, ecat7WriteImageheader),
                               R7(Ecat7Imageheader, ecat7ReadImageheader)),
      golden<Ecat7Scanheader>("scan3d", kScanGolden, 1024,
                              W7(Ecat7Scanheader, ecat7WriteScanheader),
                              R7(Ecat7Scanheader, ecat7ReadScanheader)),
      golden<Ecat7_2DScanheader>("scan2d", kScan2DGolden, 512,
                                 W7(Ecat7_2DScanheader, ecat7Write2DScanheader),
                                 R7(Ecat7_2DScanheader, ecat7Read2DScanheader)),
      golden<Ecat7Attenheader>("atten", kAttenGolden, 512,
                               W7(Ecat7Attenheader, ecat7WriteAttenheader),
                               R7(Ecat7Attenheader, ecat7ReadAttenheader)),
      golden<Ecat7Polmapheader>("polmap", kPolmapGolden, 512,
                                W7(Ecat7Polmapheader, ecat7WritePolmapheader),
                                R7(Ecat7Polmapheader, ecat7ReadPolmapheader)),
      golden<Ecat7Normheader>("norm3d", kNormGolden, 512, W7(Ecat7Normheader, ecat7WriteNormheader),
                              R7(Ecat7Normheader, ecat7ReadNormheader)),
      golden<Ecat7_2DNormheader>("norm2d", kNorm2DGolden, 512,
                                 W7(Ecat7_2DNormheader, ecat7Write2DNormheader),
                                 R7(Ecat7_2DNormheader, ecat7Read2DNormheader)),
  };
#undef W7
#undef R7
}

struct Golden {
  Blk block;
  std::vector<unsigned char> record;
};

// Builds the same header twice from one table: as big-endian file bytes in block, and as the
// struct in memory in record. Each value is derived from the file offset of its element, and
// element j of an array field lies j widths after the first on both sides. Bytes that no field
// covers stay zero in both.
Golden goldenOf(const GoldenCase& k) {
  Golden g{Blk(k.bytes), std::vector<unsigned char>(k.recordSize, 0)};
  bool negZeroDone = false;
  for (std::size_t i = 0; i < k.fieldCount; ++i) {
    const GoldenField& f = k.fields[i];
    // The type cannot take an offset-derived value like the other 16-bit fields, because the
    // subheader writers accept only the codes 1, 5, 6 and 7.
    const bool isType = std::strcmp(f.name, "data_type") == 0;
    for (std::size_t j = 0; j < f.count; ++j) {
      const std::size_t o = f.fileOffset + j * ecat7fx::width(f.enc);
      unsigned char* m = g.record.data() + f.recordOffset + j * ecat7fx::width(f.enc);
      switch (f.enc) {
        case Enc::i16: {
          const std::int16_t v = isType ? std::int16_t{6} : ecat7fx::i16At(o);
          g.block.i16(o, v);
          std::memcpy(m, &v, 2);
          break;
        }
        // The block has to be filled before its bytes are copied into the record. No byte swap
        // happens in between, so on a little-endian machine the record's value differs from the
        // number given to i16At.
        case Enc::stored: {  // the record holds the file's bytes
          g.block.i16(o, ecat7fx::i16At(o));
          std::memcpy(m, g.block.raw() + o, 2);
          break;
        }
        case Enc::i32: {
          const std::int32_t v = ecat7fx::i32At(o);
          g.block.i32(o, v);
          std::memcpy(m, &v, 4);
          break;
        }
        case Enc::f32: {
          // Only the first float element becomes negative zero. It compares equal to 0.0f, so a
          // lost sign bit shows up only because the tests compare bytes and not values.
          const float v = negZeroDone ? ecat7fx::f32At(o) : -0.0f;
          negZeroDone = true;
          g.block.f32(o, v);
          std::memcpy(m, &v, 4);
          break;
        }
        case Enc::text: {
          const char c = ecat7fx::textAt(o);
          g.block.byte(o, static_cast<std::uint8_t>(c));
          *m = static_cast<unsigned char>(c);
          break;
        }
      }
    }
  }
  return g;
}

class GoldenHeader : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenHeader, WrittenBlockEqualsHandBuiltBlockAndReadsBack) {
  const GoldenCase& k = GetParam();
  const Golden g = goldenOf(k);
  Scratch s;
  // Block 3 is the lowest that the subheader writers accept. Writing there in an empty file leaves
  // a gap of 1024 bytes before the header, so the file becomes 1536 bytes long, or 2048 for the
  // header of two blocks.
  const int blk = k.main ? 1 : 3;
  ASSERT_EQ(k.write(s.fp, blk, g.record.data()), 0);
  const std::vector<std::uint8_t> file = s.bytes();
  const std::size_t at = static_cast<std::size_t>(blk - 1) * kB;
  ASSERT_EQ(file.size(), at + k.bytes);
  // Bytes no field covers (image 510-511, polar map 458-511) are zero like the hand block.
  const std::vector<std::uint8_t> written(file.begin() + static_cast<std::ptrdiff_t>(at),
                                          file.end());
  EXPECT_EQ(written, g.block.bytes());
  // Filled with a pattern other than zero, so a field that the reader fails to set cannot pass by
  // already holding the expected zeros.
  std::vector<unsigned char> back(k.recordSize, 0x55);
  ASSERT_EQ(k.read(s.fp, blk, back.data()), 0);
  // Every field, bit for bit (negative zero included); padding of the record aside, the
  // record the reader fills from the written block is the one written.
  for (std::size_t i = 0; i < k.fieldCount; ++i) {
    const GoldenField& f = k.fields[i];
    // The elements of a field lie next to each other in the record, so one comparison of count *
    // width bytes covers an array or a text field as a whole.
    const std::size_t n = f.count * ecat7fx::width(f.enc);
    EXPECT_EQ(std::memcmp(back.data() + f.recordOffset, g.record.data() + f.recordOffset, n), 0)
        << f.name;
  }
}

TEST_P(GoldenHeader, SubheaderWritersRefuseBadArgumentsWritingNothing) {
  const GoldenCase& k = GetParam();
  if (k.main) {
    Scratch s;
    EXPECT_EQ(ecat7WriteMainheader(nullptr, nullptr), 1);
    EXPECT_EQ(ecat7WriteMainheader(s.fp, nullptr), 1);
    EXPECT_TRUE(s.bytes().empty());
    return;
  }
  // Not const, because the type code at the start of the record is overwritten in the loops below.
  Golden g = goldenOf(k);
  Scratch s;
  EXPECT_EQ(k.write(nullptr, 3, g.record.data()), 1);
  EXPECT_EQ(k.write(s.fp, 3, nullptr), 1);
  // Blocks 1 and 2 belong to the main header and the directory, so a subheader there would destroy
  // the file's structure.
  for (int blk : {-1, 0, 1, 2}) EXPECT_EQ(k.write(s.fp, blk, g.record.data()), 1) << blk;
  // data_type is the first field of every subheader; the VAX codes are read, never written.
  for (short type : {0, 2, 3, 4, 8, -1, 32767}) {
    std::memcpy(g.record.data(), &type, 2);
    EXPECT_EQ(k.write(s.fp, 3, g.record.data()), 4) << type;
  }
  // Has to come before the accepted types are tried, since those calls do write to the same file.
  EXPECT_TRUE(s.bytes().empty());
  for (short type : {1, 5, 6, 7}) {
    std::memcpy(g.record.data(), &type, 2);
    EXPECT_EQ(k.write(s.fp, 3, g.record.data()), 0) << type;
  }
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GoldenCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const GoldenCase& k, std::ostream* os) { *os << k.name; }

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Ecat7w, GoldenHeader, testing::ValuesIn(goldenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Records equal field by field (padding aside), bit for bit.
template <std::size_t N, class Rec>
void expectSameFields(const GoldenField (&fields)[N], const Rec& a, const Rec& b) {
  // Walking the table instead of comparing whole structs keeps padding out, whose content is not
  // defined. Comparing bytes also tells -0.0 from 0.0, which == on floats would not.
  for (const GoldenField& f : fields) {
    const std::size_t n = f.count * ecat7fx::width(f.enc);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&a) + f.recordOffset,
                          reinterpret_cast<const char*>(&b) + f.recordOffset, n),
              0)
        << f.name;
  }
}

// --- creating a file -------------------------------------------------------------------

TEST(Ecat7wCreate, NewFileIsMainHeaderAndEmptyBigEndianDirectory) {
  TempPath path;
  // With no file under the name, ecat7Create has nothing to keep as a backup and takes its
  // simplest path.
  std::remove(path.c_str());
  const Ecat7Mainheader h = sampleMain();
  std::FILE* fp = ecat7Create(path.c_str(), &h);
  ASSERT_NE(fp, nullptr);
  // The stream is left right after the directory block, where block 3 would begin.
  EXPECT_EQ(std::ftell(fp), 1024);
  std::fclose(fp);
  const std::vector<std::uint8_t> file = slurp(path.str());
  ASSERT_EQ(file.size(), 1024u);
  // Written out by hand from offsets and values, without the library's writer, so an error shared
  // by the library's writer and reader cannot hide here.
  Blk main;
  main.text(0, "MATRIX72v").i16(46, 72).i16(50, 7).i32(62, 1234567890).f32(74, 6586.2f);
  main.f32(144, 1.0f).text(182, "Test Patient").text(332, "Example Hospital");
  main.i16(352, 3).i16(354, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 512), main.bytes());
  std::vector<std::uint8_t> dir(512, 0);
  // These are the low bytes of the big-endian words 0 and 1: 31 free entries, and 2 as the next
  // block. The last directory block points back to block 2, so a single block points to itself.
  dir[3] = 31;
  dir[7] = 2;
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 512, file.end()), dir);
  Ecat7Mainheader back;
  nuk::test::TempFile f(file);
  ASSERT_EQ(ecat7ReadMainheader(f.get(), &back), 0);
  expectSameFields(ecat7fx::kMainGolden, back, h);
}

// The backup name is the file name with a % added. The exact list of names at the end shows that
// the older backup was replaced and that no temporary file stays behind.
TEST(Ecat7wCreate, KeepsExistingFileAsBackupReplacingOlderBackup) {
  nuk::test::TempDir dir;
  const std::string name = dir / "study.v";
  ASSERT_TRUE(nuk::test::put(name, "old content"));
  ASSERT_TRUE(nuk::test::put(name + "%", "older backup"));
  const Ecat7Mainheader h = sampleMain();
  std::FILE* fp = ecat7Create(name.c_str(), &h);
  ASSERT_NE(fp, nullptr);
  std::fclose(fp);
  EXPECT_EQ(nuk::test::get(name + "%"), "old content");
  EXPECT_EQ(slurp(name).size(), 1024u);
  EXPECT_EQ(dir.names(), (std::set<std::string>{"study.v", "study.v%"}));
}

TEST(Ecat7wCreate, FailuresLeaveTheExistingFileAsItWas) {
  nuk::test::TempDir dir;
  const Ecat7Mainheader h = sampleMain();
  const std::string name = dir / "study.v";
  ASSERT_TRUE(nuk::test::put(name, "old content"));
  EXPECT_EQ(ecat7Create(nullptr, &h), nullptr);
  EXPECT_EQ(ecat7Create(name.c_str(), nullptr), nullptr);
  // A name whose backup name would not fit 1024 characters.
  const std::string longName = name + std::string(1023 - name.size(), 'x');
  // longName has exactly 1023 characters, which with the terminator fill 1024 bytes. The added %
  // makes the backup name 1024 characters, one byte too many once it is terminated.
  EXPECT_EQ(ecat7Create(longName.c_str(), &h), nullptr);
  // A backup name that cannot take the file: a folder that is not empty.
  ASSERT_EQ(mkdir((name + "%").c_str(), 0700), 0);
  // The file inside keeps the folder from being removed as if it were empty, so the backup name
  // stays taken and the existing file cannot be moved there.
  ASSERT_TRUE(nuk::test::put(name + "%/keep", "x"));
  EXPECT_EQ(ecat7Create(name.c_str(), &h), nullptr);
  EXPECT_EQ(nuk::test::get(name), "old content");
  // The name is a folder.
  EXPECT_EQ(ecat7Create(dir.str().c_str(), &h), nullptr);
  EXPECT_EQ(dir.names(), (std::set<std::string>{"study.v", "study.v%"}));
}

TEST(Ecat7wCreate, FullDiskGivesNullAndPutsTheOldFileBack) {
  nuk::test::TempDir dir;
  const Ecat7Mainheader h = sampleMain();
  const std::string name = dir / "study.v";
  const std::string old(3000, 'o');
  ASSERT_TRUE(nuk::test::put(name, old));
  // The limits stop the 1024 bytes of a new file at different points: 0 and 100 within the main
  // header, 512 exactly after it, so that the directory gets no byte, and 700 within the
  // directory.
  for (rlim_t limit : {rlim_t{0}, rlim_t{100}, rlim_t{512}, rlim_t{700}}) {
    std::FILE* fp = nullptr;
    {
      // The limit lives only in this inner block, so it no longer applies while the results are
      // checked and any failure is reported.
      nuk::test::FileSizeLimit full(limit);
      ASSERT_TRUE(full.ok());
      fp = ecat7Create(name.c_str(), &h);
    }
    EXPECT_EQ(fp, nullptr) << limit;
    if (fp != nullptr) std::fclose(fp);
    EXPECT_EQ(nuk::test::get(name), old) << limit;
    // A single name means that the partly written file is gone and that the backup was moved back,
    // not copied.
    EXPECT_EQ(dir.names(), std::set<std::string>{"study.v"}) << limit;
  }
}

// --- the directory ---------------------------------------------------------------------

std::FILE* newFile(const TempPath& path, const Ecat7Mainheader& h) {
  // Each test starts from a directory without entries, and with no older file under the name no
  // backup is made.
  std::remove(path.c_str());
  return ecat7Create(path.c_str(), &h);
}

TEST(Ecat7wMatenter, EntriesAreBigEndianWithStatusOne) {
  TempPath path;
  std::FILE* fp = newFile(path, sampleMain());
  ASSERT_NE(fp, nullptr);
  // The count covers the data blocks but not the first subheader block, so an entry ends at start
  // + count: 3 + 10 = 13. The next matrix then starts at 14 and ends at 14 + 2 = 16.
  EXPECT_EQ(ecat7Matenter(fp, 0x01010001, 10), 3);
  EXPECT_EQ(ecat7Matenter(fp, 0x01010002, 2), 14);
  std::fclose(fp);
  const std::vector<std::uint8_t> file = slurp(path.str());
  // Only a lower bound, because entering a matrix reserves its blocks in the directory and this
  // test does not ask that they exist in the file yet.
  ASSERT_GE(file.size(), 1024u);
  std::vector<std::uint8_t> dir(512, 0);
  // First the head: 29 of 31 entries free, next block 2, previous 0, 2 used. Then two entries of
  // matrix number, first block, last block and status 1.
  const std::uint32_t words[] = {29, 2, 0, 2, 0x01010001, 3, 13, 1, 0x01010002, 14, 16, 1};
  for (std::size_t i = 0; i < std::size(words); ++i) ecat7fx::putBe(&dir[4 * i], words[i], 4);
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 512, file.begin() + 1024), dir);
}

TEST(Ecat7wMatenter, RefusesBadArgumentsAndDamagedDirectories) {
  TempPath path;
  std::FILE* fp = newFile(path, sampleMain());
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(ecat7Matenter(nullptr, 1, 1), 0);
  EXPECT_EQ(ecat7Matenter(fp, 0, 1), 0);
  EXPECT_EQ(ecat7Matenter(fp, 1, 0), 0);
  EXPECT_EQ(ecat7Matenter(fp, 1, -5), 0);
  // An entry that starts in block 2 would let a new matrix overwrite the directory.
  ecat7fx::File bad(ecat7fx::mainHeader(7));
  bad.layout({});
  bad.setEntry(2, 0, 5, 2, 4);
  // Opened for update, so the refusal comes from the damaged entry and not from a stream that
  // cannot be written.
  nuk::test::TempFile damaged(bad.bytes, "rb+");
  EXPECT_EQ(ecat7Matenter(damaged.get(), 6, 1), 0);
  // The end of a matrix past block 2^31 - 1.
  EXPECT_EQ(ecat7Matenter(fp, 1, 2147483647), 0);
  std::fclose(fp);
}

// Copies the entries out before ecat7EmptyMatlist releases the list, so the vector stays valid on
// its own. A directory that cannot be read gives an empty vector, just as one without entries
// does.
std::vector<Ecat7Matentry> entries(std::FILE* fp) {
  Ecat7Matlist list;
  ecat7InitMatlist(&list);
  std::vector<Ecat7Matentry> out;
  if (ecat7ReadMatlist(fp, &list) == 0) out.assign(list.entries, list.entries + list.matrix_nr);
  ecat7EmptyMatlist(&list);
  return out;
}

TEST(Ecat7wMatenter, ThirtySecondMatrixOpensSecondDirectoryBlock) {
  TempPath path;
  std::FILE* fp = newFile(path, sampleMain());
  ASSERT_NE(fp, nullptr);
  // Two data blocks and a subheader take 3 blocks, so matrix i starts at 3 * i. The 31st starts at
  // 93 and ends at 95, which fills the last entry of block 2.
  int expect = 3;
  for (int i = 1; i <= 31; ++i) {
    EXPECT_EQ(ecat7Matenter(fp, ecat7_mat_numcod(i, 1, 0, 0, 0), 2), expect) << i;
    expect += 3;
  }
  // Blocks 3 to 95 hold 31 matrices: the next directory block is 96, the matrix 97.
  EXPECT_EQ(ecat7Matenter(fp, ecat7_mat_numcod(32, 1, 0, 0, 0), 2), 97);
  std::fflush(fp);
  const std::vector<std::uint8_t> file = slurp(path.str());
  // Block 2 is now full and its next pointer leads to 96. The new block has 30 entries free and 1
  // used, points on to block 2 to close the chain, and names 2 as its previous block as well. Its
  // one entry runs from 97 to 97 + 2 = 99.
  EXPECT_EQ(dirWord(file, 2, 0), 0);
  EXPECT_EQ(dirWord(file, 2, 1), 96);
  EXPECT_EQ(dirWord(file, 2, 3), 31);
  EXPECT_EQ(dirWord(file, 96, 0), 30);
  EXPECT_EQ(dirWord(file, 96, 1), 2);
  EXPECT_EQ(dirWord(file, 96, 2), 2);
  EXPECT_EQ(dirWord(file, 96, 3), 1);
  EXPECT_EQ(dirWord(file, 96, 5), 97);
  EXPECT_EQ(dirWord(file, 96, 6), 99);
  EXPECT_EQ(entries(fp).size(), 32u);
  std::fclose(fp);
}

TEST(Ecat7wMatenter, RewrittenMatrixKeepsItsOneEntry) {
  TempPath path;
  std::FILE* fp = newFile(path, sampleMain());
  ASSERT_NE(fp, nullptr);
  const int a = ecat7_mat_numcod(1, 1, 0, 0, 0), b = ecat7_mat_numcod(2, 1, 0, 0, 0);
  ASSERT_EQ(ecat7Matenter(fp, a, 4), 3);   // 3 to 7
  ASSERT_EQ(ecat7Matenter(fp, b, 4), 8);   // 8 to 12
  EXPECT_EQ(ecat7Matenter(fp, a, 4), 3);   // same size: same blocks
  EXPECT_EQ(ecat7Matenter(fp, a, 2), 3);   // smaller: same first block, entry shrinks
  // The largest block in use is 12, the end of this matrix's own old place, so it moves to 13 and
  // ends at 13 + 9 = 22. Its old blocks 8 to 12 are not taken again, and it keeps its position as
  // the second entry.
  EXPECT_EQ(ecat7Matenter(fp, b, 9), 13);  // larger: moves after the largest block in use
  const std::vector<Ecat7Matentry> e = entries(fp);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].matnum, a);
  EXPECT_EQ(e[0].startblk, 3);
  EXPECT_EQ(e[0].endblk, 5);
  EXPECT_EQ(e[1].matnum, b);
  EXPECT_EQ(e[1].startblk, 13);
  EXPECT_EQ(e[1].endblk, 22);
  EXPECT_EQ(e[1].status, 1);
  std::fflush(fp);
  const std::vector<std::uint8_t> file = slurp(path.str());
  // The head still counts 29 free and 2 used after five calls, since the three repeats changed an
  // entry in place instead of adding one.
  EXPECT_EQ(dirWord(file, 2, 0), 29);
  EXPECT_EQ(dirWord(file, 2, 3), 2);
  std::fclose(fp);
}

// --- pixel data ------------------------------------------------------------------------

TEST(Ecat7wMatdata, PixelsAreBigEndianAndTheLastBlockIsZeroFilled) {
  struct Case {
    int size;
    std::vector<std::uint8_t> expect;  // file bytes of the pixels 1, -2, 0x01020304
  };
  // The third pixel is chosen to fit each width: 4 for one byte, 0x0102 for two and 0x01020304 for
  // four. Its bytes differ from each other where there is more than one, so a wrong byte order
  // shows.
  const std::int8_t p1[] = {1, -2, 4};
  const std::int16_t p2[] = {1, -2, 0x0102};
  const std::int32_t p4[] = {1, -2, 0x01020304};
  const Case cases[] = {
      {1, {0x01, 0xFE, 0x04}},
      {2, {0x00, 0x01, 0xFF, 0xFE, 0x01, 0x02}},
      {4, {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4}},
  };
  const void* data[] = {p1, p2, p4};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The two zero blocks stand where the main header and the directory would be, so the data in
    // block 3 begins exactly at the end of the file.
    Scratch s(2);
    ASSERT_EQ(ecat7WriteMatrixdata(s.fp, 3, static_cast<const char*>(data[i]), 3, cases[i].size),
              0);
    const std::vector<std::uint8_t> file = s.bytes();
    // The pixels take 3, 6 or 12 bytes, yet the file grows by a whole block of 512 each time.
    ASSERT_EQ(file.size(), 3 * kB);
    std::vector<std::uint8_t> expect(kB, 0);
    std::copy(cases[i].expect.begin(), cases[i].expect.end(), expect.begin());
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 1024, file.end()), expect) << cases[i].size;
  }
}

TEST(Ecat7wMatdata, LongRunsAreWholeAndTheCallersBufferStays) {
  std::vector<std::int16_t> px(70000);
  // The products go far past 32767 and wrap when narrowed, so the data holds both positive and
  // negative values.
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::int16_t>(i * 7);
  // The pixels are swapped to big-endian on little-endian machines; comparing with this copy
  // proves that the swap is not done in the caller's memory.
  const std::vector<std::int16_t> copy = px;
  Scratch s;
  ASSERT_EQ(ecat7WriteMatrixdata(s.fp, 3, reinterpret_cast<const char*>(px.data()), 70000, 2), 0);
  EXPECT_EQ(px, copy);
  const std::vector<std::uint8_t> file = s.bytes();
  // 140000 bytes round up to 274 blocks, or 140288 bytes; with the two blocks in front the file
  // has 141312 bytes.
  ASSERT_EQ(file.size(), 2 * kB + (140000 + 511) / 512 * 512);
  for (std::size_t i = 0; i < px.size(); ++i) {
    const std::size_t o = 1024 + 2 * i;
    // The two bytes form an int from 0 to 65535, and the cast brings the sign back: 0xFFFE becomes
    // -2. ASSERT stops at the first wrong pixel instead of reporting up to 70000 of them.
    ASSERT_EQ(static_cast<std::int16_t>((file[o] << 8) | file[o + 1]), px[i]) << i;
  }
}

TEST(Ecat7wMatdata, RefusesBadArgumentsWritingNothing) {
  const char data[8] = {};
  Scratch s;
  EXPECT_EQ(ecat7WriteMatrixdata(nullptr, 3, data, 1, 2), 1);
  EXPECT_EQ(ecat7WriteMatrixdata(s.fp, 3, nullptr, 1, 2), 1);
  for (int blk : {-1, 0, 1, 2}) EXPECT_EQ(ecat7WriteMatrixdata(s.fp, blk, data, 1, 2), 1);
  EXPECT_EQ(ecat7WriteMatrixdata(s.fp, 3, data, 0, 2), 1);
  EXPECT_EQ(ecat7WriteMatrixdata(s.fp, 3, data, -4, 2), 1);
  // Only widths of 1, 2 and 4 bytes are written, so 3 and 8 are refused although they are
  // positive.
  for (int size : {-1, 0, 3, 8}) EXPECT_EQ(ecat7WriteMatrixdata(s.fp, 3, data, 1, size), 1);
  EXPECT_TRUE(s.bytes().empty());
}

// Raw matrices of every written type through the header writer, ecat7Matenter and the data
// writer, read back by the library's reader bit for bit.
TEST(Ecat7wMatdata, RawMatricesOfEveryWrittenTypeReadBackBitForBit) {
  for (int type : {1, 5, 6, 7}) {
    SCOPED_TRACE(type);
    TempPath path;
    std::FILE* fp = newFile(path, sampleMain());
    ASSERT_NE(fp, nullptr);
    const int size = ecat7pxlbytes(static_cast<short>(type));
    const int n = 300;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(n * size));
    // As 37 is odd, the pattern runs through all 256 byte values before it repeats, so swapped or
    // shifted bytes show. For type 5 the bytes are arbitrary float patterns, which is why the
    // result is compared as bytes.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 37 + 11);
    Ecat7Imageheader h = imageHeader(type, 30, 10, 1);
    // Rounds up to whole blocks: 300 pixels take 1 block at one byte, 2 blocks at two bytes and 3
    // blocks at four. The subheader is not counted, so the data starts at blk + 1.
    const int blocks = (n * size + 511) / 512;
    const int blk = ecat7Matenter(fp, ecat7_mat_numcod(1, 1, 0, 0, 0), blocks);
    ASSERT_EQ(blk, 3);
    ASSERT_EQ(ecat7WriteImageheader(fp, blk, &h), 0);
    ASSERT_EQ(ecat7WriteMatrixdata(fp, blk + 1, reinterpret_cast<const char*>(px.data()), n, size),
              0);
    // The reader delivers whole blocks, so the buffer must hold all of them, for example 1024
    // bytes for 600 bytes of pixels. Only the part that was written is compared.
    std::vector<std::uint8_t> back(static_cast<std::size_t>(blocks) * kB);
    ASSERT_EQ(ecat7ReadMatrixdata(fp, blk + 1, blocks, back.data(), type), 0);
    EXPECT_EQ(std::memcmp(back.data(), px.data(), px.size()), 0);
    std::fclose(fp);
  }
}

// --- float matrices --------------------------------------------------------------------

// Half a step of the stored integers, and the float rounding of the value read back.
float halfQuantum(float scale, float v) { return 0.5f * scale + std::fabs(v) * 2e-7f; }

struct ReadBack {
  // The library's return code, or -1 when the directory has no entry for the matrix, so a missing
  // matrix cannot pass for a successful read.
  int rc;
  std::vector<float> values;
};

ReadBack readImage(std::FILE* fp, int matnum, Ecat7Imageheader* h) {
  ReadBack r{-1, {}};
  for (const Ecat7Matentry& e : entries(fp)) {
    if (e.matnum != matnum) continue;
    float* f = nullptr;
    r.rc = ecat7ReadImageMatrix(fp, e.startblk, e.endblk, h, &f);
    if (f != nullptr) {
      // The size comes from the header that the reader has just filled, so it has to be taken
      // after the call. The first factor is widened so that the product is formed in size_t.
      const std::size_t n = static_cast<std::size_t>(h->x_dimension) * h->y_dimension *
                            static_cast<std::size_t>(h->z_dimension);
      r.values.assign(f, f + n);
      // The reader allocates the pixels and the caller owns them; they are copied into the vector
      // first.
      std::free(f);
    }
  }
  return r;
}

TEST(Ecat7wMatrix, SixteenBitScaleAndStoredValues) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<float> v;
    float scale;
    std::vector<std::int16_t> stored;
    // The smallest and largest stored integers, not the real values: with an amax of 0.5 they are
    // -32766 and 32766. Values that are not finite take no part, so the last case has 2 for both
    // although zeros are stored.
    short min, max;
  };
  // Whole numbers keep scale 1 here. With fractions the scale is amax / 32766, so the largest
  // magnitude is stored as 32766. For 0.5 that gives 0.5 / 32766 = 1 / 65532, and 0.25 becomes
  // 16383. For 3.0 the value -1.5 becomes -1.5 * 32766 / 3 = -16383.
  const Case cases[] = {
      {"whole numbers stored as they are", {0, 1, 2, 100}, 1.0f, {0, 1, 2, 100}, 0, 100},
      {"amax 0.5",
       {0.5f, 0.25f, 0, -0.5f},
       1.0f / 65532.0f,
       {32766, 16383, 0, -32766},
       -32766,
       32766},
      {"a fraction scales",
       {-1.5f, 3.0f, 0, 0},
       3.0f / 32766.0f,
       {-16383, 32766, 0, 0},
       -16383,
       32766},
      {"all zero", {0, 0, 0, 0}, 1.0f, {0, 0, 0, 0}, 0, 0},
      {"NaN and infinities left out, stored 0", {nan, 2, inf, -inf}, 1.0f, {0, 2, 0, 0}, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempPath path;
    std::FILE* fp = newFile(path, sampleMain());
    ASSERT_NE(fp, nullptr);
    Ecat7Imageheader h = imageHeader(6, 2, 2, 1);
    ASSERT_EQ(ecat7WriteImageMatrix(fp, ecat7_mat_numcod(1, 1, 0, 0, 0), &h, c.v.data()), 0);
    EXPECT_FLOAT_EQ(h.scale_factor, c.scale);
    EXPECT_EQ(h.image_min, c.min);
    EXPECT_EQ(h.image_max, c.max);
    std::fflush(fp);
    const std::vector<std::uint8_t> file = slurp(path.str());
    ASSERT_EQ(file.size(), 4 * kB);  // main, directory, subheader, one data block
    // The pixels start in block 4, at byte 3 * 512 = 1536, after the subheader in block 3. Four of
    // them take 8 bytes, and the rest of the block must be zero.
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(static_cast<std::int16_t>((file[1536 + 2 * i] << 8) | file[1537 + 2 * i]),
                c.stored[i])
          << i;
    EXPECT_TRUE(std::all_of(file.begin() + 1536 + 8, file.end(), [](auto b) { return b == 0; }));
    std::fclose(fp);
  }
}

TEST(Ecat7wMatrix, ImageRoundTripsWithinHalfAQuantumAndFloatsBitForBit) {
  const int x = 40, y = 30, z = 5;
  std::vector<float> v(static_cast<std::size_t>(x * y * z));
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.01) * 1234.5);
  // The sign of zero and the smallest subnormal are easily lost in arithmetic, so they prove that
  // floats pass through unchanged. In the 16-bit run both read back as zero, which lies within the
  // tolerance.
  v[7] = -0.0f;
  v[8] = std::numeric_limits<float>::denorm_min();
  for (int type : {6, 5}) {
    SCOPED_TRACE(type);
    TempPath path;
    std::FILE* fp = newFile(path, sampleMain());
    ASSERT_NE(fp, nullptr);
    Ecat7Imageheader h = imageHeader(type, x, y, z);
    const int m = ecat7_mat_numcod(2, 1, 0, 0, 0);
    ASSERT_EQ(ecat7WriteImageMatrix(fp, m, &h, v.data()), 0);
    // Copied after the call, because the writer puts scale, minimum and maximum into h and the
    // header in the file has to match those.
    const Ecat7Imageheader written = h;
    Ecat7Imageheader back{};
    const ReadBack r = readImage(fp, m, &back);
    ASSERT_EQ(r.rc, 0);
    expectSameFields(ecat7fx::kImageGolden, back, written);
    ASSERT_EQ(r.values.size(), v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      // Compares bit patterns, since == would accept 0.0 for -0.0. For 16 bits the step is about
      // 1234.5 / 32766 = 0.038, so rounding may move a value by about 0.019.
      if (type == 5)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(r.values[i]), std::bit_cast<std::uint32_t>(v[i]))
            << i;
      else
        ASSERT_LE(std::fabs(r.values[i] - v[i]), halfQuantum(h.scale_factor, v[i])) << i;
    }
    if (type == 5) {
      // Floats are stored without scaling, and the 16-bit minimum and maximum have no use then, so
      // they are left at 0.
      EXPECT_EQ(h.scale_factor, 1.0f);
      EXPECT_EQ(h.image_min, 0);
      EXPECT_EQ(h.image_max, 0);
    }
    std::fclose(fp);
  }
}

TEST(Ecat7wMatrix, MatrixRewrittenLargerReadsBackWithTheNewData) {
  TempPath path;
  std::FILE* fp = newFile(path, sampleMain());
  ASSERT_NE(fp, nullptr);
  const int m1 = ecat7_mat_numcod(1, 1, 0, 0, 0), m2 = ecat7_mat_numcod(2, 1, 0, 0, 0);
  // The small matrix has 32 pixels, or 64 bytes, and needs 1 data block; the large one has 960
  // pixels, or 1920 bytes, and needs 4. The first matrix starts in blocks 3 to 4 with the second
  // in 5 to 6, so the larger version moves to 7 to 11 instead of running over its neighbour.
  std::vector<float> small(4 * 4 * 2, 7.0f), large(4 * 4 * 60);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<float>(i % 500);
  Ecat7Imageheader h = imageHeader(6, 4, 4, 2);
  ASSERT_EQ(ecat7WriteImageMatrix(fp, m1, &h, small.data()), 0);
  ASSERT_EQ(ecat7WriteImageMatrix(fp, m2, &h, small.data()), 0);
  h = imageHeader(6, 4, 4, 60);
  ASSERT_EQ(ecat7WriteImageMatrix(fp, m1, &h, large.data()), 0);
  ASSERT_EQ(entries(fp).size(), 2u);
  Ecat7Imageheader back{};
  const ReadBack r1 = readImage(fp, m1, &back);
  ASSERT_EQ(r1.rc, 0);
  // Exact equality holds because all values are whole numbers, which are stored with scale 1 and
  // so are not rounded.
  EXPECT_EQ(r1.values, large);
  const ReadBack r2 = readImage(fp, m2, &back);
  ASSERT_EQ(r2.rc, 0);
  EXPECT_EQ(r2.values, small);
  std::fclose(fp);
}

TEST(Ecat7wMatrix, ScanMatricesRoundTrip) {
  TempPath path;
  std::FILE* fp = newFile(path, sampleMain());
  ASSERT_NE(fp, nullptr);
  // Both headers describe these 336 values: 8 * 6 * (3 + 4) in the 3D scan, whose planes are
  // summed over its segments, and 8 * 6 * 7 in the 2D scan.
  std::vector<float> v(8 * 6 * 7);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i) * 0.75f - 50.0f;
  Ecat7Scanheader s3{};
  s3.data_type = 6;
  s3.num_dimensions = 4;
  s3.num_r_elements = 8;
  s3.num_angles = 6;
  s3.num_z_elements[0] = 3;
  s3.num_z_elements[1] = 4;
  s3.uncor_singles[127] = 5.5f;
  Ecat7_2DScanheader s2{};
  s2.data_type = 5;
  s2.num_dimensions = 3;
  s2.num_r_elements = 8;
  s2.num_angles = 6;
  s2.num_z_elements = 7;
  const int m3 = ecat7_mat_numcod(1, 1, 0, 0, 0), m2 = ecat7_mat_numcod(2, 1, 0, 0, 0);
  ASSERT_EQ(ecat7WriteScanMatrix(fp, m3, &s3, v.data()), 0);
  ASSERT_EQ(ecat7Write2DScanMatrix(fp, m2, &s2, v.data()), 0);
  const std::vector<Ecat7Matentry> e = entries(fp);
  ASSERT_EQ(e.size(), 2u);
  // 336 16-bit pixels after two subheader blocks: 2 blocks, counted after the first one.
  EXPECT_EQ(e[0].startblk, 3);
  EXPECT_EQ(e[0].endblk, 3 + 1 + 2);
  float* f = nullptr;
  Ecat7Scanheader b3{};
  ASSERT_EQ(ecat7ReadScanMatrix(fp, e[0].startblk, e[0].endblk, &b3, &f), 0);
  ASSERT_NE(f, nullptr);
  expectSameFields(ecat7fx::kScanGolden, b3, s3);
  for (std::size_t i = 0; i < v.size(); ++i)
    ASSERT_LE(std::fabs(f[i] - v[i]), halfQuantum(s3.scale_factor, v[i])) << i;
  // The next read puts a new buffer into f, so this one has to be released first.
  std::free(f);
  Ecat7_2DScanheader b2{};
  ASSERT_EQ(ecat7Read2DScanMatrix(fp, e[1].startblk, e[1].endblk, &b2, &f), 0);
  ASSERT_NE(f, nullptr);
  expectSameFields(ecat7fx::kScan2DGolden, b2, s2);
  EXPECT_EQ(std::memcmp(f, v.data(), v.size() * sizeof(float)), 0);
  std::free(f);
  std::fclose(fp);
}

TEST(Ecat7wMatrix, PolarMapStoresTheSectorsOfItsRings) {
  TempPath path;
  std::FILE* fp = newFile(path, sampleMain());
  ASSERT_NE(fp, nullptr);
  Ecat7Polmapheader h{};
  h.data_type = 6;
  h.num_rings = 3;
  h.sectors_per_ring[0] = 4;
  h.sectors_per_ring[1] = 6;
  h.sectors_per_ring[2] = 2;
  h.sectors_per_ring[3] = 99;  // past num_rings: not counted
  // One value for each sector of the three rings: 4 + 6 + 2 = 12. They are the whole numbers -3 to
  // 8, so they are stored unscaled and the header's minimum and maximum equal the real ones.
  std::vector<float> v(12);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i) - 3.0f;
  ASSERT_EQ(ecat7WritePolarmapMatrix(fp, ecat7_mat_numcod(1, 0, 0, 0, 0), &h, v.data()), 0);
  EXPECT_EQ(h.scale_factor, 1.0f);
  EXPECT_EQ(h.image_min, -3);
  EXPECT_EQ(h.image_max, 8);
  std::fflush(fp);
  const std::vector<std::uint8_t> file = slurp(path.str());
  ASSERT_EQ(file.size(), 4 * kB);
  for (std::size_t i = 0; i < v.size(); ++i)
    EXPECT_EQ(static_cast<std::int16_t>((file[1536 + 2 * i] << 8) | file[1537 + 2 * i]),
              static_cast<std::int16_t>(v[i]));
  Ecat7Polmapheader back{};
  ASSERT_EQ(ecat7ReadPolmapheader(fp, 3, &back), 0);
  expectSameFields(ecat7fx::kPolmapGolden, back, h);
  std::fclose(fp);
}

TEST(Ecat7wMatrix, BadInputGetsItsCodeAndMessage) {
  TempPath path;
  std::FILE* fp = newFile(path, sampleMain());
  ASSERT_NE(fp, nullptr);
  // Enough for every case that passes the size check. The case of 32767 * 32767 * 3 pixels has to
  // be refused before any pixel is read, as the buffer holds only 64.
  const std::vector<float> v(64, 1.0f);
  struct Case {
    const char* name;
    Ecat7Imageheader h;
    int matnum;
    bool nullData;
    int rc;
    const char* msg;
  };
  const auto img = [](int type, int x, int y, int z, int dims = 3) {
    Ecat7Imageheader h = imageHeader(type, x, y, z);
    h.num_dimensions = static_cast<short>(dims);
    return h;
  };
  // Types 1 and 7 are accepted by the header writer but not here, because this function stores
  // floats only as 16-bit integers or as floats. Two negative sizes have the positive product 4,
  // so checking the product alone would not catch them. The last case has 3221028867 pixels, more
  // than 2147483647.
  const Case cases[] = {
      {"matnum 0", img(6, 2, 2, 1), 0, false, 1, "invalid function parameter.\n"},
      {"null data", img(6, 2, 2, 1), 1, true, 1, "invalid function parameter.\n"},
      {"byte", img(1, 2, 2, 1), 1, false, 2, "invalid data type.\n"},
      {"VAX 16-bit", img(2, 2, 2, 1), 1, false, 2, "invalid data type.\n"},
      {"VAX float", img(4, 2, 2, 1), 1, false, 2, "invalid data type.\n"},
      {"SUN 32-bit", img(7, 2, 2, 1), 1, false, 2, "invalid data type.\n"},
      {"unknown", img(9, 2, 2, 1), 1, false, 2, "invalid data type.\n"},
      {"x 0", img(6, 0, 2, 1), 1, false, 3, "invalid matrix dimension.\n"},
      {"two negatives", img(6, -2, -2, 1), 1, false, 3, "invalid matrix dimension.\n"},
      {"z 0 of a volume", img(6, 2, 2, 0), 1, false, 3, "invalid matrix dimension.\n"},
      {"over 2^31 pixels", img(6, 32767, 32767, 3), 1, false, 3, "invalid matrix dimension.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ecat7Imageheader h = c.h;
    // The message is a global that outlives the call, so it is cleared to keep one case from
    // passing on the text left by the case before.
    std::strcpy(ecat7errmsg, "");
    EXPECT_EQ(ecat7WriteImageMatrix(fp, c.matnum, &h, c.nullData ? nullptr : v.data()), c.rc);
    EXPECT_STREQ(ecat7errmsg, c.msg);
  }
  Ecat7Imageheader h = img(6, 2, 2, 1);
  EXPECT_EQ(ecat7WriteImageMatrix(nullptr, 1, &h, v.data()), 1);
  EXPECT_EQ(ecat7WriteImageMatrix(fp, 1, nullptr, v.data()), 1);
  Ecat7Polmapheader p{};
  p.data_type = 6;
  for (int rings : {0, -1, 33}) {
    p.num_rings = static_cast<short>(rings);
    EXPECT_EQ(ecat7WritePolarmapMatrix(fp, 1, &p, v.data()), 3) << rings;
  }
  p.num_rings = 2;
  p.sectors_per_ring[0] = 3;
  EXPECT_EQ(ecat7WritePolarmapMatrix(fp, 1, &p, v.data()), 3);  // ring 2 has no sector
  Ecat7Scanheader s{};
  s.data_type = 6;
  s.num_r_elements = 2;
  s.num_angles = 2;
  // The planes of both segments sum to 2, which looks valid, so this is refused only if each
  // segment is checked by itself.
  s.num_z_elements[0] = 3;
  s.num_z_elements[1] = -1;
  EXPECT_EQ(ecat7WriteScanMatrix(fp, 1, &s, v.data()), 3);
  // The arguments are checked before ecat7Matenter is called, so a refused matrix leaves no entry
  // that points to blocks without data.
  EXPECT_TRUE(entries(fp).empty());  // nothing entered
  std::fclose(fp);
}

// --- nothing lost ----------------------------------------------------------------------

TEST(Ecat7wFailures, ReadOnlyStreamGivesCodesNeverSuccess) {
  TempPath path;
  {
    const Ecat7Mainheader h = sampleMain();
    std::FILE* fp = newFile(path, h);
    ASSERT_NE(fp, nullptr);
    std::fclose(fp);
  }
  const std::vector<std::uint8_t> before = slurp(path.str());
  // The file itself is valid, so the codes below come from the failed writes and not from a
  // damaged directory.
  std::FILE* ro = std::fopen(path.c_str(), "rb");
  ASSERT_NE(ro, nullptr);
  const Ecat7Mainheader m = sampleMain();
  EXPECT_EQ(ecat7WriteMainheader(ro, &m), 3);
  Ecat7Imageheader h = imageHeader(6, 2, 2, 1);
  EXPECT_EQ(ecat7WriteImageheader(ro, 3, &h), 3);
  const char data[8] = {};
  EXPECT_EQ(ecat7WriteMatrixdata(ro, 3, data, 4, 2), 3);
  EXPECT_EQ(ecat7Matenter(ro, 1, 1), 0);
  const std::vector<float> v(4, 1.0f);
  // The matrix writer has to enter the matrix in the directory before it can write a subheader.
  // Its failure there, reported as block 0, becomes code 8, and nothing after it is tried.
  EXPECT_EQ(ecat7WriteImageMatrix(ro, 1, &h, v.data()), 8);
  EXPECT_STREQ(ecat7errmsg, "cannot determine matrix block (0).\n");
  std::fclose(ro);
  EXPECT_EQ(slurp(path.str()), before);
}

TEST(Ecat7wFailures, FullDiskGivesCodesAndTheFileReadsAsBefore) {
  TempPath path;
  std::FILE* fp = newFile(path, sampleMain());
  ASSERT_NE(fp, nullptr);
  std::vector<float> v(128 * 128);  // whole numbers: stored unscaled, read back exactly
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i % 2000) - 1000.0f;
  Ecat7Imageheader h = imageHeader(6, 128, 128, 1);
  ASSERT_EQ(ecat7WriteImageMatrix(fp, ecat7_mat_numcod(1, 1, 0, 0, 0), &h, v.data()), 0);
  // The file is read by name with no flush in this test, so its size is right only because the
  // matrix writer leaves its data flushed. It is 1024 + 65 * 512 = 34304 bytes.
  const long size = static_cast<long>(slurp(path.str()).size());
  // Each failed matrix keeps the 65 blocks it was given; the next one goes after them.
  constexpr long kMatrix = 65 * 512;
  struct Case {
    long room;  // bytes the file may grow past the start of the matrix
    int rc;
    const char* msg;
  };
  // The room decides which step fails. Less than 512 bytes cuts the subheader short and gives 10.
  // From 512 on the subheader fits and the data fail with 13: with no room at all, after half of
  // the 32768 bytes, or with the last byte missing.
  const Case cases[] = {
      {0, 10, "cannot write subheader (3).\n"},
      {100, 10, "cannot write subheader (3).\n"},
      {512, 13, "cannot write matrix data (3).\n"},
      {512 + 16384, 13, "cannot write matrix data (3).\n"},
      {kMatrix - 1, 13, "cannot write matrix data (3).\n"},
  };
  long start = size;
  // A new frame each time gives a new matrix number, so each attempt gets its own entry instead of
  // reusing the blocks of the one before.
  int frame = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    int rc;
    {
      // The limit counts from the start of the file, so the room is added to the byte where this
      // matrix begins.
      nuk::test::FileSizeLimit full(static_cast<rlim_t>(start + c.room));
      ASSERT_TRUE(full.ok());
      rc = ecat7WriteImageMatrix(fp, ecat7_mat_numcod(frame++, 1, 0, 0, 0), &h, v.data());
    }
    EXPECT_EQ(rc, c.rc);
    EXPECT_STREQ(ecat7errmsg, c.msg);
    // A failed write leaves the stream's error indicator set; it is cleared so that the next case
    // is judged by its own write.
    clearerr(fp);
    // The directory entry of the failed matrix stays, so the next one starts 65 blocks, or 33280
    // bytes, further on, even though the file may be shorter than that.
    start += kMatrix;
  }
  // The matrix written before the failures still reads back whole.
  Ecat7Imageheader back{};
  const ReadBack r = readImage(fp, ecat7_mat_numcod(1, 1, 0, 0, 0), &back);
  ASSERT_EQ(r.rc, 0);
  ASSERT_EQ(r.values.size(), v.size());
  for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(r.values[i], v[i]) << i;
  std::fclose(fp);
}

}  // namespace

namespace {

// --- trace lines -----------------------------------------------------------------------

TEST(Ecat7wTrace, LinesOfCreateAndTheWriters) {
  TempPath path;
  std::remove(path.c_str());
  const Ecat7Mainheader mh = sampleMain();
  Ecat7Imageheader h = imageHeader(6, 2, 2, 1);
  const std::vector<float> v = {0.5f, 1.0f, 0.0f, -0.25f};
  std::string text;
  {
    // The trace level is a global of the library. It is raised before the capture and the first
    // call, so the lines of ecat7Create are included.
    ECAT7_TEST = 3;
    nuk::test::CaptureStdout out;
    std::FILE* fp = ecat7Create(path.c_str(), &mh);
    const int rc = fp != nullptr ? ecat7WriteImageMatrix(fp, 5, &h, v.data()) : -1;
    if (fp != nullptr) std::fclose(fp);
    text = out.finish();
    // Reset before the assertion, because a failed ASSERT leaves the test at once and would keep
    // tracing on for the tests that follow.
    ECAT7_TEST = 0;
    ASSERT_EQ(rc, 0);
  }
  // The lines follow the order of the calls: the entry in the directory, the range of the values,
  // the subheader in block 3 and then the data in block 4. Four pixels of 2 bytes take 8 bytes,
  // hence the single block in the call of ecat7Matenter and in the last line.
  EXPECT_EQ(text, "ecat7Create(" + path.str() +
                      ", h)\n"
                      "ecat7WriteMainheader(fp, h)\n"
                      "ecat7WriteImageMatrix(fp, 5, h, data)\n"
                      "ecat7Matenter(fp, 5, 1)\n"
                      "  block=3\n"
                      "  block=3 fmin=-0.25 fmax=1\n"
                      "ecat7WriteImageheader(fp, 3, h)\n"
                      "ecat7WriteMatrixdata(fp, 4, data, 4, 2)\n"
                      "    blkNr=1\n");
  // Silent at level 0.
  nuk::test::CaptureStdout out;
  // The file from the first part now exists, so this call also goes through the backup step, which
  // has to be silent as well.
  std::FILE* fp = ecat7Create(path.c_str(), &mh);
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(ecat7WriteImageMatrix(fp, 5, &h, v.data()), 0);
  std::fclose(fp);
  EXPECT_EQ(out.finish(), "");
}

}  // namespace
