// SPDX-License-Identifier: LGPL-2.1-or-later
// ECAT 6.3 writing. Expected blocks are built here byte by byte from the field offsets of the
// format, without the library's layout tables, so that an offset or encoding that reader and
// writer got wrong alike still shows.
#include "libnukimgio/ecat63w.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "ecat63_golden.hpp"
#include "libnukimgio/ecat63.h"
#include "libnukimgio/ecat63ml.h"
#include "libnukimgio/ecat63r.h"
#include "libnukmisc/petc99.h"
#include "libnukmisc/swap.h"
#include "nuk/fsfixture.hpp"
#include "nuk/testutil.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ecat63golden::AttnKind;
using ecat63golden::Golden;
using ecat63golden::ImageKind;
using ecat63golden::mainHeader;
using ecat63golden::NormKind;
using ecat63golden::ScanKind;
using ecat63golden::subheader;
using nuk::test::CaptureStdout;
using nuk::test::LeBlock;
using nuk::test::slurp;
using nuk::test::TempPath;

// The comparison is by raw bytes, so it also sees padding. Records that are read back are
// therefore zeroed with memset first. It tells -0.0 from 0.0 and takes equal NaN bit patterns as
// equal, which a field by field float comparison would not do.
template <class Rec>
bool sameRecord(const Rec& a, const Rec& b) {
  return std::memcmp(&a, &b, sizeof(Rec)) == 0;
}

// Block numbers count from 1, so block 3 is bytes 1024 to 1535. A file that ends before the block
// is complete gives an empty vector, which can never equal an expected block of 512 bytes. blk
// must be at least 1.
Bytes blockOf(const Bytes& file, int blk) {
  const std::size_t off = static_cast<std::size_t>(blk - 1) * 512;
  if (file.size() < off + 512) return {};
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(off),
               file.begin() + static_cast<std::ptrdiff_t>(off + 512));
}

// Brings the differing containers to one type, so that EXPECT_EQ can compare them with what
// blockOf returns.
template <class Container>
Bytes toBytes(const Container& a) {
  return Bytes(a.begin(), a.end());
}

// A new file with a valid main header; the stream is closed with the object.
struct NewFile {
  TempPath path;
  FILE* fp = nullptr;
  // The header can be a local because ecat63Create has finished with it on return. fp stays null
  // if the creation fails, and a constructor cannot stop the test, so the tests check fp or the
  // first return code themselves.
  NewFile() {
    Golden g;
    const Ecat63Mainheader h = mainHeader(g);
    fp = ecat63Create(path.c_str(), &h);
  }
  // The destructor body runs before the members are destroyed, so the stream is closed while path
  // still exists.
  ~NewFile() { close(); }
  // A copy would hold the same FILE pointer, and both destructors would close it.
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  // Setting fp to null makes a second call do nothing. A test may thus close the stream early and
  // reopen the file by name, and the destructor does not close it again.
  void close() {
    if (fp) std::fclose(fp);
    fp = nullptr;
  }
  // The file is read back by name, past this stream, so bytes still in the stream's buffer must be
  // flushed first or they would be missing. Call it only while the stream is open, since fflush on
  // a null pointer flushes every open output stream instead.
  Bytes bytes() {
    std::fflush(fp);
    return slurp(path.str());
  }
};

// Sets the library's global trace level for one scope. The destructor puts back 0 and not the
// earlier level, so the objects must not be nested. Tests that compare printed text rely on the
// level being 0 everywhere else.
struct TraceLevel {
  explicit TraceLevel(int level) { ECAT63_TEST = level; }
  ~TraceLevel() { ECAT63_TEST = 0; }
  TraceLevel(const TraceLevel&) = delete;
  TraceLevel& operator=(const TraceLevel&) = delete;
};

