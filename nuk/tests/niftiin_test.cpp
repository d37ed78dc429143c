// SPDX-License-Identifier: LGPL-2.1-or-later
// nuk's NIfTI-1 reader on files written by nibabel, by the NIfTI C library and by nuk's own
// writer: every record voxel must hold what the file holds at the same world position.
#include "niftiin.hpp"

#include <dirent.h>  // before nifti1_io.h, whose DT_ macros clash with it
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imagein.hpp"
#include "libnukimgio/analyze.h"
#include "libnukimgio/halflife.h"
#include "libnukimgio/img.h"
#include "nifti1_io.h"
#include "niftiout.hpp"
#include "nuk/fsfixture.hpp"
#include "nuk/peer.hpp"
#include "nuk/testutil.hpp"

namespace {

using nuk::test::TempDir;

using nukcmd::Image;

// The voxel of a grid of affine a (row-major, 3 x 3 part invertible) at world position w.
std::array<double, 3> voxelAt(const std::array<double, 16>& a, const double w[3]) {
  // Solves m * v = b for v, where b is w with the translation column taken off. For a grid whose x
  // row is (-1.5, 0, 0, 2.25), world x 0.75 gives (0.75 - 2.25) / -1.5 = voxel 1. A zero det would
  // divide by zero, hence the invertible 3 x 3 part asked for above.
  const double m[3][3] = {{a[0], a[1], a[2]}, {a[4], a[5], a[6]}, {a[8], a[9], a[10]}};
  const double b[3] = {w[0] - a[3], w[1] - a[7], w[2] - a[11]};
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  std::array<double, 3> out{};
  for (int c = 0; c < 3; ++c) {  // Cramer's rule
    double mc[3][3];
    std::memcpy(mc, m, sizeof m);
    // Only column c is replaced by b, so mc must start as a fresh copy of m for each c.
    for (int r = 0; r < 3; ++r) mc[r][c] = b[r];
    out[std::size_t(c)] = (mc[0][0] * (mc[1][1] * mc[2][2] - mc[1][2] * mc[2][1]) -
                           mc[0][1] * (mc[1][0] * mc[2][2] - mc[1][2] * mc[2][0]) +
                           mc[0][2] * (mc[1][0] * mc[2][1] - mc[1][1] * mc[2][0])) /
                          det;
  }
  return out;
}

// World position of record voxel (x, y, z) as nuk converts the record with the volume
// offsets the reader gave.
std::array<double, 3> recordWorld(const IMG& img, const nukcmd::NiftiInput& info, int x, int y,
                                  int z) {
  // The offsets stand for the file's translation, so the positions compared are those of the file
  // and not of a grid placed by the record's sizes alone.
  const auto a = nukcmd::niftiAffine(img, info.offsetMm.data());
  std::array<double, 3> w{};
  for (int r = 0; r < 3; ++r)
    w[std::size_t(r)] = a[std::size_t(r * 4)] * x + a[std::size_t(r * 4 + 1)] * y +
                        a[std::size_t(r * 4 + 2)] * z + a[std::size_t(r * 4 + 3)];
  return w;
}

// Checks every record voxel against the file's voxels (value(i, j, k, t)) at the same world
// position, the file's grid given by its affine and shape.
template <class Value>
void expectSameWorld(const IMG& img, const nukcmd::NiftiInput& info,
                     const std::array<double, 16>& fileAffine, const int shape[4], Value value) {
  // Only the product of the sizes is compared, because a reordering of the axes may make the
  // file's k the record's x. Time is not reordered, so dimT is compared by itself.
  ASSERT_EQ(std::size_t(img.dimX) * img.dimY * img.dimZ,
            std::size_t(shape[0]) * shape[1] * shape[2]);
  ASSERT_EQ(img.dimT, shape[3]);
  for (int z = 0; z < img.dimZ; ++z)
    for (int y = 0; y < img.dimY; ++y)
      for (int x = 0; x < img.dimX; ++x) {
        const auto w = recordWorld(img, info, x, y, z);
        const auto f = voxelAt(fileAffine, w.data());
        int ijk[3];
        for (int c = 0; c < 3; ++c) {
          ijk[c] = int(std::lround(f[std::size_t(c)]));
          // A record voxel must land on the centre of a file voxel. The rounding alone would hide
          // a shift of up to half a voxel.
          ASSERT_NEAR(f[std::size_t(c)], ijk[c], 1e-4) << "voxel " << x << "," << y << "," << z;
          // The bounds must hold before value() is called, since a caller may use the indices to
          // address an array.
          ASSERT_GE(ijk[c], 0);
          ASSERT_LT(ijk[c], shape[c]);
        }
        for (int t = 0; t < img.dimT; ++t) {
          const double v = value(ijk[0], ijk[1], ijk[2], t);
          // The tolerance is relative for values above 1 and stays at 1e-5 below that, so voxels
          // near zero are not held to an impossible precision.
          ASSERT_NEAR(img.m[z][y][x][t], v, 1e-5 * std::max(1.0, std::fabs(v)))
              << "voxel " << x << "," << y << "," << z << "," << t;
        }
      }
}

// The Python script leaves beside each image NAME.expect, with its shape and affine, and NAME.f8,
// with its voxel values. The reader is thus compared with what nibabel's side says and not with
// nuk's own arithmetic.
TEST(NiftiIn, NibabelFilesKeepEveryWorldPosition) {
  NUK_NEED_NIBABEL(python, NUK_PYTHON3);
  TempDir dir;
  const std::string cmd = python + " '" NUK_NIFTIIN_NIBABEL "' '" + dir.str() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  for (const char* file : {"ras.nii.gz", "lps.nii", "perm.nii", "qonly.nii"}) {
    SCOPED_TRACE(file);
    std::string stem = dir / file;
    // Cuts .nii and .nii.gz alike: ras.nii.gz becomes ras. The first ".nii" of the full path is
    // taken, so the folder name must not hold one.
    stem.erase(stem.find(".nii"));
    std::ifstream ex(stem + ".expect");
    std::string word;
    int shape[4] = {1, 1, 1, 1};
    std::array<double, 16> aff{};
    ex >> word >> shape[0] >> shape[1] >> shape[2];
    // The fourth size is optional. For a 3D file the next item is a word, so the extraction fails
    // and stores 0; the size is set back to 1 and the stream cleared, or the affine could not be
    // read.
    if (!(ex >> shape[3])) {
      shape[3] = 1;
      ex.clear();
    }
    // The word is only a label to step over; its text is not checked.
    ex >> word;
    for (double& v : aff) ex >> v;
    ASSERT_TRUE(ex);
    const std::vector<double> data = nuk::test::readLittleDoubles(stem + ".f8");
    Image a;
    nukcmd::NiftiInput info;
    ASSERT_EQ(nukcmd::readNifti(dir / file, a.img, info), "");
    EXPECT_EQ(a.img.patientOrientation, 0);
    expectSameWorld(a.img, info, aff, shape, [&](int i, int j, int k, int t) {
      // The values are in C order, t fastest and i slowest, unlike the x-fastest order of the
      // NIfTI file itself. With shape 5, 4, 3, 2 the voxel (1, 2, 0, 1) is at ((1 * 4 + 2) * 3 +
      // 0) * 2 + 1 = 37.
      return data[((std::size_t(i) * shape[1] + j) * shape[2] + k) * shape[3] + t];
    });
    // The voxel sizes are the affine's column lengths, each on its own axis.
    double sizes[3];
    for (int c = 0; c < 3; ++c)
      sizes[c] = std::hypot(aff[std::size_t(c)], aff[std::size_t(4 + c)], aff[std::size_t(8 + c)]);
    // Both lists are sorted because the record's axes may be in another order than the file's.
    std::sort(sizes, sizes + 3);
    float got[3] = {a.img.sizeX, a.img.sizeY, a.img.sizeZ};
    std::sort(got, got + 3);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], sizes[c], 1e-6);
  }
  // The sidecar of ras.nii.gz, and its translation reported.
  Image a;
  nukcmd::NiftiInput info;
  ASSERT_EQ(nukcmd::readNifti(dir / "ras.nii.gz", a.img, info), "");
  EXPECT_EQ(info.sidecar, dir / "ras.json");
  EXPECT_EQ(a.img.frameStart[2], 90.0f);
  EXPECT_EQ(a.img.frameEnd[2], 210.0f);
  EXPECT_EQ(a.img.frameMid[1], 60.0f);
  // 3 is the code that unitFromBids gives for kBq/mL.
  EXPECT_EQ(a.img.unit, 3);
  EXPECT_STREQ(a.img.radiopharmaceutical, "Example tracer");
  // 6588 s is 109.8 minutes, the half-life of F-18.
  EXPECT_NEAR(a.img.isotopeHalflife, 6588.0, 1e-3);
  EXPECT_EQ(a.img.decayCorrected, 1);
  EXPECT_FLOAT_EQ(a.img.decayCorrFactor[2], 1.05f);
  // The expected offsets are 14, -16.25 and 8 mm: in each, a translation plus the voxel size times
  // half of the count less one, which is the centre of a 5 x 4 x 3 grid.
  EXPECT_NEAR(info.offsetMm[0], 10.0 + 2.0 * 2, 1e-9);
  EXPECT_NEAR(info.offsetMm[1], -20.0 + 2.5 * 1.5, 1e-9);
  EXPECT_NEAR(info.offsetMm[2], 5.0 + 3.0, 1e-9);
  EXPECT_TRUE(info.warnings.empty());
  // Without a sidecar the frame times are unknown.
  ASSERT_EQ(nukcmd::readNifti(dir / "qonly.nii", a.img, info), "");
  // The same record and info held ras.nii.gz before, so the empty name and the zero time also show
  // that nothing of the earlier file stays behind.
  EXPECT_EQ(info.sidecar, "");
  EXPECT_EQ(a.img.frameEnd[1], 0.0f);
  // An oblique affine is refused, naming the matrix.
  const std::string why = nukcmd::readNifti(dir / "rotated.nii", a.img, info);
  EXPECT_NE(why.find("sform affine [["), std::string::npos) << why;
  EXPECT_NE(why.find("rotates or shears"), std::string::npos) << why;
  // A refusal must leave the record initialised, although it held qonly.nii just before.
  EXPECT_EQ(a.img.status, IMG_STATUS_INITIALIZED);
}

