// SPDX-License-Identifier: LGPL-2.1-or-later
// nuk tac run as a program on images and label images the test writes, its outputs read
// back by a plain TSV parser and by libnukcurveio, the means computed here independently.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "imagein.hpp"
#include "libnukcurveio/idwc.h"
#include "libnukcurveio/ncifile.h"
#include "libnukimgio/analyze.h"
#include "libnukimgio/imgfile.h"
#include "niftiout.hpp"
#include "nuk/fsfixture.hpp"
#include "program_run.hpp"

namespace {

using nuk::test::Result;
using nuk::test::TempDir;

// Status 0 means success, 1 a refusal with its reason in err, and 2 a command line that lacks a
// required option.
Result nuk(const std::vector<std::string>& args) { return nuk::test::run(NUK_PROGRAM_NUK, args); }

using nukcmd::Image;

// The extents differ on each axis, so an exchange of axes cannot go unnoticed in the dimensions.
constexpr int kX = 6, kY = 5, kZ = 4, kT = 3;

// Image and label image both get this 2 x 2 x 2.5 mm voxel, so they share one grid and each voxel
// is 10 cubic mm. The loop reads dimZ, so the image must already be allocated.
void geometry(IMG& img) {
  img.type = IMG_TYPE_IMAGE;
  img.sizeX = 2.0f;
  img.sizeY = 2.0f;
  img.sizeZ = 2.5f;
  for (int z = 0; z < img.dimZ; ++z) img.planeNumber[z] = z + 1;
}

// A dynamic image; with nans, some voxels are NaN (all of label 7's in frame 2).
void makeImage(IMG& img, bool nans, int unit = 3) {
  // ASSERT_EQ leaves with a plain return and so compiles only in a void function, which is why the
  // image comes in by reference.
  ASSERT_EQ(imgAllocate(&img, kZ, kY, kX, kT), 0);
  geometry(img);
  img.unit = static_cast<signed char>(unit);
  std::snprintf(img.idCode, sizeof img.idCode, "TAC01");
  for (int t = 0; t < kT; ++t) {
    // Frames are contiguous and 60 s long: 0-60, 60-120 and 120-180, with mid times 30, 90 and
    // 150.
    img.frameStart[t] = float(60 * t);
    img.frameEnd[t] = float(60 * t + 60);
    img.frameMid[t] = float(60 * t + 30);
    img.decayCorrFactor[t] = 1.0f;
  }
  // Each voxel and frame gets its own value, because the coordinates occupy separate decimal
  // digits: (5, 4, 3) in frame 2 is 5 + 40 + 300 + 2000 + 1 = 2346, the maximum. With nans it is
  // scaled to 586.5, and quarters of such whole numbers are still exact in a float.
  for (int z = 0; z < kZ; ++z)
    for (int y = 0; y < kY; ++y)
      for (int x = 0; x < kX; ++x)
        for (int t = 0; t < kT; ++t)
          img.m[z][y][x][t] = float(x + 10 * y + 100 * z + 1000 * t + 1) * (nans ? 0.25f : 1.0f);
  // Both voxels belong to label 2, since x + y + z is 6 for the first and 2 for the second. Label
  // 2 therefore has 48 valid voxels of 49 in frames 0 and 1, and all 49 in frame 2.
  if (nans) {
    img.m[1][2][3][1] = NAN;
    img.m[2][0][0][0] = NAN;
  }
}

// Labels: 1 only in planes 0 and 1, 2 a checkerboard, 7 absent from planes 0 and 3, 300 one
// voxel, 0 and -1 background.
float labelOf(int x, int y, int z) {
  // The order of the tests decides the label. This corner has the even sum 12 and would otherwise
  // join the checkerboard of label 2. On the full grid the counts are 20 voxels for label 1, 49
  // for 2, 25 for 7 and 1 for 300, leaving 25 as background.
  if (x == 5 && y == 4 && z == 3) return 300.0f;
  if (z <= 1 && x < 2) return 1.0f;
  if ((x + y + z) % 2 == 0) return 2.0f;
  if (z == 1 || z == 2) return 7.0f;
  return x == 0 ? -1.0f : 0.0f;
}

// A smaller nx gives a grid that no longer matches the image. With nx = 5 the column x = 5 is
// gone, and label 300 with it.
void makeLabels(IMG& img, int nx = kX) {
  ASSERT_EQ(imgAllocate(&img, kZ, kY, nx, 1), 0);
  geometry(img);
  img.frameEnd[0] = 1.0f;
  for (int z = 0; z < kZ; ++z)
    for (int y = 0; y < kY; ++y)
      for (int x = 0; x < nx; ++x) img.m[z][y][x][0] = labelOf(x, y, z);
}

// The means computed the plain way, region by region, for comparison.
struct Expected {
  // The mean over the valid voxels of each frame, or NaN where a frame has none. voxels counts NaN
  // voxels too, while valid leaves them out frame by frame.
  double mean[kT];
  std::size_t voxels = 0, valid[kT] = {};
};
// Labels come from labelOf and not from a label file, so a label changed on its way through a file
// format shows up as a wrong mean or count. The map's keys are the label values.
std::map<int, Expected> expected(const IMG& img) {
  std::map<int, Expected> out;
  for (int label : {1, 2, 7, 300}) {
    Expected e{};
    double sum[kT] = {};
    for (int z = 0; z < kZ; ++z)
      for (int y = 0; y < kY; ++y)
        for (int x = 0; x < kX; ++x) {
          if (labelOf(x, y, z) != float(label)) continue;
          ++e.voxels;
          for (int t = 0; t < kT; ++t)
            if (!std::isnan(img.m[z][y][x][t])) sum[t] += img.m[z][y][x][t], ++e.valid[t];
        }
    for (int t = 0; t < kT; ++t) e.mean[t] = e.valid[t] ? sum[t] / double(e.valid[t]) : NAN;
    out[label] = e;
  }
  return out;
}

// Splits on tabs alone, with no quoting, so "putamen left" stays one cell. A missing file gives no
// rows, which the callers' checks of the row count catch.
std::vector<std::vector<std::string>> readTsv(const std::string& name) {
  std::ifstream in(name);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      cells.push_back(line.substr(start, tab - start));
    // The text after the last tab is a cell even when empty, so a row has one cell more than it
    // has tabs.
    cells.push_back(line.substr(start));
    rows.push_back(cells);
  }
  return rows;
}