// A linear congruential generator modulo 2^32: the same seed gives the same bytes, so a failure
// can be repeated. Only the top byte of each state is used, because the low bits have short
// cycles; with an odd multiplier and an odd increment the lowest bit merely alternates.
Bytes pseudoRandom(std::size_t n, std::uint32_t seed) {
  Bytes out(n);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

// The ASSERT needs a function returning void and leaves only this helper. The calling test is
// marked as failed but carries on. Mode "wb" empties a file that already exists.
void writeFile(const std::string& path, const std::string& content) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

std::string fileText(const std::string& path) {
  const Bytes b = slurp(path);
  return std::string(b.begin(), b.end());
}

// ---------------------------------------------------------------------------------------
// One real or int field

struct RealCase {
  const char* name;
  float value;
  // 1 selects the VAX form of the real and 0 the IEEE form.
  int vax;
  std::array<std::uint8_t, 4> bytes;
};
const RealCase kReals[] = {
    {"zero_vax", 0.0f, 1, {0x00, 0x00, 0x00, 0x00}},
    {"zero_ieee", 0.0f, 0, {0x00, 0x00, 0x00, 0x00}},
    {"one_vax", 1.0f, 1, {0x80, 0x40, 0x00, 0x00}},
    {"one_ieee", 1.0f, 0, {0x00, 0x00, 0x80, 0x3F}},
    {"minus_zero_vax", -0.0f, 1, {0x00, 0x81, 0x00, 0x00}},
    {"minus_two_point_five_vax", -2.5f, 1, {0x20, 0xC1, 0x00, 0x00}},
    {"pi_ieee", 3.14159274f, 0, {0xDB, 0x0F, 0x49, 0x40}},
};

TEST(Ecat63wNumbers, RealsGiveFileBytesAndReadBack) {
  for (const RealCase& c : kReals) {
    SCOPED_TRACE(c.name);
    // Filled with a value that no expected row contains, so a byte the function fails to write
    // shows up, even where zero is expected.
    std::array<std::uint8_t, 4> out{0xAA, 0xAA, 0xAA, 0xAA};
    ecat63wFloat(&c.value, out.data(), c.vax, little_endian());
    EXPECT_EQ(out, c.bytes);
    const float back = ecat63rFloat(out.data(), c.vax, little_endian());
    // The bits are compared because -0.0 == 0.0 is true for floats, and a lost sign would pass
    // unnoticed.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(c.value));
  }
}

TEST(Ecat63wNumbers, IntsAreLittleEndianUnderEitherForm) {
  struct {
    int value;
    std::array<std::uint8_t, 4> bytes;
  } const cases[] = {
      {1, {0x01, 0, 0, 0}}, {-1, {0xFF, 0xFF, 0xFF, 0xFF}}, {0x01020304, {0x04, 0x03, 0x02, 0x01}}};
  for (const auto& c : cases) {
    // The form flag must change nothing for an integer: 0x01020304 is stored as 04 03 02 01 under
    // both values.
    for (int vax = 0; vax < 2; ++vax) {
      std::array<std::uint8_t, 4> out{};
      ecat63wInt(&c.value, out.data(), vax, little_endian());
      EXPECT_EQ(out, c.bytes) << c.value;
    }
  }
}

// ---------------------------------------------------------------------------------------
// File creation

TEST(Ecat63wCreate, NewFileIsMainHeaderAndEmptyDirectory) {
  Golden g;
  const Ecat63Mainheader h = mainHeader(g);
  TempPath path;
  // With no file under the name, the creation has nothing to move to the backup name.
  std::remove(path.c_str());
  FILE* fp = ecat63Create(path.c_str(), &h);
  ASSERT_NE(fp, nullptr);
  // The stream is left just behind the directory block, two blocks of 512 bytes into the file.
  EXPECT_EQ(ftello(fp), 1024);
  std::fclose(fp);

  LeBlock dir;
  // An empty ECAT 6.3 directory block has 31 free entries at offset 0 and the next directory block
  // at offset 4. The 2 there points back to the first directory block, which ends the chain.
  dir.i32(0, 31).i32(4, 2);
  Bytes expected = toBytes(g.block.bytes());
  dir.appendTo(expected);
  const Bytes file = slurp(path.str());
  ASSERT_EQ(file.size(), 1024u);
  EXPECT_EQ(blockOf(file, 1), blockOf(expected, 1));
  EXPECT_EQ(blockOf(file, 2), blockOf(expected, 2));
  // The first 14 bytes stay zero whatever the record's ecat_format holds.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 14), Bytes(14, 0));
  // isotope_halflife 1.0 in VAX form, independent of the helper above.
  EXPECT_EQ(Bytes(file.begin() + 86, file.begin() + 90), (Bytes{0x80, 0x40, 0x00, 0x00}));

  fp = std::fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  Ecat63Mainheader back;
  // Zeroed so that padding the reader does not fill agrees with the other record in the byte
  // comparison.
  std::memset(&back, 0, sizeof back);
  EXPECT_EQ(ecat63ReadMainheader(fp, &back), 0);
  Ecat63Matlist list;
  ecat63InitMatlist(&list);
  EXPECT_EQ(ecat63ReadMatlist(fp, &list), 0);
  EXPECT_EQ(list.matrix_nr, 0);
  ecat63EmptyMatlist(&list);
  std::fclose(fp);
  // The format name is not in the file, yet the record read back carries it: "ECAT63" followed by
  // zeros. The expected copy is adjusted to that, while every other field must come back as
  // written.
  Ecat63Mainheader want = h;
  std::memset(want.ecat_format, 0, sizeof want.ecat_format);
  std::memcpy(want.ecat_format, "ECAT63", 6);
  EXPECT_TRUE(sameRecord(back, want));
}

TEST(Ecat63wCreate, MainHeaderRoundTripsUnderEveryDataType) {
  for (short dt = 1; dt <= 7; ++dt) {
    SCOPED_TRACE(dt);
    Golden g;
    Ecat63Mainheader h = mainHeader(g);
    h.data_type = dt;
    // The constructor writes its own main header first, and the call below replaces that block in
    // the open stream. A null stream would make that call return 1, so its ASSERT also covers a
    // failed creation.
    NewFile f;
    ASSERT_EQ(ecat63WriteMainheader(f.fp, &h), 0);
    Ecat63Mainheader back;
    std::memset(&back, 0, sizeof back);
    EXPECT_EQ(ecat63ReadMainheader(f.fp, &back), 0);
    std::memset(h.ecat_format, 0, sizeof h.ecat_format);
    std::memcpy(h.ecat_format, "ECAT63", 6);
    EXPECT_TRUE(sameRecord(back, h));
  }
}

TEST(Ecat63wCreate, KeepsExistingFileAsBackupReplacingOlderBackup) {
  TempPath path;
  writeFile(path.str(), "current study");
  // Both names are taken before the call. Afterwards the backup name must hold "current study",
  // and the text "older backup" must be gone.
  writeFile(path.str() + "%", "older backup");
  Golden g;
  const Ecat63Mainheader h = mainHeader(g);
  FILE* fp = ecat63Create(path.c_str(), &h);
  ASSERT_NE(fp, nullptr);
  std::fclose(fp);
  EXPECT_EQ(fileText(path.str() + "%"), "current study");
  EXPECT_EQ(slurp(path.str()).size(), 1024u);
}

TEST(Ecat63wCreate, FailedBackupLeavesExistingFileUntouched) {
  TempPath path;
  writeFile(path.str(), "current study");
  // A backup name taken by a directory that is not empty can neither be removed nor
  // replaced by the rename.
  const std::string backup = path.str() + "%";
  ASSERT_EQ(mkdir(backup.c_str(), 0700), 0);
  writeFile(backup + "/inside", "x");
  Golden g;
  const Ecat63Mainheader h = mainHeader(g);
  EXPECT_EQ(ecat63Create(path.c_str(), &h), nullptr);
  EXPECT_EQ(fileText(path.str()), "current study");
  // rmdir removes only an empty directory, so the file inside has to go first.
  std::remove((backup + "/inside").c_str());
  rmdir(backup.c_str());
}

TEST(Ecat63wCreate, NamesWhoseBackupDoesNotFitAreRefusedUntouched) {
  // Paths of 1022 and 1023 characters in nested directories (each name within NAME_MAX).
  char dirTemplate[] = "/tmp/nukwXXXXXX";
  // mkdtemp replaces the X characters in place, so the template must be a writable array, and dir
  // may only be copied from it after the call.
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  std::string dir = dirTemplate;
  std::vector<std::string> made;
  // The start is 15 characters long and each turn adds 201, giving 216, 417, 618 and 819, where
  // the loop stops. That leaves 202 and 203 characters for the two file names, short enough for
  // one path component even with the "%" added.
  while (dir.size() < 1022 - 250) {
    dir += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    made.push_back(dir);
  }
  // With "%" appended the two paths have 1023 and 1024 characters. Only the first still fits 1024
  // bytes together with its terminating null, and that is where the expected limit lies.
  const std::string fits = dir + "/" + std::string(1022 - dir.size() - 1, 'f');
  const std::string tooLong = dir + "/" + std::string(1023 - dir.size() - 1, 'g');
  ASSERT_EQ(fits.size(), 1022u);
  ASSERT_EQ(tooLong.size(), 1023u);
  writeFile(fits, "kept");
  writeFile(tooLong, "must stay");
  Golden g;
  const Ecat63Mainheader h = mainHeader(g);

  FILE* fp = ecat63Create(fits.c_str(), &h);
  ASSERT_NE(fp, nullptr);
  std::fclose(fp);
  EXPECT_EQ(fileText(fits + "%"), "kept");
  EXPECT_EQ(ecat63Create(tooLong.c_str(), &h), nullptr);
  EXPECT_EQ(fileText(tooLong), "must stay");

  std::remove(fits.c_str());
  std::remove((fits + "%").c_str());
  std::remove(tooLong.c_str());
  // The directories are removed in reverse order, deepest first, because each of them must be
  // empty before rmdir accepts it. The mkdtemp directory goes last.
  for (auto it = made.rbegin(); it != made.rend(); ++it) rmdir(it->c_str());
  rmdir(dirTemplate);
}

// A full disk at every write of ecat63Create (main header, directory block, the final
// flush): null, and the old file and its older backup are back under their names, with
// nothing else left behind; a retry that fails again loses nothing either.
TEST(Ecat63wCreate, FullDiskRestoresTheOldFileAndItsBackup) {
  Golden g;
  const Ecat63Mainheader h = mainHeader(g);
  // A complete new file needs 1024 bytes, so every limit is too small. 0 and 100 end inside the
  // main header, 512 has room for exactly that block, and 600 and 1023 end inside the directory
  // block.
  for (rlim_t limit : {rlim_t{0}, rlim_t{100}, rlim_t{512}, rlim_t{600}, rlim_t{1023}}) {
    SCOPED_TRACE(limit);
    nuk::test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string name = dir / "study.img";
    ASSERT_TRUE(nuk::test::put(name, "current study"));
    ASSERT_TRUE(nuk::test::put(name + "%", "older backup"));
    // The second attempt starts from whatever the first one left behind. If the first had lost or
    // swapped a name, the second would fail over damaged files and the checks below would see it.
    // The limit object lives for one attempt, so the later creation is not bound by it.
    for (int attempt = 0; attempt < 2; ++attempt) {
      nuk::test::FileSizeLimit full(limit);
      ASSERT_TRUE(full.ok());
      EXPECT_EQ(ecat63Create(name.c_str(), &h), nullptr);
    }
    EXPECT_EQ(nuk::test::get(name), "current study");
    EXPECT_EQ(nuk::test::get(name + "%"), "older backup");
    // The full listing is compared, so a leftover temporary or partial file under some other name
    // is found as well.
    EXPECT_EQ(dir.names(), (std::set<std::string>{"study.img", "study.img%"}));
    // With room again the old file becomes the backup.
    FILE* fp = ecat63Create(name.c_str(), &h);
    ASSERT_NE(fp, nullptr);
    std::fclose(fp);
    EXPECT_EQ(nuk::test::get(name + "%"), "current study");
    EXPECT_EQ(slurp(name).size(), 1024u);
  }
}

// What the name is decides: a link is moved aside (its target untouched), a directory is
// refused, a FIFO or a device is written in place and never renamed or removed.
TEST(Ecat63wCreate, LinksDirectoriesFifosAndDevices) {
  Golden g;
  const Ecat63Mainheader h = mainHeader(g);
  nuk::test::TempDir dir;
  ASSERT_TRUE(dir.ok());

  const std::string target = dir / "target", link = dir / "link.img";
  ASSERT_TRUE(nuk::test::put(target, "target text"));
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // The rename must act on the link itself. The link ends up under the backup name, a new regular
  // file takes its old name, and the text of the target does not change.
  FILE* fp = ecat63Create(link.c_str(), &h);
  ASSERT_NE(fp, nullptr);
  std::fclose(fp);
  EXPECT_EQ(nuk::test::get(target), "target text");
  EXPECT_EQ(nuk::test::fileKind(link + "%"), static_cast<mode_t>(S_IFLNK));
  EXPECT_EQ(nuk::test::fileKind(link), static_cast<mode_t>(S_IFREG));

  const std::string folder = dir / "folder.img";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  EXPECT_EQ(ecat63Create(folder.c_str(), &h), nullptr);
  EXPECT_EQ(nuk::test::fileKind(folder), static_cast<mode_t>(S_IFDIR));

  // A FIFO cannot seek, so the header write fails; the FIFO stays where it is. A reader is
  // opened first, or the writer's open would wait for one.
  const std::string fifo = dir / "fifo.img";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // O_NONBLOCK lets the open for reading return at once although no writer exists yet. The
  // descriptor must stay open until ecat63Create has returned.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(ecat63Create(fifo.c_str(), &h), nullptr);
  close(reader);
  EXPECT_EQ(nuk::test::fileKind(fifo), static_cast<mode_t>(S_IFIFO));

  // A private null device (only where device nodes may be made): written in place.
  std::set<std::string> names{"target", "link.img", "link.img%", "folder.img", "fifo.img"};
  const std::string device = dir / "null.img";
  // Making a device node normally needs privileges, so a refusal just skips this part. The name
  // joins the expected set only when the node was made, which keeps the final listing valid either
  // way.
  if (mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    names.insert("null.img");
    fp = ecat63Create(device.c_str(), &h);
    EXPECT_NE(fp, nullptr);
    if (fp) std::fclose(fp);
    EXPECT_EQ(nuk::test::fileKind(device), static_cast<mode_t>(S_IFCHR));
  }
  // The listing also proves what must not exist: the folder, the FIFO and the device have no "%"
  // name beside them.
  EXPECT_EQ(dir.names(), names);
}

TEST(Ecat63wCreate, RefusesBadArgumentsWithoutTouchingTheFile) {
  Golden g;
  Ecat63Mainheader h = mainHeader(g);
  TempPath path;
  writeFile(path.str(), "current study");
  EXPECT_EQ(ecat63Create(nullptr, &h), nullptr);
  EXPECT_EQ(ecat63Create(path.c_str(), nullptr), nullptr);
  for (short dt : {0, 8, -1}) {
    h.data_type = dt;
    EXPECT_EQ(ecat63Create(path.c_str(), &h), nullptr) << dt;
  }
  EXPECT_EQ(fileText(path.str()), "current study");
  // No backup may appear either: the arguments have to be checked before the old file is renamed,
  // or a refused call would leave the study under another name.
  EXPECT_NE(access((path.str() + "%").c_str(), F_OK), 0);
  // The loop leaves -1 in the header. A valid type is put back so that the next refusal comes from
  // the path, which leads through a regular file as if it were a directory.
  h.data_type = ECAT63_VAX_I2;
  EXPECT_EQ(ecat63Create((path.str() + "/no/such/dir").c_str(), &h), nullptr);
}

TEST(Ecat63wCreate, MainHeaderWriterRefusesBadDataTypeWritingNothing) {
  NewFile f;
  ASSERT_NE(f.fp, nullptr);
  // Taken after the creation, so that the comparison at the end also catches a refused call that
  // changed bytes without changing the size.
  const Bytes before = f.bytes();
  Golden g;
  Ecat63Mainheader h = mainHeader(g);
  for (short dt : {0, 8}) {
    h.data_type = dt;
    EXPECT_EQ(ecat63WriteMainheader(f.fp, &h), 1) << dt;
  }
  EXPECT_EQ(ecat63WriteMainheader(nullptr, &h), 1);
  EXPECT_EQ(ecat63WriteMainheader(f.fp, nullptr), 1);
  EXPECT_EQ(f.bytes(), before);
}

// ---------------------------------------------------------------------------------------
// Subheaders, the same checks over every kind

template <class Kind>
class Ecat63wSubheader : public testing::Test {};
using Kinds = testing::Types<ImageKind, ScanKind, AttnKind, NormKind>;
// Googletest calls GetName for each type of the suite and adds the result to the test names. A
// kind without its own test here would be reported as "norm", so a new kind needs a line of its
// own.
class KindNames {
 public:
  template <class T>
  static std::string GetName(int) {
    if (std::is_same_v<T, ImageKind>) return "image";
    if (std::is_same_v<T, ScanKind>) return "scan";
    if (std::is_same_v<T, AttnKind>) return "attn";
    return "norm";
  }
};
TYPED_TEST_SUITE(Ecat63wSubheader, Kinds, KindNames);

TYPED_TEST(Ecat63wSubheader, BlockEqualsHandBuiltLayoutAndReadsBack) {
  using Kind = TypeParam;
  Golden g;
  // The call fills g.block with the expected bytes while it builds the record, so it must come
  // before the block comparison below.
  const auto h = subheader<Kind>(g, Kind::defaultType);
  NewFile f;
  ASSERT_NE(f.fp, nullptr);
  ASSERT_EQ(Kind::writeHeader(f.fp, 3, &h), 0);
  const Bytes file = f.bytes();
  // Block 3 is the first one behind the directory, so writing it makes the file grow from 1024 to
  // 1536 bytes.
  ASSERT_EQ(file.size(), 3u * 512);
  EXPECT_EQ(blockOf(file, 3), toBytes(g.block.bytes()));
  typename Kind::Rec back;
  std::memset(&back, 0, sizeof back);
  ASSERT_EQ(Kind::readHeader(f.fp, 3, &back), 0);
  EXPECT_TRUE(sameRecord(back, h));
}

TYPED_TEST(Ecat63wSubheader, RefusesBadArgumentsWritingNothing) {
  using Kind = TypeParam;
  Golden g;
  auto h = subheader<Kind>(g, Kind::defaultType);
  NewFile f;
  ASSERT_NE(f.fp, nullptr);
  EXPECT_EQ(Kind::writeHeader(nullptr, 3, &h), 1);
  EXPECT_EQ(Kind::writeHeader(f.fp, 3, nullptr), 1);
  // Block 2 is the directory, so 3 is the lowest block number that a subheader may take.
  EXPECT_EQ(Kind::writeHeader(f.fp, 2, &h), 1);
  for (short dt : {0, 8, -3}) {
    h.data_type = dt;
    EXPECT_EQ(Kind::writeHeader(f.fp, 3, &h), 1) << dt;
  }
  EXPECT_EQ(f.bytes().size(), 1024u);
}

// Every data type the raw writers store: header and pixels come back bit for bit.
TYPED_TEST(Ecat63wSubheader, RawMatrixRoundTripsForEveryWritableType) {
  using Kind = TypeParam;
  // Types 3 and 4 are missing because the raw writers refuse them with code 3, as the next test
  // checks.
  for (short dt : {1, 2, 5, 6, 7}) {
    SCOPED_TRACE(dt);
    Golden g;
    const auto h = subheader<Kind>(g, dt);
    const int pxlNr = h.dimension_1 * h.dimension_2;
    const int size = ecat63pxlbytes(dt);
    const Bytes pixels = pseudoRandom(static_cast<std::size_t>(pxlNr * size), 77u + dt);
    const Bytes before = pixels;
    NewFile f;
    ASSERT_NE(f.fp, nullptr);
    const int matnum = mat_numcod(3, 7, 1, 0, 0);
    ASSERT_EQ(Kind::writeRaw(f.fp, matnum, &h, pixels.data()), 0);
    EXPECT_EQ(pixels, before);  // the caller's pixels are not changed

    Ecat63Matlist list;
    ecat63InitMatlist(&list);
    ASSERT_EQ(ecat63ReadMatlist(f.fp, &list), 0);
    ASSERT_EQ(list.matrix_nr, 1);
    // The entry is copied out because the list is emptied before the values are used.
    const Ecat63Matentry e = list.entries[0];
    ecat63EmptyMatlist(&list);
    // The size is rounded up to whole blocks: 130 pixels of 4 bytes are 520 bytes, and (520 + 511)
    // / 512 is 2.
    const int blocks = (pxlNr * size + 511) / 512;
    EXPECT_EQ(e.matnum, matnum);
    EXPECT_EQ(e.startblk, 3);
    // An entry runs from its subheader to its last data block, both included. With 2 data blocks
    // that is 3 to 5, and the file ends right behind block 5.
    EXPECT_EQ(e.endblk, 3 + blocks);
    EXPECT_EQ(f.bytes().size(), static_cast<std::size_t>(3 + blocks) * 512);

    typename Kind::Rec back;
    std::memset(&back, 0, sizeof back);
    ASSERT_EQ(Kind::readHeader(f.fp, e.startblk, &back), 0);
    EXPECT_TRUE(sameRecord(back, h));
    // The buffer has room for whole blocks, not just the pixels, because the reader is asked for
    // whole blocks and the zero fill behind the pixels is checked too.
    Bytes data(static_cast<std::size_t>(blocks) * 512);
    ASSERT_EQ(ecat63ReadMatdata(f.fp, e.startblk + 1, blocks, data.data(), dt), 0);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(pixels.size())),
              pixels);
    EXPECT_TRUE(std::all_of(data.begin() + static_cast<std::ptrdiff_t>(pixels.size()), data.end(),
                            [](std::uint8_t b) { return b == 0; }));
  }
}

