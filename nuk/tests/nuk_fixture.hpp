// SPDX-License-Identifier: LGPL-2.1-or-later
// What the tests of the nuk program share: running it, studies written through the library
// and ECAT 7 files built by hand, and the checks of its NIfTI outputs.
#pragma once

#include <dirent.h>  // before nifti1_io.h, whose DT_ macros clash with it
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "imagein.hpp"
#include "libnukimgio/ecat7ml.h"
#include "libnukimgio/imgfile.h"
#include "nifti1_io.h"
#include "nuk/fsfixture.hpp"
#include "program_run.hpp"

namespace nuktest {

using nuk::test::Result;
using nuk::test::TempDir;

using nuk::test::Result;
using nuk::test::TempDir;

inline Result runNuk(const std::vector<std::string>& args) {
  return nuk::test::run(NUK_PROGRAM_NUK, args);
}

using nukcmd::Image;

// A study whose every voxel is a distinct whole number (x + 10y + 100z + 1000t + 1), so the
// ECAT files hold it exactly and any mix-up of axes shows.
inline void fillStudy(IMG& img, int nx, int ny, int nz, int nt) {
  ASSERT_EQ(imgAllocate(&img, nz, ny, nx, nt), 0);
  img.type = IMG_TYPE_IMAGE;
  img.unit = IMG_UNIT_KBQ_PER_ML;
  std::snprintf(img.idCode, sizeof img.idCode, "TEST01");
  std::snprintf(img.radiopharmaceutical, sizeof img.radiopharmaceutical, "Example tracer");
  img.isotopeHalflife = 6588.0f;  // F-18
  img.scanStart = 1768473000;     // 2026-01-15 10:30:00 UTC
  img.sizeX = 2.0f;
  img.sizeY = 2.0f;  // ECAT 6.3 has one pixel size for rows and columns
  img.sizeZ = 3.0f;
  for (int z = 0; z < nz; ++z) img.planeNumber[z] = z + 1;
  for (int t = 0; t < nt; ++t) {
    img.frameStart[t] = float(t * 60);
    img.frameEnd[t] = float(t * 60 + (t == 0 ? 30 : 60));
    img.frameMid[t] = (img.frameStart[t] + img.frameEnd[t]) / 2;
    img.decayCorrFactor[t] = 1.0f;
  }
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        for (int t = 0; t < nt; ++t) img.m[z][y][x][t] = float(x + 10 * y + 100 * z + 1000 * t + 1);
}

inline void writeStudy(const std::string& name, int nx = 5, int ny = 4, int nz = 3, int nt = 4) {
  Image s;
  fillStudy(s.img, nx, ny, nz, nt);
  ASSERT_EQ(imgWrite(name.c_str(), &s.img), 0) << name << ": " << s.img.statusMessage;
}

// An ECAT 7 volume file of the study of fillStudy, built by hand from the layout of the
// headers (big-endian; SUN 16-bit pixels, x fastest, then y, then plane), one matrix per frame.
inline void putBe(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + std::size_t(i)] = (v >> (8 * (bytes - 1 - i))) & 0xffu;
}
inline void putFloat(std::vector<unsigned char>& b, std::size_t at, float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  putBe(b, at, u, 4);
}
inline void putText(std::vector<unsigned char>& b, std::size_t at, const char* t) {
  std::memcpy(&b[at], t, std::strlen(t));
}
// The stored form of the pixels of writeEcat7Study: a data type code of ECAT 7 (1 byte, 2 and
// 3 little-endian integers, 5 IEEE big-endian reals, 6 and 7 big-endian integers) and the
// scale_factor of each frame (empty: 1); stored values are those of fillStudy (byte: wrapped
// into -128..127; reals: divided by 7, not whole numbers).
struct Ecat7Pixels {
  int dataType = 6;
  std::vector<float> scales;
};
inline std::size_t ecat7PixelBytes(int dataType) {
  return dataType == 1 ? 1 : dataType == 2 || dataType == 6 ? 2 : 4;
}
inline void putPixel(std::vector<unsigned char>& b, std::size_t at, int dataType, int value) {
  switch (dataType) {
    case 1:
      b[at] = static_cast<unsigned char>(static_cast<signed char>(value % 256 - 128));
      break;
    case 2:
    case 3:
      for (std::size_t i = 0; i < ecat7PixelBytes(dataType); ++i)
        b[at + i] = (std::uint32_t(value) >> (8 * i)) & 0xffu;
      break;
    case 5:
      putFloat(b, at, float(value) / 7.0f);
      break;
    default:
      putBe(b, at, std::uint32_t(value), int(ecat7PixelBytes(dataType)));
  }
}
// orientation: the main header's patient_orientation; offsetCm the subheaders' x/y/z_offset.
inline void writeEcat7Study(const std::string& name, int nx = 5, int ny = 4, int nz = 3, int nt = 4,
                            int orientation = 0, std::array<float, 3> offsetCm = {},
                            const Ecat7Pixels& px = {}) {
  const std::size_t bytes = ecat7PixelBytes(px.dataType);
  const std::size_t data = std::size_t(nx) * ny * nz * bytes, dataBlocks = (data + 511) / 512;
  std::vector<unsigned char> f(512 * (2 + std::size_t(nt) * (1 + dataBlocks)));
  putText(f, 0, "MATRIX72v");
  putBe(f, 46, 72, 2);          // sw_version
  putBe(f, 50, 7, 2);           // file_type: volume 16
  putBe(f, 62, 1768473000, 4);  // scan_start_time
  putText(f, 66, "F-18");
  putFloat(f, 74, 6588.0f);  // isotope_halflife
  putText(f, 78, "Example tracer");
  putFloat(f, 144, 1.0f);     // ecat_calibration_factor
  putBe(f, 148, 1, 2);        // calibration_units: calibrated
  putText(f, 154, "TEST01");  // study_type
  putBe(f, 352, std::uint32_t(nz), 2);
  putBe(f, 354, std::uint32_t(nt), 2);
  putBe(f, 356, 1, 2);                           // num_gates
  putBe(f, 330, std::uint32_t(orientation), 2);  // patient_orientation
  putFloat(f, 424, 0.3f);                        // plane_separation, cm
  putText(f, 466, "kBq/mL");                     // data_units
  const std::size_t dir = 512;
  putBe(f, dir + 0, std::uint32_t(31 - nt), 4);
  putBe(f, dir + 4, 2, 4);  // the last directory block names block 2
  putBe(f, dir + 12, std::uint32_t(nt), 4);
  for (int t = 0; t < nt; ++t) {
    const std::size_t first = 3 + std::size_t(t) * (1 + dataBlocks);
    const std::size_t e = dir + 16 + std::size_t(t) * 16;
    putBe(f, e, std::uint32_t(ecat7_mat_numcod(t + 1, 1, 1, 0, 0)), 4);
    putBe(f, e + 4, std::uint32_t(first), 4);
    putBe(f, e + 8, std::uint32_t(first + dataBlocks), 4);
    putBe(f, e + 12, 1, 4);
    const std::size_t sh = (first - 1) * 512;
    putBe(f, sh + 0, std::uint32_t(px.dataType), 2);
    putBe(f, sh + 2, 3, 2);
    putBe(f, sh + 4, std::uint32_t(nx), 2);
    putBe(f, sh + 6, std::uint32_t(ny), 2);
    putBe(f, sh + 8, std::uint32_t(nz), 2);
    for (int a = 0; a < 3; ++a) putFloat(f, sh + 10 + 4 * std::size_t(a), offsetCm[std::size_t(a)]);
    putFloat(f, sh + 22, 1.0f);                                                  // recon_zoom
    putFloat(f, sh + 26, px.scales.empty() ? 1.0f : px.scales[std::size_t(t)]);  // scale_factor
    putFloat(f, sh + 34, 0.2f);                                                  // pixel sizes, cm
    putFloat(f, sh + 38, 0.2f);
    putFloat(f, sh + 42, 0.3f);
    putBe(f, sh + 46, std::uint32_t(t == 0 ? 30000 : 60000), 4);  // frame_duration, ms
    putBe(f, sh + 50, std::uint32_t(t * 60000), 4);               // frame_start_time, ms
    putFloat(f, sh + 80, 1.0f);                                   // decay_corr_fctr
    std::size_t at = sh + 512;
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x, at += bytes)
          putPixel(f, at, px.dataType, x + 10 * y + 100 * z + 1000 * t + 1);
  }
  ASSERT_TRUE(nuk::test::put(name, std::string(f.begin(), f.end())));
}

