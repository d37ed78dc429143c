// SPDX-License-Identifier: LGPL-2.1-or-later
// Streamed NIfTI outputs: the same voxels, header and affine as the record path (imgRead and
// writeNifti), the voxel type rule as the program applies it, multi-member .nii.gz files
// read by nibabel, and syncs only where a file is replaced.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "convert.hpp"
#include "libnukimgio/imgfile.h"
#include "libnukimgio/imggeom.h"
#include "niftiout.hpp"
#include "nuk/replace.hpp"
#include "nuk_fixture.hpp"
#include "staging.hpp"

namespace {

using namespace nuktest;

std::vector<unsigned char> bytesOf(const std::string& name) {
  const auto b = nuk::test::slurp(name);
  return {b.begin(), b.end()};
}

// The 348 header bytes of a .nii with descrip blanked.
std::vector<unsigned char> headerWithoutDescrip(const std::string& name) {
  std::vector<unsigned char> h = bytesOf(name);
  h.resize(348);
  std::fill(h.begin() + 148, h.begin() + 228, 0);
  return h;
}

// Every voxel of the NIfTI file equals, as a float (bit for bit but for the sign of 0), the
// record's voxel of frame frames[l] (positions, 1-based, into the record).
void expectSameVoxels(const std::string& name, const IMG& rec, const std::vector<int>& frames) {
  Nifti n(name);
  ASSERT_NE(n.nim, nullptr) << name;
  ASSERT_EQ(n.nim->nx, rec.dimX);
  ASSERT_EQ(n.nim->ny, rec.dimY);
  ASSERT_EQ(n.nim->nz, rec.dimZ);
  ASSERT_EQ(n.nim->nt, int(frames.size()));
  for (std::size_t l = 0; l < frames.size(); ++l)
    for (int z = 0; z < rec.dimZ; ++z)
      for (int y = 0; y < rec.dimY; ++y)
        for (int x = 0; x < rec.dimX; ++x) {
          const float want = rec.m[z][y][x][frames[l] - 1], got = n.at(x, y, z, int(l));
          ASSERT_TRUE(got == want || (std::isnan(got) && std::isnan(want)))
              << name << " voxel " << x << "," << y << "," << z << "," << l << ": " << got
              << " for " << want;
        }
}

struct Source {
  const char* name;
  int nx, ny, nz, nt;
  Ecat7Pixels px;  // dataType 0: an ECAT 6.3 file by imgWrite (a scale per plane)
};

TEST(NukStream, NiftiEqualsTheRecordPath) {
  if (!ecat7Readable()) GTEST_SKIP() << "ECAT 7 reading not supported here";
  const Source sources[] = {
      {"byte", 7, 5, 3, 2, {1, {0.5f, 0.25f}}},
      {"vax-i2", 7, 5, 3, 3, {2, {}}},
      {"vax-i4", 3, 9, 2, 2, {3, {1.5f, 3.0f}}},
      {"ieee-r4", 5, 3, 7, 2, {5, {}}},
      {"sun-i2 frames apart", 9, 7, 5, 3, {6, {0.37f, 1.13f, 2.9f}}},
      {"sun-i4", 4, 4, 4, 2, {7, {2.0f, 2.0f}}},
      {"one frame", 11, 3, 2, 1, {6, {}}},
      // Several pieces a frame (about 256 KB each), frames among two readers.
      {"many planes", 130, 129, 9, 3, {6, {0.5f, 0.75f, 0.125f}}},
      {"ecat 6.3", 9, 7, 5, 3, {0, {}}},
  };
  for (const auto& s : sources) {
    SCOPED_TRACE(s.name);
    TempDir d;
    const std::string in = d / (s.px.dataType == 0 ? "in.img" : "in.v");
    if (s.px.dataType == 0)
      writeStudy(in, s.nx, s.ny, s.nz, s.nt);
    else
      writeEcat7Study(in, s.nx, s.ny, s.nz, s.nt, 3, {0.5f, -1.0f, 2.0f}, s.px);
    Image rec;
    ASSERT_EQ(imgRead(in.c_str(), &rec.img), 0) << rec.img.statusMessage;
    std::vector<int> all;
    for (int t = 1; t <= s.nt; ++t) all.push_back(t);

    // The record path's file, for the header and affine.
    double offsets[3] = {0, 0, 0};
    imgReadOffsets(in.c_str(), offsets);
    std::vector<std::string> warnings;
    std::string failed;
    ASSERT_EQ(
        nukcmd::writeNifti(rec.img, {d / "record.nii", "", "record.nii", ""},
                           nukcmd::niftiAffine(rec.img, offsets), false, warnings, "", failed),
        "");
    for (const char* out : {"f.nii", "f.nii.gz", "auto.nii", "auto.nii.gz"}) {
      const bool forced = out[0] == 'f';
      std::vector<std::string> args = {"convert", "-q"};
      if (forced) args.push_back("--float32");
      args.insert(args.end(), {in, d / out});
      const Result r = runNuk(args);
      ASSERT_EQ(r.status, 0) << out << ": " << r.err;
      expectSameVoxels(d / out, rec.img, all);
      if (std::string(out) == "f.nii") {
        EXPECT_EQ(headerWithoutDescrip(d / out), headerWithoutDescrip(d / "record.nii"));
        const auto a = bytesOf(d / out), b = bytesOf(d / "record.nii");
        EXPECT_TRUE(std::equal(a.begin() + 348, a.end(), b.begin() + 348, b.end()));
      }
    }
    // Frames by position, each read on its own: the record's frames.
    if (s.nt >= 3) {
      const Result r = runNuk({"convert", "-q", "--frames", "1,3", in, d / "p.nii"});
      ASSERT_EQ(r.status, 0) << r.err;
      expectSameVoxels(d / "p.nii", rec.img, {1, 3});
      Nifti p(d / "p.nii");
      EXPECT_FLOAT_EQ(p.nim->pixdim[4], 60.0f);  // the median of the two frames' durations
    }
  }
}

// The type each source gets by default and forced, as descrip and the summary name it.
TEST(NukStream, VoxelTypeRule) {
  if (!ecat7Readable()) GTEST_SKIP() << "ECAT 7 reading not supported here";
  struct Case {
    const char* name;
    Ecat7Pixels px;
    const char* option;  // null: default
    const char* type;    // in descrip
    int datatype;
  };
  const Case cases[] = {
      {"one shared scale", {6, {0.5f, 0.5f, 0.5f}}, nullptr, "int16 exact", DT_INT16},
      {"byte scales multiples of one", {1, {0.25f, 0.75f, 0.5f}}, nullptr, "int16 exact", DT_INT16},
      // 16-bit scales multiples of one: the whole int16 range times 3 would not fit (the rule
      // takes the stored type's range, making no pass over the voxels).
      {"16-bit scales multiples of one", {6, {0.25f, 0.75f, 0.5f}}, nullptr, "float32", DT_FLOAT32},
      {"unrelated scales", {6, {0.37f, 1.13f, 2.9f}}, nullptr, "float32", DT_FLOAT32},
      {"reals", {5, {}}, nullptr, "float32", DT_FLOAT32},
      {"32-bit integers", {7, {}}, nullptr, "float32", DT_FLOAT32},
      {"shared scale forced float32", {6, {0.5f, 0.5f, 0.5f}}, "--float32", "float32", DT_FLOAT32},
      {"shared scale forced int16", {6, {0.5f, 0.5f, 0.5f}}, "--int16", "int16 exact", DT_INT16},
      {"unrelated scales forced int16",
       {6, {0.37f, 1.13f, 2.9f}},
       "--int16",
       "int16 requantized",
       DT_INT16},
      {"reals forced int16", {5, {}}, "--int16", "int16 requantized", DT_INT16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    writeEcat7Study(d / "in.v", 6, 5, 4, 3, 0, {}, c.px);
    Image rec;
    ASSERT_EQ(imgRead((d / "in.v").c_str(), &rec.img), 0);
    std::vector<std::string> args = {"convert"};
    if (c.option != nullptr) args.push_back(c.option);
    args.insert(args.end(), {d / "in.v", d / "out.nii"});
    const Result r = runNuk(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string summary = std::string(c.type).substr(0, 5) == "int16"
                                    ? "out.nii: voxels as int16 with scl_slope "
                                    : "out.nii: voxels as float32";
    EXPECT_TRUE(contains(r.err, summary)) << r.err;
    Nifti n(d / "out.nii");
    ASSERT_NE(n.nim, nullptr);
    EXPECT_EQ(n.nim->datatype, c.datatype);
    EXPECT_EQ(std::string(n.nim->descrip), std::string("nuk ") + NUK_VERSION + " " + c.type);
    EXPECT_EQ(n.nim->scl_inter, 0.0f);
    if (std::string(c.type) != "int16 requantized") {
      expectSameVoxels(d / "out.nii", rec.img, {1, 2, 3});
      continue;
    }
    // Requantized: within half a step of one slope, the largest magnitude at 32767 or below.
    const float slope = n.nim->scl_slope;
    for (int t = 0; t < 3; ++t)
      for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 5; ++y)
          for (int x = 0; x < 6; ++x)
            ASSERT_NEAR(n.at(x, y, z, t), rec.img.m[z][y][x][t], 0.5f * slope * 1.0001f);
  }
  const Result both = runNuk({"convert", "--int16", "--float32", "a.v", "b.nii"});
  EXPECT_EQ(both.status, 2);
  EXPECT_TRUE(contains(both.err, "excludes")) << both.err;
}

// Frames read on their own (--frames) whose dimensions differ are refused, on both paths,
// before any voxel of the larger one goes anywhere.
TEST(NukStream, FramesOfOtherDimensionsAreRefused) {
  if (!ecat7Readable()) GTEST_SKIP() << "ECAT 7 reading not supported here";
  TempDir d;
  writeEcat7Study(d / "in.v", 5, 4, 3, 2);
  patch(d / "in.v", 4 * 512 + 4, std::string("\0\x06", 2));  // frame 2: 6 columns
  for (const char* out : {"o.nii", "o.v"}) {
    const Result r = runNuk({"convert", "--frames", "1-2", d / "in.v", d / out});
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_TRUE(contains(r.err, "frame 2 has other dimensions than frame 1")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(d / out));
  }
}

// A .nii.gz of several gzip members (1 MiB of stream each) reads whole in nibabel, as the
// same voxels as the .nii.
TEST(NukStream, NibabelReadsMultiMemberGzip) {
  const Result probe = nuk::test::run(NUK_PYTHON3, {"-c", "import nibabel, numpy"});
  if (probe.status != 0) {
    if (std::getenv("CI") != nullptr) FAIL() << "CI needs python3 with nibabel: " << probe.err;
    GTEST_SKIP() << "python3 with nibabel not found";
  }
  TempDir d;
  writeStudy(d / "s.img", 64, 64, 21, 4);  // 1.4 MiB of float32 voxels
  for (const char* out : {"s.nii", "s.nii.gz"})
    ASSERT_EQ(runNuk({"convert", "-q", "--float32", "--level", "1", d / "s.img", d / out}).status,
              0);
  const auto gz = bytesOf(d / "s.nii.gz");
  std::size_t members = 0;
  for (std::size_t i = 0; i + 3 < gz.size(); ++i)
    if (gz[i] == 0x1f && gz[i + 1] == 0x8b && gz[i + 2] == 8 && gz[i + 3] == 0) ++members;
  EXPECT_GE(members, 2u);  // (a member's data could hold the bytes too: at least two)
  const char* script =
      "import sys, nibabel as nib, numpy as np\n"
      "a = nib.load(sys.argv[1]); b = nib.load(sys.argv[2])\n"
      "assert a.shape == b.shape == (64, 64, 21, 4), (a.shape, b.shape)\n"
      "assert np.array_equal(np.asanyarray(a.dataobj), np.asanyarray(b.dataobj))\n"
      "assert np.array_equal(a.affine, b.affine)\n";
  const Result n = nuk::test::run(NUK_PYTHON3, {"-c", script, d / "s.nii.gz", d / "s.nii"});
  EXPECT_EQ(n.status, 0) << n.out << n.err;
}

// A name ending in .nii.gz in any case is compressed, on the streamed path (an ECAT input) and
// on the record path (a summed image); gzip's magic bytes come first.
TEST(NukStream, UpperCaseGzipNamesAreCompressed) {
  TempDir d;
  writeStudy(d / "s.img", 5, 4, 3, 2);
  const std::vector<std::vector<std::string>> runs = {
      {"convert", "-q", d / "s.img", d / "A.NII.GZ"},
      {"convert", "-q", "--sum", "1-2", d / "s.img", d / "B.Nii.Gz"}};
  for (const auto& args : runs) {
    ASSERT_EQ(runNuk(args).status, 0) << args.back();
    const auto b = bytesOf(args.back());
    ASSERT_GE(b.size(), 2u);
    EXPECT_TRUE(b[0] == 0x1f && b[1] == 0x8b) << args.back() << " is not gzip";
  }
}

// A sync before the rename only where a file is replaced (or with --sync every output); the
// library writers underneath write new names in the staging folder, never synced.
TEST(NukStream, SyncsOnlyWhatReplacesAFile) {
  TempDir d;
  writeStudy(d / "s.img", 5, 4, 3, 2);
  struct Case {
    const char* name;
    const char* out;
    bool sync, replace;
    unsigned long syncs;  // by the staging commit
  };
  const Case cases[] = {
      {"new NIfTI and sidecar", "a.nii", false, false, 0},
      {"replaced NIfTI and sidecar", "b.nii.gz", false, true, 2},
      {"new NIfTI, --sync", "c.nii", true, false, 2},
      {"new ECAT", "d.v", false, false, 0},
      {"replaced ECAT", "e.v", false, true, 1},
      {"new ECAT, --sync", "f.v", true, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = d / c.out;
    nukcmd::ConvertOptions opt;
    opt.quiet = true;
    opt.sync = c.sync;
    if (c.replace) ASSERT_EQ(nukcmd::convertOne(d / "s.img", out, opt), 0);
    const unsigned long staged = nukcmd::Staging::syncCount();
    const unsigned long library = nuk::ReplaceFile::syncCount();
    ASSERT_EQ(nukcmd::convertOne(d / "s.img", out, opt), 0);
    EXPECT_EQ(nukcmd::Staging::syncCount() - staged, c.syncs);
    EXPECT_EQ(nuk::ReplaceFile::syncCount() - library, 0u);  // the NIfTI writer's (this
    // process's copy of the helper; a shared library counts its own)
  }
}

}  // namespace