TYPED_TEST(Ecat63wSubheader, RawWriterRefusesUnwritableInputBeforeWriting) {
  using Kind = TypeParam;
  Golden g;
  const auto good = subheader<Kind>(g, ECAT63_VAX_I2);
  const Bytes pixels(1024);
  NewFile f;
  ASSERT_NE(f.fp, nullptr);
  struct {
    const char* name;
    short dataType, dim1, dim2;
    int matnum;
    // Code 1 stands for a bad parameter, 2 for a type outside 1 to 7, and 3 for a type in that
    // range that is not stored. Two negative dimensions have the product +16, so each dimension
    // must be tested by itself; a test of the pixel count alone would accept them.
    int rc;
  } const cases[] = {
      {"matnum_zero", 2, 4, 4, 0, 1},
      {"matnum_negative", 2, 4, 4, -1, 1},
      {"dim_zero", 2, 0, 4, 1, 1},
      {"dim_negative", 2, 4, -4, 1, 1},
      {"both_dims_negative", 2, -4, -4, 1, 1},
      {"type_zero", 0, 4, 4, 1, 2},
      {"type_eight", 8, 4, 4, 1, 2},
      {"type_negative", -2, 4, 4, 1, 2},
      {"vax_i4", 3, 4, 4, 1, 3},
      {"vax_r4", 4, 4, 4, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = good;
    h.data_type = c.dataType;
    h.dimension_1 = c.dim1;
    h.dimension_2 = c.dim2;
    EXPECT_EQ(Kind::writeRaw(f.fp, c.matnum, &h, pixels.data()), c.rc);
  }
  EXPECT_EQ(Kind::writeRaw(nullptr, 1, &good, pixels.data()), 1);
  EXPECT_EQ(Kind::writeRaw(f.fp, 1, nullptr, pixels.data()), 1);
  EXPECT_EQ(Kind::writeRaw(f.fp, 1, &good, nullptr), 1);
  EXPECT_EQ(f.bytes().size(), 1024u);  // no directory entry, no block
}

// ---------------------------------------------------------------------------------------
// Pixel data bytes

TEST(Ecat63wMatdata, PixelsAreLittleEndianAndTheLastBlockIsZeroFilled) {
  NewFile f;
  ASSERT_NE(f.fp, nullptr);
  std::vector<std::int16_t> px16(100);
  for (int i = 0; i < 100; ++i)
    px16[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i * 300 - 7000);
  const std::int32_t px32[3] = {0x01020304, -2, 70000};
  const std::int8_t px8[3] = {-1, 5, 127};
  ASSERT_EQ(ecat63WriteMatdata(f.fp, 3, px16.data(), 100, 2), 0);
  ASSERT_EQ(ecat63WriteMatdata(f.fp, 4, px32, 3, 4), 0);
  // The last two arguments are the number of pixels and the bytes per pixel. The three calls go to
  // blocks 3, 4 and 5 in order, and each must fill up its whole block.
  ASSERT_EQ(ecat63WriteMatdata(f.fp, 5, px8, 3, 1), 0);
  const Bytes file = f.bytes();
  ASSERT_EQ(file.size(), 5u * 512);

  LeBlock b16, b32, b8;
  for (int i = 0; i < 100; ++i)
    b16.i16(static_cast<std::size_t>(2 * i), static_cast<std::int16_t>(i * 300 - 7000));
  EXPECT_EQ(blockOf(file, 3), toBytes(b16.data()));
  EXPECT_EQ(Bytes(file.begin() + 2 * 512, file.begin() + 2 * 512 + 4),
            (Bytes{0xA8, 0xE4, 0xD4, 0xE5}));  // -7000 = 0xE4A8, -6700 = 0xE5D4
  // -2 is 0xFFFFFFFE and 70000 is 0x00011170, each stored with its lowest byte first.
  const Bytes b32want = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00};
  EXPECT_EQ(Bytes(file.begin() + 3 * 512, file.begin() + 3 * 512 + 12), b32want);
  EXPECT_EQ(Bytes(file.begin() + 4 * 512, file.begin() + 4 * 512 + 3), (Bytes{0xFF, 0x05, 0x7F}));
  // 100 pixels of 2 bytes use 200 bytes of block 3, so the other 312 must be zero.
  EXPECT_TRUE(std::all_of(file.begin() + 2 * 512 + 200, file.begin() + 3 * 512,
                          [](std::uint8_t v) { return v == 0; }));
}