inline bool ecat7Readable() {
  TempDir d;
  writeEcat7Study(d / "probe.v");
  Image r;
  return imgRead((d / "probe.v").c_str(), &r.img) == 0;
}

inline bool ecat7Supported() {
  TempDir d;
  Image s;
  fillStudy(s.img, 2, 2, 1, 1);
  if (imgWrite((d / "probe.v").c_str(), &s.img) != 0) return false;
  Image r;
  return imgRead((d / "probe.v").c_str(), &r.img) == 0;
}

// Overwrites bytes of a file at offset (patient fields of a main header).
inline void patch(const std::string& name, long offset, const std::string& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fseek(f, offset, SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  ASSERT_EQ(std::fclose(f), 0);
}

inline bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

inline nlohmann::json readJson(const std::string& name) {
  return nlohmann::json::parse(nuk::test::get(name), nullptr, false);
}

// The voxels of a NIfTI file as floats (scaled), with its header, through the NIfTI library.
struct Nifti {
  nifti_image* nim = nullptr;
  explicit Nifti(const std::string& name) { nim = nifti_image_read(name.c_str(), 1); }
  ~Nifti() { nifti_image_free(nim); }
  float at(int x, int y, int z, int t) const {
    const std::size_t i =
        std::size_t(x) +
        std::size_t(nim->nx) * (y + std::size_t(nim->ny) * (z + std::size_t(nim->nz) * t));
    const float slope = nim->scl_slope != 0.0f ? nim->scl_slope : 1.0f;
    if (nim->datatype == DT_INT16) return slope * float(static_cast<const short*>(nim->data)[i]);
    return static_cast<const float*>(nim->data)[i];
  }
};

// Expects name to hold the study of fillStudy (frames chosen from it) in NIfTI form.
inline void expectNiftiStudy(const std::string& name, const std::vector<int>& frames,
                             float tolerance, int nx = 5, int ny = 4, int nz = 3) {
  Nifti n(name);
  ASSERT_NE(n.nim, nullptr) << name;
  EXPECT_EQ(n.nim->nx, nx);
  EXPECT_EQ(n.nim->ny, ny);
  EXPECT_EQ(n.nim->nz, nz);
  EXPECT_EQ(n.nim->nt, int(frames.size()));
  EXPECT_EQ(n.nim->ndim, frames.size() > 1 ? 4 : 3);
  EXPECT_FLOAT_EQ(n.nim->dx, 2.0f);
  EXPECT_FLOAT_EQ(n.nim->dy, 2.0f);
  EXPECT_FLOAT_EQ(n.nim->dz, 3.0f);
  EXPECT_EQ(n.nim->xyz_units, NIFTI_UNITS_MM);
  EXPECT_EQ(n.nim->time_units, NIFTI_UNITS_SEC);
  const float want[4][4] = {{2.0f, 0, 0, -2.0f * (nx - 1) / 2},
                            {0, -2.0f, 0, 2.0f * (ny - 1) / 2},
                            {0, 0, -3.0f, 3.0f * (nz - 1) / 2},
                            {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(n.nim->sto_xyz.m[r][c], want[r][c], 1e-5) << "sform " << r << c;
      EXPECT_NEAR(n.nim->qto_xyz.m[r][c], want[r][c], 1e-5) << "qform " << r << c;
    }
  EXPECT_EQ(n.nim->qform_code, NIFTI_XFORM_SCANNER_ANAT);
  EXPECT_EQ(n.nim->sform_code, NIFTI_XFORM_SCANNER_ANAT);
  for (std::size_t l = 0; l < frames.size(); ++l)
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
          ASSERT_NEAR(n.at(x, y, z, int(l)),
                      float(x + 10 * y + 100 * z + 1000 * (frames[l] - 1) + 1), tolerance)
              << name << " voxel " << x << "," << y << "," << z << "," << l;
}

}  // namespace nuktest