// A float32 NIfTI with its sidecar (frame times and unit).
std::string writeFloatNifti(const IMG& img, const std::string& name) {
  std::vector<std::string> missing, warnings;
  std::string failed;
  const std::string json = nukcmd::bidsSidecar(img, {}, missing).dump();
  const std::string side = name.substr(0, name.size() - 4) + ".json";
  return nukcmd::writeNifti(img, {name, side, name, side}, nukcmd::niftiAffine(img), false,
                            warnings, json, failed);
}

TEST(NukTac, MeansAndCountsAgainstIndependentMeans) {
  TempDir dir;
  Image img, lab;
  makeImage(img.img, true);
  makeLabels(lab.img);
  // The image as NIfTI (NaN voxels), the labels as an Analyze pair (int16): two formats, one
  // voxel grid.
  ASSERT_EQ(writeFloatNifti(img.img, dir / "img.nii"), "");
  ASSERT_EQ(imgWriteAnalyze((dir / "lab.hdr").c_str(), &lab.img), 0);
  // Index 9 occurs in no voxel and must give no column. Labels 7 and 300 have no name here, so
  // their index becomes the heading.
  ASSERT_TRUE(nuk::test::put(dir / "names.tsv",
                             "index\tname\tcolor\n1\tcaudate\tred\n2\tputamen "
                             "left\tblue\n9\tunused\tgreen\n"));
  const Result r = nuk({"tac", dir / "img.nii", "--labels", dir / "lab.hdr", "--names",
                        dir / "names.tsv", "-o", dir / "tacs.tsv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const auto rows = readTsv(dir / "tacs.tsv");
  ASSERT_EQ(rows.size(), std::size_t(kT + 1));
  EXPECT_EQ(rows[0], (std::vector<std::string>{"frame_start", "frame_end", "caudate",
                                               "putamen left", "7", "300"}));
  const auto want = expected(img.img);
  // Columns follow ascending label index, so order[c] belongs to cell c + 2, after the two time
  // columns.
  const int order[] = {1, 2, 7, 300};
  for (int t = 0; t < kT; ++t) {
    ASSERT_EQ(rows[std::size_t(t + 1)].size(), 6u);
    EXPECT_EQ(std::stod(rows[std::size_t(t + 1)][0]), 60.0 * t);
    EXPECT_EQ(std::stod(rows[std::size_t(t + 1)][1]), 60.0 * t + 60);
    for (int c = 0; c < 4; ++c) {
      const double m = want.at(order[c]).mean[t];
      const std::string& cell = rows[std::size_t(t + 1)][std::size_t(c + 2)];
      if (std::isnan(m)) {
        EXPECT_EQ(cell, "n/a");
      } else {
        EXPECT_NEAR(std::stod(cell), m, 1e-8 * std::fabs(m))
            << "label " << order[c] << " frame " << t;
      }
    }
  }
  std::ifstream js(dir / "tacs.json");
  const auto j = nlohmann::json::parse(js);
  EXPECT_EQ(j["frame_start"]["Units"], "s");
  // Sidecar entries are keyed by column heading, named or not. VoxelCount and Volume include the
  // NaN voxels: label 2 has 49 voxels and 490 cubic mm in every frame, but valid counts of 48, 48
  // and 49.
  for (int c = 0; c < 4; ++c) {
    const std::string name = rows[0][std::size_t(c + 2)];
    const Expected& e = want.at(order[c]);
    EXPECT_EQ(j[name]["LabelIndex"], order[c]);
    EXPECT_EQ(j[name]["Units"], "kBq/mL");
    EXPECT_EQ(j[name]["VoxelCount"], e.voxels) << name;
    EXPECT_DOUBLE_EQ(j[name]["Volume"].get<double>(), double(e.voxels) * 2 * 2 * 2.5);
    for (int t = 0; t < kT; ++t) EXPECT_EQ(j[name]["ValidVoxelCount"][std::size_t(t)], e.valid[t]);
  }
  // The NaN voxels: one in label 2's frame 1 (2,1,1 is odd: label 7), one in frame 0.
  EXPECT_LT(want.at(2).valid[0] + want.at(7).valid[0] + want.at(1).valid[0],
            want.at(2).voxels + want.at(7).voxels + want.at(1).voxels);

  // --frames picks frames by position.
  const Result f = nuk({"tac", dir / "img.nii", "--labels", dir / "lab.hdr", "-o", dir / "two.tsv",
                        "--frames", "2-"});
  ASSERT_EQ(f.status, 0) << f.err;
  const auto two = readTsv(dir / "two.tsv");
  ASSERT_EQ(two.size(), 3u);
  EXPECT_EQ(two[1][0], "60");
  EXPECT_EQ(two[0][2], "1");

  // --decay correct: each frame's means times the frame's factor; refused without isotope.
  const Result none = nuk({"tac", dir / "img.nii", "--labels", dir / "lab.hdr", "-o", dir / "d.tsv",
                           "--decay", "correct"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("does not give its isotope"), std::string::npos) << none.err;
  // Only the half-life changes. The voxels are the same, so the means in want still serve as the
  // uncorrected reference.
  img.img.isotopeHalflife = 6588.0f;
  ASSERT_EQ(writeFloatNifti(img.img, dir / "f18.nii"), "");
  const Result d = nuk({"tac", dir / "f18.nii", "--labels", dir / "lab.hdr", "-o", dir / "d.tsv",
                        "--decay", "correct"});
  ASSERT_EQ(d.status, 0) << d.err;
  const auto corrected = readTsv(dir / "d.tsv");
  ASSERT_EQ(corrected.size(), std::size_t(kT + 1));
  const double l = std::log(2.0) / 6588.0;
  for (int t = 0; t < kT; ++t) {
    // Decay from time zero to the frame start, times the correction for decay during the 60 s
    // frame. With this half-life the factors are about 1.0032, 1.0095 and 1.0159.
    const double factor = (t > 0 ? std::exp(l * 60 * t) : 1.0) * l * 60 / (1 - std::exp(-l * 60));
    // Label 1 holds no NaN voxel and is the first column after the times.
    const double m = want.at(1).mean[t] * factor;
    EXPECT_NEAR(std::stod(corrected[std::size_t(t + 1)][2]), m, 1e-6 * m) << t;
  }
}

TEST(NukTac, CurveFilesReadBackByTheCurveLibrary) {
  TempDir dir;
  Image img, lab;
  makeImage(img.img, false);
  makeLabels(lab.img);
  // ECAT 7 this time: whole values within 16 bits are stored exactly.
  ASSERT_EQ(imgWrite((dir / "img.v").c_str(), &img.img), 0);
  ASSERT_EQ(imgWrite((dir / "lab.v").c_str(), &lab.img), 0);
  const auto want = expected(img.img);
  const int order[] = {1, 2, 7, 300};
  ASSERT_TRUE(nuk::test::put(dir / "names.tsv", "index\tname\n2\tputamen left\n"));
  struct Case {
    const char* out;
    double factor;  // kBq/mL to the file's unit
    bool minutes;
  } cases[] = {{"c.idwc", 1.0, false}, {"c.roi.kbq", 1.0, true}, {"c.roi.nci", 1.0 / 0.037, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const Result r = nuk({"tac", dir / "img.v", "--labels", dir / "lab.v", "--names",
                          dir / "names.tsv", "-o", dir / c.out});
    ASSERT_EQ(r.status, 0) << r.err;
    DFT d;
    // The struct must be initialised before a reader fills it, and dftEmpty releases its contents
    // at the end of each round.
    dftInit(&d);
    const bool idwc = std::string(c.out).ends_with(".idwc");
    ASSERT_EQ(idwc ? idwcRead((dir / c.out).c_str(), &d) : roikbqRead((dir / c.out).c_str(), &d), 0)
        << dfterrmsg;
    ASSERT_EQ(d.curve_count, 4);
    ASSERT_EQ(d.frame_count, kT);
    for (int t = 0; t < kT; ++t)
      EXPECT_NEAR(d.time_mid[t], (60.0 * t + 30) / (c.minutes ? 60.0 : 1.0), 1e-3);
    for (int k = 0; k < 4; ++k) {
      const Expected& e = want.at(order[k]);
      // Region size and names are compared for the .roi formats alone. The size is the voxel count
      // times 10 cubic mm, 490 for label 2, and the side name carries the label index as text.
      if (!idwc) {
        EXPECT_NEAR(d.curve[k].roi_size, double(e.voxels) * 10.0, 0.05);
        EXPECT_EQ(std::string(d.curve[k].side_name), std::to_string(order[k]));
      }
      for (int t = 0; t < kT; ++t)
        EXPECT_NEAR(d.curve[k].value[t], e.mean[t] * c.factor, 1e-6 * e.mean[t] * c.factor)
            << "curve " << k << " frame " << t;
    }
    if (!idwc) {
      // The region name holds the first six characters of "putamen left". Curve 2 is label 7,
      // which the names file does not list, so its index stands in.
      EXPECT_STREQ(d.curve[1].region_name, "putame");
      EXPECT_STREQ(d.curve[2].region_name, "7");
    }
    dftEmpty(&d);
  }
}

TEST(NukTac, RefusalsNameTheFiles) {
  TempDir dir;
  Image img, lab, small, frac, dyn, unknownUnit;
  makeImage(img.img, true);
  makeLabels(lab.img);
  makeLabels(small.img, kX - 1);
  makeLabels(frac.img);
  // This voxel is otherwise label 1, so the fraction is the only thing wrong with the image.
  frac.img.m[1][1][1][0] = 1.5f;
  makeImage(dyn.img, false);
  makeImage(unknownUnit.img, false, 0);
  ASSERT_EQ(writeFloatNifti(img.img, dir / "img.nii"), "");
  ASSERT_EQ(writeFloatNifti(unknownUnit.img, dir / "nounit.nii"), "");
  ASSERT_EQ(writeFloatNifti(lab.img, dir / "lab.nii"), "");
  ASSERT_EQ(writeFloatNifti(small.img, dir / "small.nii"), "");
  ASSERT_EQ(writeFloatNifti(frac.img, dir / "frac.nii"), "");
  ASSERT_EQ(writeFloatNifti(dyn.img, dir / "dyn.nii"), "");
  // Two different indices share one name, which would give two columns with the same heading.
  ASSERT_TRUE(nuk::test::put(dir / "names.tsv", "index\tname\n1\ta\n2\ta\n"));
  ASSERT_TRUE(nuk::test::put(dir / "bad.tsv", "label\tname\n1\ta\n"));
  const std::string img_ = dir / "img.nii";
  // Each case adds its options to "tac" and the same valid image, and says is a part of the
  // message expected in err.
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--labels", dir / "small.nii", "-o", dir / "o.tsv"},
       "label image " + dir / "small.nii" +
           " (5 x 5 x 4 voxels of 2 x 2 x 2.5 mm) does not match "
           "image " +
           img_ + " (6 x 5 x 4 voxels of 2 x 2 x 2.5 mm)"},
      {{"--labels", dir / "frac.nii", "-o", dir / "o.tsv"},
       "holds 1.5 at voxel (1, 1, 1): labels must be whole numbers"},
      {{"--labels", dir / "dyn.nii", "-o", dir / "o.tsv"}, "has 3 frames; a label image has one"},
      {{"--labels", dir / "lab.nii", "-o", dir / "o.csv"}, "unknown output format"},
      {{"--labels", dir / "lab.nii", "-o", dir / "names.tsv", "--names", dir / "names.tsv"},
       "is an input of this run"},
      {{"--labels", dir / "lab.nii", "-o", dir / "o.tsv", "--names", dir / "names.tsv"},
       "two columns would be named 'a'"},
      {{"--labels", dir / "lab.nii", "-o", dir / "o.tsv", "--names", dir / "bad.tsv"},
       "names no index and name columns"},
      {{"--labels", dir / "lab.nii", "-o", dir / "o.tsv", "--frames", "4"},
       "frame 4 is not in the file"},
      {{"--labels", dir / "none.nii", "-o", dir / "o.tsv"}, "no such file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"tac", img_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = nuk(args);
    EXPECT_EQ(r.status, 1) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // The NCI outputs need an activity concentration.
  const Result r =
      nuk({"tac", dir / "nounit.nii", "--labels", dir / "lab.nii", "-o", dir / "o.roi.kbq"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("unknown) is no activity concentration"), std::string::npos) << r.err;
  // Nothing was written by the refused runs.
  for (const auto& n : dir.names()) EXPECT_FALSE(n.starts_with("o.")) << n;
  EXPECT_EQ(nuk({"tac", img_, "-o", dir / "o.tsv"}).status, 2);  // --labels is required
}

}  // namespace