TEST(Ecat63wMatdata, RunsLongerThanOneWriteAreWhole) {
  NewFile f;
  ASSERT_NE(f.fp, nullptr);
  const Bytes pixels = pseudoRandom(2 * 40000, 5);  // 157 blocks, several internal runs
  ASSERT_EQ(ecat63WriteMatdata(f.fp, 3, pixels.data(), 40000, 2), 0);
  const Bytes file = f.bytes();
  ASSERT_EQ(file.size(), (2u + 157u) * 512);
  for (std::size_t i = 0; i < pixels.size(); i += 2) {
    // The file holds the host int16 values little-endian.
    std::int16_t v;
    // Copied with memcpy because a byte buffer may not be read through an int16 pointer. The value
    // is then in host order, and its low and high bytes are compared by arithmetic, which works on
    // a host of either byte order.
    std::memcpy(&v, pixels.data() + i, 2);
    // Made unsigned so that the shift by 8 gives a byte from 0 to 255; a negative signed value
    // would give a negative result.
    const auto u = static_cast<std::uint16_t>(v);
    ASSERT_EQ(file[1024 + i], u & 0xFF) << i;
    ASSERT_EQ(file[1024 + i + 1], u >> 8) << i;
  }
}

TEST(Ecat63wMatdata, RefusesBadArguments) {
  NewFile f;
  ASSERT_NE(f.fp, nullptr);
  const std::int16_t px[4] = {};
  EXPECT_EQ(ecat63WriteMatdata(nullptr, 3, px, 4, 2), 1);
  EXPECT_EQ(ecat63WriteMatdata(f.fp, 0, px, 4, 2), 1);
  EXPECT_EQ(ecat63WriteMatdata(f.fp, 3, nullptr, 4, 2), 1);
  EXPECT_EQ(ecat63WriteMatdata(f.fp, 3, px, 0, 2), 1);
  EXPECT_EQ(ecat63WriteMatdata(f.fp, 3, px, 4, 0), 1);
  EXPECT_EQ(ecat63WriteMatdata(f.fp, 3, px, -4, 2), 1);
  // The size is still two blocks, so none of the refused calls wrote as much as a filler block.
  EXPECT_EQ(f.bytes().size(), 1024u);
}

// ---------------------------------------------------------------------------------------
// Scaling

