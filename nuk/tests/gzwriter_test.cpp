// SPDX-License-Identifier: LGPL-2.1-or-later
// The parallel gzip writer: its multi-member files read whole by zlib, gzip and nibabel, in
// stream order whatever the threads and member sizes; failures reported, never hidden.
#include "gzwriter.hpp"

#include <dirent.h>  // before nifti1.h, whose DT_ macros clash with it
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "nifti1.h"
#include "nuk/fsfixture.hpp"
#include "program_run.hpp"

namespace {

using nuk::test::TempDir;
using nukcmd::GzWriter;

// Bytes that compress somewhat (a smooth ramp with noise in the low bits), so members differ
// in compressed size and an order mix-up shows.
std::vector<unsigned char> sample(std::size_t n, std::uint32_t seed = 1) {
  std::vector<unsigned char> v(n);
  std::uint32_t x = seed;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    v[i] = static_cast<unsigned char>((i / 977) + ((x >> 28) & 3));
  }
  return v;
}

// The whole file through zlib's gzread, which goes on across members.
std::vector<unsigned char> gunzip(const std::string& path, bool& ok) {
  std::vector<unsigned char> out;
  ok = false;
  gzFile z = gzopen(path.c_str(), "rb");
  if (z == nullptr) return out;
  unsigned char buf[65536];
  int n;
  while ((n = gzread(z, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  int err = Z_OK;
  gzerror(z, &err);
  ok = n == 0 && err == Z_OK && gzclose(z) == Z_OK;
  return out;
}

// Writes data through a writer of the given set-up, by write() or by filling space() in
// pieces of `piece` bytes; true when every call and finish() succeeded.
bool writeFile(const std::string& path, const std::vector<unsigned char>& data, unsigned threads,
               std::size_t member, std::size_t piece, bool inPlace, int level = 4) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok;
  {
    GzWriter gz(fd, level, threads, member);
    ok = bool(gz);
    for (std::size_t at = 0; ok && at < data.size();) {
      std::size_t n = std::min(piece, data.size() - at);
      if (inPlace) {
        const auto room = gz.space();
        n = std::min(n, room.size());
        ok = n > 0;
        if (ok) std::memcpy(room.data(), data.data() + at, n);
        ok = ok && gz.commit(n);
      } else {
        ok = gz.write(data.data() + at, n);
      }
      at += n;
    }
    ok = ok && gz.finish();
    ok = ok && gz.bytesIn() == data.size();
  }
  return close(fd) == 0 && ok;
}

TEST(GzWriter, ZlibReadsEveryMemberInOrder) {
  struct Case {
    const char* what;
    std::size_t bytes;
    unsigned threads;
    std::size_t member, piece;
    bool inPlace;
  };
  constexpr std::size_t kM = 4096;
  const Case cases[] = {
      {"empty stream", 0, 2, kM, kM, false},
      {"empty stream, inline", 0, 0, kM, kM, false},
      {"one byte", 1, 2, kM, kM, false},
      {"one member exactly", kM, 2, kM, kM, false},
      {"one byte more than a member", kM + 1, 2, kM, 100, false},
      {"many members, inline", 300 * kM + 17, 0, kM, 10000, false},
      {"many members, one worker", 300 * kM + 17, 1, kM, 10000, false},
      {"many members, four workers, the ring full", 300 * kM + 17, 4, kM, 3 * kM, false},
      {"many members filled in place", 300 * kM + 17, 4, kM, 777, true},
      {"default member size", 5 * GzWriter::kMemberBytes / 2, 3, GzWriter::kMemberBytes, 1 << 16,
       true},
  };
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto data = sample(c.bytes);
    const std::string path = dir / "out.gz";
    ASSERT_TRUE(writeFile(path, data, c.threads, c.member, c.piece, c.inPlace));
    bool ok = false;
    const auto back = gunzip(path, ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(back == data) << back.size() << " bytes read back of " << data.size();
  }
}

TEST(GzWriter, EveryLevelIsValidGzip) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const auto data = sample(50000, 7);
  for (int level : {0, 1, 6, 12}) {
    SCOPED_TRACE(level);
    ASSERT_TRUE(writeFile(dir / "out.gz", data, 2, 8192, 8192, false, level));
    bool ok = false;
    EXPECT_TRUE(gunzip(dir / "out.gz", ok) == data);
    EXPECT_TRUE(ok);
  }
}

TEST(GzWriter, GzipTestsAndDecompressesAMultiMemberFile) {
  const nuk::test::Result probe = nuk::test::run("gzip", {"--version"});
  if (probe.status != 0) GTEST_SKIP() << "gzip not found";
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const auto data = sample(100 * 4096 + 3, 3);
  const std::string path = dir / "out.gz";
  ASSERT_TRUE(writeFile(path, data, 4, 4096, 5000, false));
  const nuk::test::Result t = nuk::test::run("gzip", {"-t", path});
  EXPECT_EQ(t.status, 0) << t.err;
  const nuk::test::Result d = nuk::test::run("gzip", {"-dc", path});
  EXPECT_EQ(d.status, 0) << d.err;
  EXPECT_TRUE(d.out == std::string(data.begin(), data.end())) << d.out.size() << " bytes";
}

// A NIfTI-1 file of int16 voxels (value (7919 * i) mod 65536 - 32768 at voxel i in file
// order) in members of 64 KiB, read by nibabel.
TEST(GzWriter, NibabelReadsAMultiMemberNifti) {
  const nuk::test::Result probe = nuk::test::run(NUK_PYTHON3, {"-c", "import nibabel, numpy"});
  if (probe.status != 0) GTEST_SKIP() << "python3 with nibabel not found";
  constexpr int nx = 61, ny = 47, nz = 13, nt = 5;  // 372 KiB of voxels: six members
  nifti_1_header h{};
  h.sizeof_hdr = 348;
  h.dim[0] = 4;
  h.dim[1] = nx, h.dim[2] = ny, h.dim[3] = nz, h.dim[4] = nt;
  h.dim[5] = h.dim[6] = h.dim[7] = 1;
  h.datatype = DT_INT16;
  h.bitpix = 16;
  for (float& p : h.pixdim) p = 1.0f;
  h.vox_offset = 352.0f;
  h.scl_slope = 0.5f;
  std::memcpy(h.magic, "n+1", 4);
  std::vector<unsigned char> bytes(352 + std::size_t(nx) * ny * nz * nt * 2);
  std::memcpy(bytes.data(), &h, sizeof h);
  for (std::size_t i = 0; i * 2 + 352 < bytes.size(); ++i) {
    const auto v = static_cast<std::int16_t>(std::int32_t((7919 * i) % 65536) - 32768);
    std::memcpy(&bytes[352 + 2 * i], &v, 2);
  }
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir / "study.nii.gz";
  ASSERT_TRUE(writeFile(path, bytes, 4, 65536, 65536, false));
  const char* script =
      "import sys, nibabel as nib, numpy as np\n"
      "img = nib.load(sys.argv[1])\n"
      "raw = np.asarray(img.dataobj.get_unscaled()).ravel(order='F').astype(np.int64)\n"
      "want = (7919 * np.arange(raw.size, dtype=np.int64)) % 65536 - 32768\n"
      "ok = img.shape == (61, 47, 13, 5) and raw.dtype.kind == 'i' and np.array_equal(raw, want)\n"
      "ok = ok and np.array_equal(img.get_fdata().ravel(order='F'), want * 0.5)\n"
      "print('ok' if ok else 'mismatch %s' % (img.shape,))\n";
  const nuk::test::Result r = nuk::test::run(NUK_PYTHON3, {"-c", script, path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n") << r.err;
}

TEST(GzWriter, ReportsWhatFails) {
  // A write that fails: a full device, and a file size limit (a disk that fills up).
  const auto data = sample(40 * 4096, 5);
  for (unsigned threads : {0u, 3u}) {
    SCOPED_TRACE(threads);
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      GzWriter gz(fd, 4, threads, 4096);
      const bool wrote = gz.write(data.data(), data.size());
      EXPECT_FALSE(wrote && gz.finish());
      EXPECT_EQ(gz.error(), ENOSPC);
      EXPECT_FALSE(gz.write(data.data(), 1));  // and it stays failed
      close(fd);
    }
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const int f = open((dir / "out.gz").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(f, 0);
    {
      nuk::test::FileSizeLimit limit(20000);
      ASSERT_TRUE(limit.ok());
      GzWriter gz(f, 0, threads, 4096);  // level 0: the output is larger than the limit
      const bool wrote = gz.write(data.data(), data.size());
      EXPECT_FALSE(wrote && gz.finish());
      EXPECT_EQ(gz.error(), EFBIG);
    }
    close(f);
  }
  // Arguments the writer cannot work with.
  for (const auto& [level, member] : {std::pair{-1, std::size_t(4096)}, {13, 4096}, {4, 0}}) {
    GzWriter gz(1, level, 2, member);
    EXPECT_FALSE(gz);
    EXPECT_EQ(gz.error(), EINVAL);
    EXPECT_TRUE(gz.space().empty());
    EXPECT_FALSE(gz.finish());
  }
  // A commit beyond the space given is refused, not taken.
  GzWriter gz(1, 4, 0, 4096);
  ASSERT_EQ(gz.space().size(), 4096u);
  EXPECT_FALSE(gz.commit(4097));
  EXPECT_EQ(gz.error(), EINVAL);
}

}  // namespace