// A file of the NIfTI C library: int16 with scl_slope and scl_inter, a qform only, with flips.
TEST(NiftiIn, NiftiLibraryFileWithScalingAndQform) {
  TempDir dir;
  int dims[8] = {3, 4, 3, 2, 1, 1, 1, 1};
  // The unique_ptr frees the image with the library's own function, also when an ASSERT leaves the
  // test early.
  std::unique_ptr<nifti_image, void (*)(nifti_image*)> nim(nifti_make_new_nim(dims, DT_INT16, 1),
                                                           nifti_image_free);
  ASSERT_TRUE(nim);
  auto* d = static_cast<std::int16_t*>(nim->data);
  // v counts voxels with i fastest, so the stored value is i + 4j + 12k - 5, from -5 to 18. Scaled
  // by 0.5 and 10 that is 7.5 to 19.
  for (int k = 0, v = 0; k < 2; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 4; ++i, ++v) d[v] = std::int16_t(i + 4 * j + 12 * k - 5);
  nim->scl_slope = 0.5f;
  nim->scl_inter = 10.0f;
  mat44 m{};
  // The grid is centred on the world origin with x and z running backwards: voxel (0, 0, 0) is at
  // (2.25, -2, 1.5) and voxel (3, 2, 1) at (-2.25, 2, -1.5).
  const float lin[3][4] = {{-1.5f, 0, 0, 2.25f}, {0, 2.0f, 0, -2.0f}, {0, 0, -3.0f, 1.5f}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = lin[r][c];
  m.m[3][3] = 1.0f;
  nim->qform_code = NIFTI_XFORM_SCANNER_ANAT;
  // Code 0 marks the sform as absent, so the reader has only the quaternion to place the voxels.
  nim->sform_code = 0;
  float dx, dy, dz;
  nifti_mat44_to_quatern(m, &nim->quatern_b, &nim->quatern_c, &nim->quatern_d, &nim->qoffset_x,
                         &nim->qoffset_y, &nim->qoffset_z, &dx, &dy, &dz, &nim->qfac);
  // The library's struct holds each voxel size twice, as dx and as pixdim[1], and the two must
  // agree. The sizes come out positive; the flips are in the quaternion.
  nim->dx = nim->pixdim[1] = dx;
  nim->dy = nim->pixdim[2] = dy;
  nim->dz = nim->pixdim[3] = dz;
  const std::string name = dir / "lib.nii";
  ASSERT_EQ(nifti_set_filenames(nim.get(), name.c_str(), 0, 1), 0);
  // The write gives no status here, so a failure shows in readNifti below.
  nifti_image_write(nim.get());
  Image a;
  nukcmd::NiftiInput info;
  ASSERT_EQ(nukcmd::readNifti(name, a.img, info), "");
  // The expected affine is taken from lin and not from the quaternion, so the conversion to a
  // qform and back is tested too.
  std::array<double, 16> aff{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) aff[std::size_t(r * 4 + c)] = lin[r][c];
  aff[15] = 1;
  const int shape[4] = {4, 3, 2, 1};
  expectSameWorld(a.img, info, aff, shape,
                  [](int i, int j, int k, int) { return (i + 4 * j + 12 * k - 5) * 0.5 + 10.0; });
  EXPECT_EQ(a.img.savedDataType, DT_INT16);
}

// nuk's own NIfTI output and sidecar read back: the same record, voxel for voxel.
TEST(NiftiIn, NuksOwnOutputReadsBackAsTheRecord) {
  TempDir dir;
  Image a;
  // The sizes go in as planes, rows, columns, frames: 3, 4, 5, 2 means dimZ 3, dimY 4, dimX 5, as
  // checked after reading.
  ASSERT_EQ(imgAllocate(&a.img, 3, 4, 5, 2), 0);
  a.img.type = IMG_TYPE_IMAGE;
  a.img.unit = 12;  // nCi/mL
  a.img.sizeX = 2.0f;
  a.img.sizeY = 2.5f;
  a.img.sizeZ = 3.0f;
  a.img.isotopeHalflife = 1224.0f;
  std::snprintf(a.img.radiopharmaceutical, sizeof a.img.radiopharmaceutical, "Example tracer");
  for (int t = 0; t < 2; ++t) {
    a.img.frameStart[t] = float(60 * t);
    a.img.frameEnd[t] = float(60 * t + 60);
    a.img.frameMid[t] = float(60 * t + 30);
    a.img.decayCorrFactor[t] = 1.0f;
  }
  for (std::size_t i = 0; i < std::size_t(3 * 4 * 5 * 2); ++i) a.img.pixel[i] = float(i) * 0.75f;
  for (bool int16 : {false, true}) {
    SCOPED_TRACE(int16 ? "int16" : "float32");
    // Integers cannot hold NaN, so the second pass puts back the ramp value 5.25 that the first
    // pass replaced.
    a.img.pixel[7] = int16 ? 7 * 0.75f : NAN;  // float32 keeps NaN
    const std::string name = dir / "own.nii.gz";
    std::vector<std::string> missing, warnings;
    std::string failed;
    const std::string json = nukcmd::bidsSidecar(a.img, {}, missing).dump(2);
    const std::string side = nukcmd::niftiSidecarName(name);
    ASSERT_EQ(nukcmd::writeNifti(a.img, {name, side, name, side}, nukcmd::niftiAffine(a.img), int16,
                                 warnings, json, failed),
              "");
    Image b;
    nukcmd::NiftiInput info;
    ASSERT_EQ(nukcmd::readNifti(name, b.img, info), "");
    EXPECT_TRUE(info.warnings.empty());
    ASSERT_EQ(b.img.dimX, 5);
    ASSERT_EQ(b.img.dimY, 4);
    ASSERT_EQ(b.img.dimZ, 3);
    ASSERT_EQ(b.img.dimT, 2);
    // The largest value, 119 * 0.75 = 89.25, is spread over 32767 steps of about 0.0027. Rounding
    // may cost half a step; float32 is allowed only the 1e-6 added below.
    const float quantum = int16 ? 0.75f * 119 / 32767 : 0.0f;
    for (std::size_t i = 0; i < std::size_t(3 * 4 * 5 * 2); ++i) {
      // NaN is near nothing, itself included, so it needs a check of its own.
      if (std::isnan(a.img.pixel[i])) {
        EXPECT_TRUE(std::isnan(b.img.pixel[i])) << i;
        continue;
      }
      ASSERT_NEAR(b.img.pixel[i], a.img.pixel[i], quantum / 2 + 1e-6f) << i;
    }
    // The NIfTI-1 header has no field for the activity unit or the half-life, so these checks
    // depend on the sidecar. The isotope is named from 1224 s, which is 20.4 minutes.
    EXPECT_EQ(b.img.unit, 12);
    EXPECT_EQ(b.img.frameEnd[1], 120.0f);
    EXPECT_STREQ(imgIsotopeName(&b.img), "C-11");
    EXPECT_EQ(b.img.decayCorrected, 0);
  }
}

TEST(NiftiIn, RefusalsNameTheReason) {
  TempDir dir;
  Image a;
  nukcmd::NiftiInput info;
  EXPECT_EQ(nukcmd::readNifti(dir / "none.nii", a.img, info), "no such file");
  EXPECT_EQ(nukcmd::readNifti(dir.str(), a.img, info), "is a folder, not a file");
  // 400 bytes are more than the 348 of a NIfTI-1 header, so the file must be refused for its
  // contents and not for its length.
  ASSERT_TRUE(nuk::test::put(dir / "junk.nii", std::string(400, 'x')));
  EXPECT_EQ(nukcmd::readNifti(dir / "junk.nii", a.img, info), "not a NIfTI-1 file");

  // Analyze pairs, 5D images and complex voxels.
  Image s;
  // Three frames, because the sidecar cases below count their lists against 3.
  ASSERT_EQ(imgAllocate(&s.img, 2, 2, 2, 3), 0);
  s.img.sizeX = s.img.sizeY = s.img.sizeZ = 1.0f;
  ASSERT_EQ(imgWriteAnalyze((dir / "ana.hdr").c_str(), &s.img), 0);
  EXPECT_NE(nukcmd::readNifti(dir / "ana.hdr", a.img, info).find("Analyze 7.5"), std::string::npos);
  const struct {
    int dims[8];
    int type;
    // The fifth dimension has size 2 while time has size 1, so the file truly needs five
    // dimensions.
    const char* why;
  } kinds[] = {{{5, 2, 2, 2, 1, 2, 1, 1}, DT_FLOAT32, "more than 4 dimensions"},
               {{3, 2, 2, 2, 1, 1, 1, 1}, DT_COMPLEX64, "is not supported"}};
  for (const auto& k : kinds) {
    int dims[8];
    std::memcpy(dims, k.dims, sizeof dims);
    std::unique_ptr<nifti_image, void (*)(nifti_image*)> nim(nifti_make_new_nim(dims, k.type, 1),
                                                             nifti_image_free);
    ASSERT_TRUE(nim);
    const std::string n = dir / "kind.nii";
    // The second kind overwrites the file of the first, so the library's check for an existing
    // file is off (the 0).
    ASSERT_EQ(nifti_set_filenames(nim.get(), n.c_str(), 0, 1), 0);
    nifti_image_write(nim.get());
    EXPECT_NE(nukcmd::readNifti(n, a.img, info).find(k.why), std::string::npos) << k.why;
  }

  // A good file, then sidecars that disagree with it or are not JSON.
  std::vector<std::string> missing, warnings;
  std::string failed;
  const std::string name = dir / "s.nii";
  // The sidecar's name and text are left empty here; s.json is put in place by each case below.
  ASSERT_EQ(nukcmd::writeNifti(s.img, {name, "", name, ""}, nukcmd::niftiAffine(s.img), false,
                               warnings, "", failed),
            "");
  const struct {
    const char* json;
    const char* why;
  } cases[] = {
      {"{\"FrameTimesStart\": [0, 1], \"FrameDuration\": [1, 1]}",
       "FrameTimesStart has 2 values, the image 3 frames"},
      {"{\"FrameTimesStart\": [0, 1, 2]}", "FrameTimesStart and FrameDuration go together"},
      {"{\"FrameTimesStart\": [0, 1, 2], \"FrameDuration\": [1, -1, 1]}", "negative"},
      {"{\"FrameTimesStart\": [0, \"a\", 2], \"FrameDuration\": [1, 1, 1]}", "not a number"},
      {"{\"DecayCorrectionFactor\": [1]}", "DecayCorrectionFactor has 1 values"},
      {"{\"ImageDecayCorrected\": 3}", "ImageDecayCorrected"},
      {"[1, 2]", "is not a JSON object"},
      {"{\"FrameTimesStart\": ", "is not a JSON object"},
  };
  // The image stays good throughout, so each refusal comes from the sidecar alone, and even then
  // the record must be left initialised.
  for (const auto& c : cases) {
    ASSERT_TRUE(nuk::test::put(dir / "s.json", c.json));
    const std::string why = nukcmd::readNifti(name, a.img, info);
    EXPECT_NE(why.find(c.why), std::string::npos) << c.json << ": " << why;
    EXPECT_EQ(a.img.status, IMG_STATUS_INITIALIZED);
  }
  // Voxel data cut short.
  std::remove((dir / "s.json").c_str());
  auto bytes = nuk::test::slurp(name);
  // The 2 * 2 * 2 * 3 float32 voxels take 96 bytes. Three fewer leave the last voxel incomplete,
  // so a loss of less than one voxel must be noticed.
  bytes.resize(bytes.size() - 3);
  ASSERT_TRUE(nuk::test::put(dir / "cut.nii", std::string(bytes.begin(), bytes.end())));
  EXPECT_EQ(nukcmd::readNifti(dir / "cut.nii", a.img, info), "the voxel data are cut short");
  // Units and isotopes nuk does not know give warnings, not refusals.
  ASSERT_TRUE(
      nuk::test::put(dir / "s.json", "{\"Units\": \"furlongs\", \"TracerRadionuclide\": \"X99\"}"));
  ASSERT_EQ(nukcmd::readNifti(name, a.img, info), "");
  // One warning for the unit and one for the radionuclide.
  EXPECT_EQ(info.warnings.size(), 2u);
  // The ending is matched in any case, both parts of .NII.GZ go, and the folder stays.
  EXPECT_EQ(nukcmd::niftiSidecarName("a/b.NII.GZ"), "a/b.json");
  EXPECT_EQ(nukcmd::niftiSidecarName("b.nii"), "b.json");
  EXPECT_EQ(nukcmd::unitFromBids("kBq/mL"), 3);
  EXPECT_EQ(nukcmd::unitFromBids("Bq/mL"), 14);
  // 0 is the answer for a unit that is not known.
  EXPECT_EQ(nukcmd::unitFromBids("nonsense"), 0);
}

}  // namespace