TEST(Ecat63wScaling, WhetherValuesNeedScaling) {
  const float whole[] = {0.0f, 1.0f, 2.0f, 100.0f, -7.0f};
  const float halfAndThree[] = {-1.5f, 3.0f};
  // The fraction is what remains after cutting towards zero, not the distance to the nearest whole
  // number. 2.00005 has a fraction of about 0.00005 and counts as whole. 2.9999 has 0.9999 and
  // does not, although it is just as near to a whole number.
  const float nearWhole[] = {2.00005f, -5.00005f};
  const float justShortUp[] = {2.9999f};
  const float justShortDown[] = {-4.99995f};
  struct {
    const char* name;
    // The caller passes the largest magnitude in; the function does not take it from the data.
    // Rows can thus pair whole data with an amax of 0.5 and still expect scaling. Null data or a
    // count of 0 gives 0 even then, so that check comes before the one on amax.
    float amax;
    const float* data;
    int n;
    int want;
  } const cases[] = {
      {"whole", 100.0f, whole, 5, 0},
      {"amax_below_0_9999", 0.5f, whole, 5, 1},
      {"amax_zero", 0.0f, whole, 1, 1},
      {"amax_fractional", 100.5f, whole, 5, 1},
      {"amax_at_0_9999_whole_data", 0.9999f, whole, 1, 1},  // its own fraction is 0.9999
      {"one_fractional_value", 3.0f, halfAndThree, 2, 1},
      {"within_0_0001_counts_whole", 6.0f, nearWhole, 2, 0},
      {"just_short_of_next_whole_up", 3.0f, justShortUp, 1, 1},
      {"just_short_of_next_whole_down", 5.0f, justShortDown, 1, 1},
      {"null_data", 0.5f, nullptr, 5, 0},
      {"no_values", 0.5f, whole, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ecat63_is_scaling_needed(c.amax, c.data, c.n), c.want) << c.name;
}

// The rule by its definition: modf of each value widened to double.
int scalingNeededByDefinition(float amax, const std::vector<float>& data) {
  const auto frac = [](double v) {
    double whole;
    // modf keeps the sign, hence fabs. For an infinity the fraction is zero, and for NaN the
    // comparison is false, so both count as whole under this definition.
    return std::fabs(std::modf(v, &whole)) > 0.0001;
  };
  if (static_cast<double>(amax) < 0.9999 || frac(amax)) return 1;
  for (float v : data)
    if (frac(v)) return 1;
  return 0;
}

TEST(Ecat63wScaling, FractionTestAgreesWithModfEverywhere) {
  std::vector<float> specials;
  for (float base : {0.0f, 1.0f, 7.0f, 32766.0f, 8388607.0f, 8388608.0f, 16777216.0f, 1e10f})
    for (float d : {0.0f, 1e-5f, 5e-5f, 1e-4f, 1.0001e-4f, 2e-4f, 0.5f, 0.9999f, 0.99995f})
      for (float sign : {1.0f, -1.0f}) specials.push_back(sign * (base + d));
  // The largest float that still has a fraction, 8388607.5. From 2^23 = 8388608 upwards
  // neighbouring floats are at least 1 apart, so every finite value there is whole.
  specials.push_back(std::nextafter(8388608.0f, 0.0f) + 0.0f);
  specials.push_back(INFINITY);
  specials.push_back(-INFINITY);
  specials.push_back(NAN);
  for (float special : specials) {
    // 37 is a prime, so a loop that takes the values in groups always has a remainder, and index
    // 36 lies in it. The other positions put the single odd value at the start and in the middle.
    for (std::size_t at : {0u, 5u, 16u, 36u}) {
      std::vector<float> data(37, 3.0f);  // whole around it
      data[at] = special;
      const int want = scalingNeededByDefinition(100.0f, data);
      ASSERT_EQ(ecat63_is_scaling_needed(100.0f, data.data(), 37), want) << special << " at " << at;
    }
  }
}

TEST(Ecat63wScaling, StoredValuesAreTempRoundfOfTheScaledValues) {
  // Products at and next to halves, with the scale 65532 of a largest value of 0.5.
  std::vector<float> data = {0.5f};
  // The quotients stay below 0.0062 in magnitude, so 0.5 remains the largest value and the scale
  // remains 32766 / 0.5 = 65532. Each point is joined by its two neighbouring floats, which may
  // round to the other side of the half.
  for (int k = -400; k <= 400; ++k) {
    const float v = (static_cast<float>(k) + 0.5f) / 65532.0f;
    data.push_back(v);
    data.push_back(std::nextafter(v, 1.0f));
    data.push_back(std::nextafter(v, -1.0f));
  }
  Golden g;
  Ecat63Imageheader h = subheader<ImageKind>(g, ECAT63_VAX_I2);
  h.dimension_1 = static_cast<short>(data.size());
  h.dimension_2 = 1;
  NewFile f;
  ASSERT_NE(f.fp, nullptr);
  ASSERT_EQ(ecat63WriteImageMatrix(f.fp, 1, &h, data.data()), 0);
  // 1 + 801 * 3 = 2404 values take 4808 bytes, which is 10 blocks of 256 integers each.
  const int blocks = (static_cast<int>(data.size()) * 2 + 511) / 512;
  std::vector<std::int16_t> stored(static_cast<std::size_t>(blocks) * 256);
  ASSERT_EQ(ecat63ReadMatdata(f.fp, 4, blocks, stored.data(), ECAT63_VAX_I2), 0);
  // The expected product is formed in float. A double product could land on the other side of a
  // half and ask for a different integer.
  const float s = 65532.0f;
  for (std::size_t i = 0; i < data.size(); ++i)
    ASSERT_EQ(stored[i], static_cast<std::int16_t>(temp_roundf(s * data[i]))) << data[i];
}

// The stored integers are temp_roundf of the scaled values for every kind of finite float:
// halves and their neighbours at every size, the ends of the int range, huge values and
// arbitrary bit patterns; NaN and infinite values are left out of the range and stored as 0
// (a NaN first value once turned scaling off, an infinity made the scale 0).
TEST(Ecat63wScaling, StoredValuesAreTempRoundfForEveryKindOfFloat) {
  // Adds k + 0.5 for every whole k from from to to, each with two neighbouring floats on either
  // side. Dividing by the scale first places the points so that the writer's multiplication brings
  // them back to about the halves.
  const auto halvesAround = [](std::vector<float>& v, double from, double to, double scale) {
    for (double k = from; k <= to; k += 1.0) {
      const float half = static_cast<float>((k + 0.5) / scale);
      float up = half, down = half;
      v.push_back(half);
      for (int step = 0; step < 2; ++step) {
        up = std::nextafter(up, INFINITY);
        down = std::nextafter(down, -INFINITY);
        v.push_back(up);
        v.push_back(down);
      }
    }
  };
  // The values contain fractions, so scaling is asked for, but the largest magnitude is exactly
  // 32766 and the scale comes out as 32766 / 32766 = 1. No value with a larger magnitude may be
  // added here without changing the expected scale.
  std::vector<float> within = {32766.0f,   -32766.0f,       0.0f,        -0.0f,        1e-45f,
                               -1e-45f,    1.17549435e-38f, 0.49999997f, -0.49999997f, NAN,
                               1.4999999f, -2.4999998f};
  halvesAround(within, -32766.0, 32765.0, 1.0);
  std::vector<float> scaled = {0.5f, NAN};
  halvesAround(scaled, -32766.0, 32765.0, 65532.0);
  // Here the finite maximum is FLT_MAX, so the scale is about 9.6e-35, and none of the values
  // added later can raise it.
  std::vector<float> any = {NAN, INFINITY, -INFINITY, -NAN, 3.4028235e38f, -3.4028235e38f};
  for (double at : {32767.0, 65535.0, 65536.0, 4194304.0, 8388608.0, 16777216.0})
    for (double sign : {1.0, -1.0}) halvesAround(any, sign * at - 3.0, sign * at + 3.0, 1.0);
  for (float p : {1073741824.0f, 2147483648.0f, 4294967296.0f}) {
    for (float sign : {1.0f, -1.0f}) {
      float up = sign * p, down = sign * p;
      any.push_back(up);
      for (int step = 0; step < 3; ++step) {
        up = std::nextafter(up, INFINITY);
        down = std::nextafter(down, -INFINITY);
        any.push_back(up);
        any.push_back(down);
      }
    }
  }
  std::uint32_t seed = 7;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Taking the state as a bit pattern reaches all exponents and both signs, and can also give
    // NaN, infinite and subnormal values.
    any.push_back(std::bit_cast<float>(seed));
  }
  struct Case {
    const char* name;
    std::vector<float> data;
    float scale;
  } cases[] = {
      {"halves_within_16_bits_unscaled", within, 1.0f},
      {"halves_after_scaling", scaled, 65532.0f},
      {"any_float_scaled_to_the_finite_range", any,
       static_cast<float>(32766.0 / static_cast<double>(3.4028235e38f))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A dimension is a short, too small for the 327672 values of the first case in a single row.
    // They are laid out in rows of 1024 instead, which makes 320 rows.
    constexpr int kRow = 1024;
    const int rows = (static_cast<int>(c.data.size()) + kRow - 1) / kRow;
    std::vector<float> data = c.data;
    // The last row is filled up with zeros, which cannot change the largest magnitude and so leave
    // the scale alone.
    data.resize(static_cast<std::size_t>(rows) * kRow, 0.0f);
    Golden g;
    Ecat63Imageheader h = subheader<ImageKind>(g, ECAT63_VAX_I2);
    h.dimension_1 = kRow;
    h.dimension_2 = static_cast<short>(rows);
    NewFile f;
    ASSERT_NE(f.fp, nullptr);
    ASSERT_EQ(ecat63WriteImageMatrix(f.fp, 1, &h, data.data()), 0);
    // 1 / s, except where 32766 of those quanta would pass FLT_MAX: there the largest below.
    float quantum = static_cast<float>(1.0 / static_cast<double>(c.scale));
    // The stored 32766 times the quantum has to remain a finite float, or the largest value would
    // read back as infinity. The expected quantum is stepped down until the product, formed in
    // double, no longer passes FLT_MAX.
    while (static_cast<double>(quantum) * 32766.0 > static_cast<double>(FLT_MAX))
      quantum = std::nextafter(quantum, 0.0f);
    EXPECT_EQ(h.quant_scale, quantum);
    // Exact without rounding up, since a row of 1024 integers is 2048 bytes or 4 blocks.
    const int blocks = rows * kRow * 2 / 512;
    std::vector<std::int16_t> stored(static_cast<std::size_t>(blocks) * 256);
    ASSERT_EQ(ecat63ReadMatdata(f.fp, 4, blocks, stored.data(), ECAT63_VAX_I2), 0);
    for (std::size_t i = 0; i < data.size(); ++i)
      ASSERT_EQ(stored[i], std::isfinite(data[i])
                               ? static_cast<std::int16_t>(temp_roundf(c.scale * data[i]))
                               : std::int16_t{0})
          << i << ": " << data[i];
  }
}

// Pixels that are not finite take no part in the scale and are stored as 0; a range so small
// that 32766 / amax overflows a float still reads back within one quantisation step.
TEST(Ecat63wScaling, NonFiniteValuesAndTinyRanges) {
  const float inf = INFINITY;
  // 32766 / amax passes the float range once amax is below about 9.6e-35, which 9e-35 just
  // reaches. With 2e-34 the scale is still finite, about 1.6e38, but its inverse of about 6.1e-39
  // is subnormal and has fewer bits of precision.
  struct {
    const char* name;
    std::vector<float> data;
  } const cases[] = {
      {"infinity_among_values", {inf, 1.5f, -3.0f, 100000.0f, -inf}},
      {"nan_first", {NAN, 100000.0f, 2.5f, -7.0f}},
      {"nothing_finite", {NAN, inf, -inf}},
      {"range_below_1e-34", {1e-38f, -1e-38f, 0.0f, -0.0f, 5e-39f, NAN, 3e-39f}},
      {"range_of_denormals", {1e-44f, -3e-45f, 7e-45f, inf}},
      {"range_near_the_overflow", {9e-35f, -4e-35f, 1e-36f}},
      {"subnormal_quantum", {2e-34f, -1e-34f, 3.3e-35f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Golden g;
    Ecat63Imageheader h = subheader<ImageKind>(g, ECAT63_VAX_I2);
    h.dimension_1 = static_cast<short>(c.data.size());
    h.dimension_2 = 1;
    NewFile f;
    ASSERT_NE(f.fp, nullptr);
    ASSERT_EQ(ecat63WriteImageMatrix(f.fp, 1, &h, c.data.data()), 0);
    // The writer puts the chosen factor into the caller's header, so it is known here without
    // reading the file.
    const float step = h.quant_scale;
    // Needed even where no value is finite: a factor of zero, infinity or NaN would spoil
    // everything read back with it.
    ASSERT_TRUE(std::isfinite(step) && step > 0.0f) << step;
    Ecat63Imageheader back;
    float* out = nullptr;
    // Block 3 is the subheader and block 4 the data; a handful of 2-byte integers never needs a
    // second data block.
    ASSERT_EQ(ecat63ReadImageMatrix(f.fp, 3, 4, &back, &out), 0);
    for (std::size_t i = 0; i < c.data.size(); ++i) {
      if (std::isfinite(c.data[i]))
        EXPECT_LE(std::fabs(static_cast<double>(out[i]) - c.data[i]), static_cast<double>(step))
            << i;
      else
        EXPECT_EQ(out[i], 0.0f) << i;
    }
    // The reader allocated the array, and releasing it is up to the caller.
    std::free(out);
  }
  // 100000 is the largest finite value: it maps to 32766, not to -31072 unscaled.
  Golden g;
  Ecat63Imageheader h = subheader<ImageKind>(g, ECAT63_VAX_I2);
  const float data[4] = {NAN, 100000.0f, inf, 0.0f};
  h.dimension_1 = 4;
  h.dimension_2 = 1;
  NewFile f;
  ASSERT_NE(f.fp, nullptr);
  ASSERT_EQ(ecat63WriteImageMatrix(f.fp, 1, &h, data), 0);
  // image_max and image_min hold the stored integers, not the float range. The minimum 0 comes
  // from the last pixel, because NaN and infinity do not count.
  EXPECT_EQ(h.image_max, 32766);
  EXPECT_EQ(h.image_min, 0);
  std::int16_t stored[256];
  ASSERT_EQ(ecat63ReadMatdata(f.fp, 4, 1, stored, ECAT63_VAX_I2), 0);
  EXPECT_EQ(stored[0], 0);
  EXPECT_EQ(stored[1], 32766);
  EXPECT_EQ(stored[2], 0);
}

struct ScaleCase {
  const char* name;
  std::vector<float> data;
  // The factor that turns a stored integer back into its value, which is the inverse of the scale
  // applied on writing.
  float quantScale;
  std::vector<short> stored;
  // The smallest and largest stored integer, so they are given after scaling.
  short min, max;
};

// Both ends are included: range(0, 100) has 101 values.
std::vector<float> range(int from, int to) {
  std::vector<float> v;
  for (int i = from; i <= to; ++i) v.push_back(static_cast<float>(i));
  return v;
}
std::vector<short> rangeShort(int from, int to) {
  std::vector<short> v;
  for (int i = from; i <= to; ++i) v.push_back(static_cast<short>(i));
  return v;
}

// Whole values up to 32766 in magnitude are kept with factor 1; otherwise the scale is 32766 /
// amax. For 65532 it is 0.5, so 1000 is stored as 500 with factor 2. In the amax_half row -0.125 *
// 65532 = -8191.5 becomes -8192, as halves round away from zero. Data of nothing but zeros keeps
// factor 1.
std::vector<ScaleCase> scaleCases() {
  return {
      {"whole_0_to_100", range(0, 100), 1.0f, rangeShort(0, 100), 0, 100},
      {"amax_half",
       {0.5f, 0.25f, -0.125f},
       static_cast<float>(1.0 / 65532.0),
       {32766, 16383, -8192},
       -8192,
       32766},
      {"up_to_65532", {0.0f, 1000.0f, 65532.0f}, 2.0f, {0, 500, 32766}, 0, 32766},
      {"fraction_forces_scale",
       {-1.5f, 3.0f},
       static_cast<float>(1.0 / 10922.0),
       {-16383, 32766},
       -16383,
       32766},
      {"all_zero", {0.0f, 0.0f, 0.0f}, 1.0f, {0, 0, 0}, 0, 0},
      {"whole_at_limit", {-32766.0f, 32766.0f, 5.0f}, 1.0f, {-32766, 32766, 5}, -32766, 32766},
      {"whole_beyond_limit",
       {40000.0f, -20000.0f},
       static_cast<float>(1.0 / (32766.0f / 40000.0f)),
       {32766, -16383},
       -16383,
       32766},
      {"negative_whole", {-7.0f, -7.0f}, 1.0f, {-7, -7}, -7, -7},
  };
}

// Only declared, so that using it with a record that has no specialisation fails to compile. The
// specialisations give the image and scan functions one shape and hide that their scale and range
// fields have different names.
template <class Rec>
struct MatrixOps;
template <>
struct MatrixOps<Ecat63Imageheader> {
  static int write(FILE* fp, int m, Ecat63Imageheader* h, const float* d) {
    return ecat63WriteImageMatrix(fp, m, h, d);
  }
  static int read(FILE* fp, int a, int b, Ecat63Imageheader* h, float** d) {
    return ecat63ReadImageMatrix(fp, a, b, h, d);
  }
  static float scale(const Ecat63Imageheader& h) { return h.quant_scale; }
  static short min(const Ecat63Imageheader& h) { return h.image_min; }
  static short max(const Ecat63Imageheader& h) { return h.image_max; }
};
template <>
struct MatrixOps<Ecat63Scanheader> {
  static int write(FILE* fp, int m, Ecat63Scanheader* h, const float* d) {
    return ecat63WriteScanMatrix(fp, m, h, d);
  }
  static int read(FILE* fp, int a, int b, Ecat63Scanheader* h, float** d) {
    return ecat63ReadScanMatrix(fp, a, b, h, d);
  }
  static float scale(const Ecat63Scanheader& h) { return h.scale_factor; }
  static short min(const Ecat63Scanheader& h) { return h.scan_min; }
  static short max(const Ecat63Scanheader& h) { return h.scan_max; }
};

// Writes data as one matrix and checks the scale, the stored integers and the floats read
// back: within half a quantisation step, exact when stored unscaled.
template <class Kind>
void checkScaledMatrix(const std::vector<float>& data, short dim1, short dim2, short dataType,
                       const ScaleCase* expect) {
  using Rec = typename Kind::Rec;
  using Ops = MatrixOps<Rec>;
  // The writer changes h, filling in the scale and the range. The comparison of the header read
  // back is thus against the record after the write, and it proves that the file received those
  // values too.
  Golden g;
  Rec h = subheader<Kind>(g, dataType);
  h.dimension_1 = dim1;
  h.dimension_2 = dim2;
  NewFile f;
  ASSERT_NE(f.fp, nullptr);
  const int matnum = mat_numcod(1, 1, 1, 0, 0);
  ASSERT_EQ(Ops::write(f.fp, matnum, &h, data.data()), 0);
  const int blocks = (static_cast<int>(data.size()) * 2 + 511) / 512;
  // With a null expect only the header and the floats read back are checked, which suits data
  // whose scale is not worked out by hand.
  if (expect) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Ops::scale(h)),
              std::bit_cast<std::uint32_t>(expect->quantScale));
    EXPECT_EQ(Ops::min(h), expect->min);
    EXPECT_EQ(Ops::max(h), expect->max);
    std::vector<std::int16_t> stored(static_cast<std::size_t>(blocks) * 256);
    ASSERT_EQ(ecat63ReadMatdata(f.fp, 4, blocks, stored.data(), dataType), 0);
    // Cuts off the zero fill of the last block before comparing.
    stored.resize(expect->stored.size());
    EXPECT_EQ(std::vector<short>(stored.begin(), stored.end()), expect->stored);
  }
  Rec back;
  std::memset(&back, 0, sizeof back);
  ASSERT_EQ(Kind::readHeader(f.fp, 3, &back), 0);
  EXPECT_TRUE(sameRecord(back, h));
  float* floats = nullptr;
  ASSERT_EQ(Ops::read(f.fp, 3, 3 + blocks, &back, &floats), 0);
  ASSERT_NE(floats, nullptr);
  const float q = Ops::scale(h);
  for (std::size_t i = 0; i < data.size(); ++i) {
    // A factor of 1 means the values were stored as they are, so nothing may be lost and the
    // comparison is exact.
    if (q == 1.0f)
      ASSERT_EQ(floats[i], data[i]) << i;
    else
      // Half a step, and the rounding of the float products on top.
      ASSERT_LE(std::fabs(floats[i] - data[i]), q * 0.5f + std::fabs(data[i]) * 1e-6f) << i;
  }
  std::free(floats);
}

TEST(Ecat63wScaling, MatrixWritersChooseScaleAndStoredValues) {
  for (const ScaleCase& c : scaleCases()) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<short>(c.data.size());
    // The two calls differ in kind, in data type and in which dimension carries the length, so one
    // table covers all these variants.
    checkScaledMatrix<ImageKind>(c.data, n, 1, ECAT63_VAX_I2, &c);
    checkScaledMatrix<ScanKind>(c.data, 1, n, ECAT63_SUN_I2, &c);
  }
}

TEST(Ecat63wScaling, LargeFloatImageRoundTripsWithinHalfAStep) {
  std::vector<float> data(128 * 128);
  std::uint32_t seed = 42;
  for (float& v : data) {
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits of the state fit a float exactly, and dividing by 2^24 gives 0 up to but
    // not including 1. The values thus span -1000 to 3000. That is within 16 bits, but their
    // fractions force a scale.
    v = static_cast<float>(seed >> 8) / 16777216.0f * 4000.0f - 1000.0f;
  }
  checkScaledMatrix<ImageKind>(data, 128, 128, ECAT63_VAX_I2, nullptr);
  checkScaledMatrix<ScanKind>(data, 128, 128, ECAT63_SUN_I2, nullptr);
}

TEST(Ecat63wScaling, ImageOf128By128TakesSixtyFiveBlocks) {
  Golden g;
  Ecat63Imageheader h = subheader<ImageKind>(g, ECAT63_VAX_I2);
  h.dimension_1 = h.dimension_2 = 128;
  const std::vector<float> data(128 * 128, 3.0f);
  NewFile f;
  ASSERT_NE(f.fp, nullptr);
  ASSERT_EQ(ecat63WriteImageMatrix(f.fp, 1, &h, data.data()), 0);
  ASSERT_EQ(ecat63WriteImageMatrix(f.fp, 2, &h, data.data()), 0);
  Ecat63Matlist list;
  ecat63InitMatlist(&list);
  ASSERT_EQ(ecat63ReadMatlist(f.fp, &list), 0);
  ASSERT_EQ(list.matrix_nr, 2);
  // 128 * 128 integers of 2 bytes are 32768 bytes or 64 blocks, and the subheader makes 65. The
  // first matrix takes blocks 3 to 67, and the second follows at 68 without a gap.
  EXPECT_EQ(list.entries[0].startblk, 3);
  EXPECT_EQ(list.entries[0].endblk, 67);
  EXPECT_EQ(list.entries[1].startblk, 68);
  ecat63EmptyMatlist(&list);
  EXPECT_EQ(f.bytes().size(), (2u + 65u + 65u) * 512);
}

TEST(Ecat63wScaling, ManyMatricesExtendTheDirectory) {
  NewFile f;
  ASSERT_NE(f.fp, nullptr);
  Golden g;
  Ecat63Imageheader h = subheader<ImageKind>(g, ECAT63_SUN_I2);
  h.dimension_1 = h.dimension_2 = 4;
  // A directory block of ECAT 6.3 holds 31 entries, so the 32nd matrix needs a second one. The
  // list must then be collected over both blocks.
  for (int plane = 1; plane <= 40; ++plane) {
    const std::vector<float> data(16, static_cast<float>(plane) + 0.5f);
    ASSERT_EQ(ecat63WriteImageMatrix(f.fp, mat_numcod(1, plane, 1, 0, 0), &h, data.data()), 0);
  }
  Ecat63Matlist list;
  ecat63InitMatlist(&list);
  ASSERT_EQ(ecat63ReadMatlist(f.fp, &list), 0);
  ASSERT_EQ(list.matrix_nr, 40);
  for (int i = 0; i < 40; ++i) {
    const Ecat63Matentry& e = list.entries[i];
    Ecat63Matval v;
    mat_numdoc(e.matnum, &v);
    Ecat63Imageheader back;
    float* floats = nullptr;
    ASSERT_EQ(ecat63ReadImageMatrix(f.fp, e.startblk, e.endblk, &back, &floats), 0) << i;
    // The expected value comes from the plane number in the entry, so the check does not depend on
    // the order of the list. The largest quantisation step is 40.5 / 32766, about 0.0012, well
    // inside the tolerance.
    EXPECT_NEAR(floats[0], v.plane + 0.5, 0.01) << i;
    std::free(floats);
  }
  ecat63EmptyMatlist(&list);
}

TEST(Ecat63wScaling, MatrixWritersRefuseBadInputWithMessage) {
  Golden g;
  const Ecat63Imageheader good = subheader<ImageKind>(g, ECAT63_VAX_I2);
  const std::vector<float> data(200, 1.0f);
  NewFile f;
  ASSERT_NE(f.fp, nullptr);
  struct {
    const char* name;
    short dataType, dim1, dim2;
    int matnum;
    int rc;
    const char* msg;
  } const cases[] = {
      {"matnum_zero", 2, 10, 13, 0, 1, "invalid function parameter.\n"},
      {"byte_type", 1, 10, 13, 1, 1, "invalid function parameter.\n"},
      {"ieee_r4", 5, 10, 13, 1, 1, "invalid function parameter.\n"},
      {"sun_i4", 7, 10, 13, 1, 1, "invalid function parameter.\n"},
      {"type_zero", 0, 10, 13, 1, 1, "invalid function parameter.\n"},
      {"dim_zero", 2, 0, 13, 1, 3, "invalid matrix dimension.\n"},
      {"dim_negative", 6, 10, -13, 1, 3, "invalid matrix dimension.\n"},
      {"both_dims_negative", 2, -10, -13, 1, 3, "invalid matrix dimension.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ecat63Imageheader h = good;
    h.data_type = c.dataType;
    h.dimension_1 = c.dim1;
    h.dimension_2 = c.dim2;
    // A marker is set before each call, so that a message left by the row before cannot pass for a
    // new one.
    std::strcpy(ecat63errmsg, "untouched");
    EXPECT_EQ(ecat63WriteImageMatrix(f.fp, c.matnum, &h, data.data()), c.rc);
    EXPECT_STREQ(ecat63errmsg, c.msg);
  }
  // A fresh copy of the valid header, so that each of the next refusals is due to the null
  // argument alone.
  Ecat63Imageheader h = good;
  Ecat63Scanheader sh;
  std::memset(&sh, 0, sizeof sh);
  EXPECT_EQ(ecat63WriteImageMatrix(nullptr, 1, &h, data.data()), 1);
  EXPECT_EQ(ecat63WriteImageMatrix(f.fp, 1, nullptr, data.data()), 1);
  EXPECT_EQ(ecat63WriteImageMatrix(f.fp, 1, &h, nullptr), 1);
  EXPECT_EQ(ecat63WriteScanMatrix(f.fp, 1, &sh, data.data()), 1);  // data_type 0
  EXPECT_STREQ(ecat63errmsg, "invalid function parameter.\n");
  EXPECT_EQ(f.bytes().size(), 1024u);

  // A success leaves the message as it was.
  std::strcpy(ecat63errmsg, "untouched");
  EXPECT_EQ(ecat63WriteImageMatrix(f.fp, 1, &h, data.data()), 0);
  EXPECT_STREQ(ecat63errmsg, "untouched");
}

// ---------------------------------------------------------------------------------------
// Failing streams

TEST(Ecat63wFailures, NoDirectoryGivesNoBlockButTheScaleIsSet) {
  TempPath path;
  FILE* fp = std::fopen(path.c_str(), "wb+");  // empty: no block 2 to read
  ASSERT_NE(fp, nullptr);
  Golden g;
  Ecat63Imageheader h = subheader<ImageKind>(g, ECAT63_VAX_I2);
  h.dimension_1 = 2;
  h.dimension_2 = 1;
  const float data[2] = {0.5f, -0.25f};
  EXPECT_EQ(ecat63WriteImageMatrix(fp, 1, &h, data), 8);
  EXPECT_STREQ(ecat63errmsg, "cannot determine matrix block (0).\n");
  // Range and scale go into the header before a block is requested, so a call that fails here has
  // still changed the caller's record. 0.5 is the largest magnitude, which gives the scale 65532.
  EXPECT_EQ(h.image_max, 32766);
  EXPECT_EQ(h.quant_scale, static_cast<float>(1.0 / 65532.0));
  // The same missing block is code 4 from the raw writer and code 8 from the matrix writer.
  EXPECT_EQ(ecat63WriteImage(fp, 1, &h, data), 4);
  std::fclose(fp);
}

TEST(Ecat63wFailures, ReadOnlyStreamReportsShortWritesAndKeepsTheFile) {
  NewFile f;
  ASSERT_NE(f.fp, nullptr);
  // Closing writes out what is still buffered, so the bytes taken next are the complete file.
  f.close();
  const Bytes before = slurp(f.path.str());
  FILE* fp = std::fopen(f.path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  Golden g;
  const Ecat63Mainheader mh = mainHeader(g);
  Ecat63Imageheader h = subheader<ImageKind>(g, ECAT63_VAX_I2);
  const std::vector<float> data(130, 2.0f);
  EXPECT_EQ(ecat63WriteMainheader(fp, &mh), 3);
  EXPECT_EQ(ecat63WriteImageheader(fp, 3, &h), 3);
  EXPECT_EQ(ecat63WriteMatdata(fp, 3, data.data(), 130, 4), 3);
  // The directory can be read, but the new entry cannot be written, so both writers fail before
  // they have a block and return the same codes as for a file with no directory.
  EXPECT_EQ(ecat63WriteImage(fp, 1, &h, data.data()), 4);
  EXPECT_EQ(ecat63WriteImageMatrix(fp, 1, &h, data.data()), 8);
  std::fclose(fp);
  EXPECT_EQ(slurp(f.path.str()), before);
}

TEST(Ecat63wFailures, FullDeviceReportsShortWrites) {
  // /dev/full reads as zeros (so its directory looks empty) and takes no byte.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // Every call gets a stream of its own, because the error flag, position and buffered bytes of a
  // failed one would carry over. Several codes are allowed since buffering decides which step
  // first meets the full device.
  const auto check = [](const char* what, auto&& write, std::initializer_list<int> codes) {
    SCOPED_TRACE(what);
    FILE* fp = std::fopen("/dev/full", "r+b");
    ASSERT_NE(fp, nullptr);
    const int rc = write(fp);
    EXPECT_NE(std::find(codes.begin(), codes.end(), rc), codes.end()) << rc;
    std::fclose(fp);
  };
  Golden g;
  const Ecat63Mainheader mh = mainHeader(g);
  Ecat63Imageheader h = subheader<ImageKind>(g, ECAT63_VAX_I2);
  const std::vector<float> data(130, 2.0f);
  check("main header", [&](FILE* fp) { return ecat63WriteMainheader(fp, &mh); }, {3});
  check("subheader", [&](FILE* fp) { return ecat63WriteImageheader(fp, 3, &h); }, {3});
  check("data", [&](FILE* fp) { return ecat63WriteMatdata(fp, 3, data.data(), 130, 4); }, {3});
  // The directory entry may still sit in the stream's buffer when the subheader follows,
  // so the failure can surface with the seek to the subheader block.
  check("raw", [&](FILE* fp) { return ecat63WriteImage(fp, 1, &h, data.data()); }, {4, 42, 43});
  check("matrix",
        [&](FILE* fp) {
          const int rc = ecat63WriteImageMatrix(fp, 1, &h, data.data());
          if (rc == 10) {
            const std::string msg = ecat63errmsg;
            EXPECT_TRUE(msg == "cannot write subheader (2).\n" ||
                        msg == "cannot write subheader (3).\n")
                << msg;
          }
          return rc;
        },
        {8, 10});
}

// ---------------------------------------------------------------------------------------
// Trace lines

TEST(Ecat63wTrace, LinesOfCreateAndTheWriters) {
  TempPath path;
  writeFile(path.str(), "old");
  Golden g;
  const Ecat63Mainheader mh = mainHeader(g);
  Ecat63Imageheader h = subheader<ImageKind>(g, ECAT63_VAX_I2);
  // The dimensions must match the 101 values of range(0, 100). They take 202 bytes, hence the
  // single data block in the trace.
  h.dimension_1 = 101;
  h.dimension_2 = 1;
  const std::vector<float> data = range(0, 100);
  std::string text;
  FILE* fp = nullptr;
  {
    TraceLevel level(3);
    CaptureStdout out;
    fp = ecat63Create(path.c_str(), &mh);
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(ecat63WriteImageMatrix(fp, 65537, &h, data.data()), 0);
    // The text is fetched inside the scope, while the capture object still exists.
    text = out.finish();
  }
  EXPECT_EQ(text, "ecat63Create()\nRenaming " + path.str() + " -> " + path.str() +
                      "%\necat63WriteMainheader()\n"
                      "ecat63WriteImageMatrix(fp, 65537, h, data)\n"
                      "ecat63Matenter(fp, 65537, 1)\n"
                      "returning 3 from ecat63Matenter()\n"
                      "  block=3 fmin=0 fmax=100\n"
                      "ecat63WriteImageheader(fp, 3, ih)\n"
                      "ecat63WriteMatdata(fp, 4, data, 101, 2)\n"
                      "    blkNr=1\n");

  Golden gs;
  Ecat63Scanheader sh = subheader<ScanKind>(gs, ECAT63_SUN_I2);
  const Ecat63Attnheader ah = subheader<AttnKind>(gs, ECAT63_SUN_I2);
  const Ecat63Normheader nh = subheader<NormKind>(gs, ECAT63_SUN_I2);
  const Bytes pixels(130 * 2);
  {
    // Level 1 still prints the call lines, but not the fmin and fmax line of the matrix writer or
    // the blkNr line, which the text captured at level 3 contains.
    TraceLevel level(1);
    CaptureStdout out;
    // The matrix above took blocks 3 and 4. Each matrix written here needs a subheader and one
    // data block, so their start blocks are 5, 7, 9, 11 and 13.
    EXPECT_EQ(ecat63WriteScan(fp, 2, &sh, pixels.data()), 0);
    // A subheader writer called directly takes the block number as given and enters nothing in the
    // directory. This call and the next overwrite the subheader of the first matrix, which does
    // not matter because only the trace text is checked.
    EXPECT_EQ(ecat63WriteAttnheader(fp, 3, &ah), 0);
    EXPECT_EQ(ecat63WriteNormheader(fp, 3, &nh), 0);
    EXPECT_EQ(ecat63WriteImage(fp, 3, &h, pixels.data()), 0);
    EXPECT_EQ(ecat63WriteNorm(fp, 4, &nh, pixels.data()), 0);
    EXPECT_EQ(ecat63WriteAttn(fp, 5, &ah, pixels.data()), 0);
    EXPECT_EQ(ecat63WriteScanMatrix(fp, 6, &sh, std::vector<float>(130).data()), 0);
    text = out.finish();
  }
  EXPECT_EQ(text,
            "ecat63WriteScan(fp, 2, sh, data)\n"
            "ecat63Matenter(fp, 2, 1)\n"
            "returning 5 from ecat63Matenter()\n"
            "  block=5\n"
            "ecat63WriteScanheader(fp, 5, ih)\n"
            "ecat63WriteMatdata(fp, 6, data, 130, 2)\n"
            "ecat63WriteAttnheader(fp, 3, ah)\n"
            "ecat63WriteNormheader(fp, 3, nh)\n"
            "ecat63WriteImage(fp, 3, ih, data)\n"
            "ecat63Matenter(fp, 3, 1)\n"
            "returning 7 from ecat63Matenter()\n"
            "  block=7\n"
            "ecat63WriteImageheader(fp, 7, ih)\n"
            "ecat63WriteMatdata(fp, 8, data, 101, 2)\n"
            "ecat63WriteNorm(fp, 4, nh, data)\n"
            "ecat63Matenter(fp, 4, 1)\n"
            "returning 9 from ecat63Matenter()\n"
            "  block=9\n"
            "ecat63WriteNormheader(fp, 9, nh)\n"
            "ecat63WriteMatdata(fp, 10, data, 130, 2)\n"
            "ecat63WriteAttn(fp, 5, ah, data)\n"
            "ecat63Matenter(fp, 5, 1)\n"
            "returning 11 from ecat63Matenter()\n"
            "  block=11\n"
            "ecat63WriteAttnheader(fp, 11, ah)\n"
            "ecat63WriteMatdata(fp, 12, data, 130, 2)\n"
            "ecat63WriteScanMatrix(fp, 6, h, data)\n"
            "ecat63Matenter(fp, 6, 1)\n"
            "returning 13 from ecat63Matenter()\n"
            "ecat63WriteScanheader(fp, 13, ih)\n"
            "ecat63WriteMatdata(fp, 14, data, 130, 2)\n");
  std::fclose(fp);
}

// A range end of zero has the sign of the first zero in the data, wherever that lies.
TEST(Ecat63wTrace, RangeEndOfZeroHasTheSignOfTheFirstZero) {
  struct Case {
    float fill;
    // Indexes of the negative and the positive zero. 79 and 80 lie on either side of a multiple of
    // 16, and 145 and 149 lie near the end of the 150 values, so the rule is tried at different
    // places of the scan.
    std::size_t minusAt, plusAt;
    const char* line;
  } cases[] = {
      {3.0f, 79, 80, "  block=3 fmin=-0 fmax=3\n"},
      {3.0f, 80, 79, "  block=3 fmin=0 fmax=3\n"},
      {3.0f, 1, 0, "  block=3 fmin=0 fmax=3\n"},
      {-3.0f, 145, 149, "  block=3 fmin=-3 fmax=-0\n"},
  };
  for (const Case& c : cases) {
    std::vector<float> data(150, c.fill);
    // The two zeros compare as equal, so a plain minimum or maximum cannot tell them apart and the
    // first one met has to be kept. With -0.0 at 79 and 0.0 at 80 the line shows -0; with the two
    // swapped it shows 0.
    data[c.minusAt] = -0.0f;
    data[c.plusAt] = 0.0f;
    Golden g;
    Ecat63Imageheader h = subheader<ImageKind>(g, ECAT63_VAX_I2);
    h.dimension_1 = 150;
    h.dimension_2 = 1;
    NewFile f;
    ASSERT_NE(f.fp, nullptr);
    std::string text;
    {
      TraceLevel level(3);
      CaptureStdout out;
      EXPECT_EQ(ecat63WriteImageMatrix(f.fp, 1, &h, data.data()), 0);
      text = out.finish();
    }
    EXPECT_NE(text.find(c.line), std::string::npos) << c.minusAt << "\n" << text;
  }
}

TEST(Ecat63wTrace, SilentAtLevelZero) {
  NewFile f;
  ASSERT_NE(f.fp, nullptr);
  Golden g;
  Ecat63Imageheader h = subheader<ImageKind>(g, ECAT63_VAX_I2);
  const std::vector<float> data(130, 1.5f);
  // No TraceLevel is set, so the test relies on the earlier objects having put the global back to
  // 0. The value 1.5 needs scaling, so that path has to stay silent too.
  CaptureStdout out;
  EXPECT_EQ(ecat63WriteImageMatrix(f.fp, 1, &h, data.data()), 0);
  EXPECT_EQ(out.finish(), "");
}

}  // namespace
