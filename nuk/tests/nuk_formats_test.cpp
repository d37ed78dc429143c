// SPDX-License-Identifier: LGPL-2.1-or-later
// The nuk program between formats: ECAT 7 -> NIfTI -> ECAT 7 and Analyze outputs in world
// positions, NIfTI files nibabel wrote through convert and info, refused affines, the .img
// rule, decay correction there and back, and --sum/--mean against sums computed here.
#include <cmath>
#include <string>
#include <vector>

#include "libnukimgio/analyze.h"
#include "libnukimgio/halflife.h"
#include "libnukimgio/imggeom.h"
#include "nuk/peer.hpp"
#include "nuk_fixture.hpp"

namespace {

using namespace nuktest;
using nuk::test::fileKind;

// A record with the world positions of its voxels (imggeom.h), read as nuk reads the file.
struct Placed {
  Image r;
  double affine[16] = {};
};

void readPlaced(const std::string& name, Placed& p) {
  if (name.ends_with(".hdr")) {
    ASSERT_EQ(imgReadAnalyze(name.c_str(), &p.r.img), 0) << name;
  } else {
    ASSERT_EQ(imgRead(name.c_str(), &p.r.img), 0) << name << ": " << p.r.img.statusMessage;
  }
  double off[3] = {0, 0, 0};
  if (!name.ends_with(".hdr")) ASSERT_EQ(imgReadOffsets(name.c_str(), off), 0);
  ASSERT_EQ(imgGeometryAffine(&p.r.img, off, p.affine), 0);
}

// Every voxel of a at the world position it has in b holds the same values (within tol);
// both affines are diagonal (a permutation-free geometry of the formats nuk writes).
void expectSameWorld(const Placed& a, const Placed& b, double tol) {
  const IMG& x = a.r.img;
  const IMG& y = b.r.img;
  ASSERT_EQ(x.dimT, y.dimT);
  ASSERT_EQ(std::size_t(x.dimX) * x.dimY * x.dimZ, std::size_t(y.dimX) * y.dimY * y.dimZ);
  for (int z = 0; z < x.dimZ; ++z)
    for (int j = 0; j < x.dimY; ++j)
      for (int i = 0; i < x.dimX; ++i) {
        const double v[3] = {double(i), double(j), double(z)};
        int at[3];
        for (int r = 0; r < 3; ++r) {
          double w = a.affine[r * 4 + 3];
          for (int c = 0; c < 3; ++c) w += a.affine[r * 4 + c] * v[c];
          const double f = (w - b.affine[r * 4 + 3]) / b.affine[r * 5];
          at[r] = int(std::lround(f));
          ASSERT_NEAR(f, at[r], 1e-4) << "voxel " << i << "," << j << "," << z;
        }
        ASSERT_TRUE(at[0] >= 0 && at[0] < y.dimX && at[1] >= 0 && at[1] < y.dimY && at[2] >= 0 &&
                    at[2] < y.dimZ)
            << "voxel " << i << "," << j << "," << z << " falls outside";
        for (int t = 0; t < x.dimT; ++t)
          ASSERT_NEAR(x.m[z][j][i][t], y.m[at[2]][at[1]][at[0]][t], tol)
              << "voxel " << i << "," << j << "," << z << "," << t;
      }
}

void expectSameTimes(const IMG& a, const IMG& b) {
  ASSERT_EQ(a.dimT, b.dimT);
  for (int t = 0; t < a.dimT; ++t) {
    EXPECT_NEAR(a.frameStart[t], b.frameStart[t], 1e-3) << t;
    EXPECT_NEAR(a.frameEnd[t], b.frameEnd[t], 1e-3) << t;
  }
}

// ECAT 7 (head first supine, with volume offsets) to NIfTI and back, and to Analyze: the
// voxels (within the 16-bit quantum), world positions, frame times, unit and isotope.
TEST(NukFormats, Ecat7ThroughNiftiBackToEcat7AndToAnalyze) {
  if (!ecat7Readable()) GTEST_SKIP() << "ECAT 7 reading not built";
  TempDir d;
  writeEcat7Study(d / "a.v", 5, 4, 3, 4, 3, {1.5f, -2.0f, 0.5f});
  Result r = runNuk({"convert", d / "a.v", d / "b.nii.gz"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = runNuk({"convert", d / "b.nii.gz", d / "c.v"});
  ASSERT_EQ(r.status, 0) << r.err;
  Placed a, c;
  readPlaced(d / "a.v", a);
  readPlaced(d / "c.v", c);
  float top = 0;
  for (std::size_t v = 0; v < std::size_t(5 * 4 * 3); ++v)
    for (int t = 0; t < 4; ++t) top = std::max(top, std::fabs(a.r.img.column[v][t]));
  const double quantum = top / 32767.0;
  expectSameWorld(a, c, quantum);
  expectSameTimes(a.r.img, c.r.img);
  EXPECT_EQ(c.r.img.unit, a.r.img.unit);
  EXPECT_STREQ(imgIsotopeName(&c.r.img), "F-18");
  EXPECT_EQ(c.r.img.patientOrientation, 0);  // the one code nuk writes for NIfTI inputs
  // The offsets went into c.v's subheaders: its NIfTI lies where a.v's does.
  double off[3];
  ASSERT_EQ(imgReadOffsets((d / "c.v").c_str(), off), 0);
  EXPECT_NEAR(off[0], 15.0, 1e-4);
  EXPECT_NEAR(off[1], -20.0, 1e-4);
  EXPECT_NEAR(off[2], 5.0, 1e-4);

  // Analyze by the .hdr name: the pair and its SIF; no offsets there (a warning says so).
  r = runNuk({"convert", d / "a.v", d / "p.hdr"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "volume offsets")) << r.err;
  Placed p;
  readPlaced(d / "p.hdr", p);
  for (int k = 0; k < 3; ++k) a.affine[k * 4 + 3] -= 10.0 * std::array{1.5, -2.0, 0.5}[k];
  expectSameWorld(a, p, 1e-4);  // 16-bit exact: the ECAT voxels are whole numbers
  expectSameTimes(a.r.img, p.r.img);
  EXPECT_STREQ(imgIsotopeName(&p.r.img), "F-18");
  // And the pair converts on like any input.
  r = runNuk({"convert", d / "p.img", d / "q.v"});
  ASSERT_EQ(r.status, 0) << r.err;
  Placed q;
  readPlaced(d / "q.v", q);
  expectSameWorld(p, q, quantum);
}

// A NIfTI nibabel wrote, with a BIDS sidecar: nuk info (text and JSON) and nuk convert to
// ECAT 7 and back to NIfTI keep its world positions, voxels and frame times; a rotated affine is
// refused by both commands and leaves nothing behind.
TEST(NukFormats, NiftiOfNibabelThroughInfoAndConvert) {
  NUK_NEED_NIBABEL(python, NUK_PYTHON3);
  TempDir d;
  ASSERT_EQ(std::system((python + " '" + NUK_NIFTIIN_NIBABEL + "' '" + d.str() + "'").c_str()), 0);
  Result r = runNuk({"info", "--json", d / "ras.nii.gz"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out)[0];
  EXPECT_EQ(j["format"], "NIfTI-1");
  EXPECT_EQ(j["dimensions"], nlohmann::json({5, 4, 3, 3}));
  EXPECT_EQ(j["units"], "kBq/mL");
  EXPECT_EQ(j["isotope"], "F-18");
  EXPECT_EQ(j["decay_corrected"], true);
  ASSERT_EQ(j["frames"].size(), 3u);
  EXPECT_EQ(j["frames"][2]["start_s"], 90);
  EXPECT_EQ(j["frames"][2]["duration_s"], 120);
  r = runNuk({"info", d / "ras.nii.gz"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "Format: NIfTI-1\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "Volume offsets (x, y, z): 14 -16.25 8 mm\n")) << r.out;

  ASSERT_EQ(runNuk({"convert", d / "ras.nii.gz", d / "ras.v"}).status, 0);
  r = runNuk({"convert", d / "ras.v", d / "back.nii"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Every voxel of the source at the world position it has in back.nii (the axes may be
  // stored the other way round there), within ras.v's 16-bit quantum.
  Nifti src(d / "ras.nii.gz"), back(d / "back.nii");
  ASSERT_NE(src.nim, nullptr);
  ASSERT_NE(back.nim, nullptr);
  const int n[3] = {5, 4, 3};
  float top = 0;
  for (int t = 0; t < 3; ++t)
    for (int z = 0; z < 3; ++z)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) top = std::max(top, std::fabs(src.at(x, y, z, t)));
  for (int z = 0; z < 3; ++z)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        const double v[3] = {double(x), double(y), double(z)};
        int at[3];
        for (int k = 0; k < 3; ++k) {
          double w = src.nim->sto_xyz.m[k][3];
          for (int c = 0; c < 3; ++c) w += src.nim->sto_xyz.m[k][c] * v[c];
          ASSERT_NE(back.nim->sto_xyz.m[k][k], 0.0f);
          const double f = (w - back.nim->sto_xyz.m[k][3]) / back.nim->sto_xyz.m[k][k];
          at[k] = int(std::lround(f));
          ASSERT_NEAR(f, at[k], 1e-4);
          ASSERT_TRUE(at[k] >= 0 && at[k] < n[k]);
        }
        for (int t = 0; t < 3; ++t)
          ASSERT_NEAR(back.at(at[0], at[1], at[2], t), src.at(x, y, z, t), top / 32767.0);
      }
  const auto side = readJson(d / "back.json");
  EXPECT_EQ(side["FrameTimesStart"], nlohmann::json({0, 30, 90}));
  EXPECT_EQ(side["FrameDuration"], nlohmann::json({30, 60, 120}));
  EXPECT_EQ(side["TracerRadionuclide"], "F18");
  EXPECT_EQ(side["Units"], "kBq/mL");

  // --frames of a NIfTI input: the frames by position, their times from the sidecar.
  r = runNuk({"convert", "--frames", "2-", d / "ras.nii.gz", d / "two.nii"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readJson(d / "two.json")["FrameTimesStart"], nlohmann::json({30, 90}));
  Nifti two(d / "two.nii");
  ASSERT_NE(two.nim, nullptr);
  EXPECT_EQ(two.nim->nt, 2);
  // back.nii has the grid of nuk's outputs too (through 16-bit ECAT).
  EXPECT_NEAR(two.at(1, 2, 0, 1), back.at(1, 2, 0, 2), top / 32767.0);

  for (const char* out : {"rot.v", "rot.nii.gz", "rot.hdr"}) {
    r = runNuk({"convert", d / "rotated.nii", d / out});
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_TRUE(contains(r.err, "rotates or shears")) << r.err;
    EXPECT_EQ(fileKind(d / out), 0u) << out << " left behind";
  }
  r = runNuk({"info", d / "rotated.nii"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "rotates or shears")) << r.err;
}

// Which format a .img or .hdr is: by contents, the .img an Analyze pair only when it is not
// ECAT 6.3 and its .hdr sibling is a valid Analyze header.
TEST(NukFormats, ImgNameRule) {
  TempDir d;
  Image s;
  fillStudy(s.img, 4, 3, 2, 1);
  ASSERT_EQ(imgWriteAnalyze((d / "pair.hdr").c_str(), &s.img), 0);
  ASSERT_EQ(imgWrite((d / "e63.img").c_str(), &s.img), 0);
  ASSERT_EQ(imgWriteAnalyze((d / "other.hdr").c_str(), &s.img), 0);
  // An ECAT 6.3 file beside a valid Analyze header stays ECAT 6.3.
  ASSERT_EQ(std::rename((d / "other.hdr").c_str(), (d / "e63.hdr").c_str()), 0);
  ASSERT_TRUE(nuk::test::put(d / "lone.img", std::string(200, 'x')));
  const struct {
    const char* name;
    const char* format;  // nullptr: refused
  } cases[] = {{"pair.hdr", "Analyze 7.5"},
               {"pair.img", "Analyze 7.5"},
               {"e63.img", "ECAT 6.3"},
               {"e63.hdr", "Analyze 7.5"},
               {"lone.img", nullptr}};
  for (const auto& c : cases) {
    const Result r = runNuk({"info", "--json", d / c.name});
    SCOPED_TRACE(c.name);
    if (c.format == nullptr) {
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(contains(r.err, "not a PET image file")) << r.err;
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)[0]["format"], c.format);
  }
}

// The voxels of a float32 NIfTI output of nuk, frame by frame.
std::vector<float> niftiVoxels(const std::string& name, int& frames) {
  Nifti n(name);
  std::vector<float> v;
  if (n.nim == nullptr) return v;
  frames = n.nim->nt > 0 ? int(n.nim->nt) : 1;
  const std::size_t count = std::size_t(n.nim->nvox);
  if (n.nim->datatype == DT_INT16) {  // nuk's exact int16 (scl_inter 0)
    const float slope = n.nim->scl_slope != 0.0f ? n.nim->scl_slope : 1.0f;
    const auto* p = static_cast<const short*>(n.nim->data);
    for (std::size_t i = 0; i < count; ++i) v.push_back(slope * float(p[i]));
    return v;
  }
  const auto* p = static_cast<const float*>(n.nim->data);
  v.assign(p, p + count);
  return v;
}

// --decay correct then remove gives back the source within float rounding; the sidecar's
// decay fields follow; the refusals name their reason and leave no output.
TEST(NukFormats, DecayCorrectThenRemove) {
  TempDir d;
  writeStudy(d / "a.v");
  Result r = runNuk({"convert", d / "a.v", d / "a.nii"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = runNuk({"convert", "--decay", "correct", d / "a.nii", d / "b.nii"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = runNuk({"convert", "--decay", "remove", d / "b.nii", d / "c.nii"});
  ASSERT_EQ(r.status, 0) << r.err;
  int fa = 0, fb = 0, fc = 0;
  const auto va = niftiVoxels(d / "a.nii", fa), vb = niftiVoxels(d / "b.nii", fb),
             vc = niftiVoxels(d / "c.nii", fc);
  ASSERT_EQ(va.size(), vc.size());
  ASSERT_EQ(va.size(), vb.size());
  for (std::size_t i = 0; i < va.size(); ++i) {
    ASSERT_NEAR(vc[i], va[i], 4e-7 * std::fabs(va[i]) + 1e-6) << i;
    ASSERT_GT(vb[i], va[i]);  // F-18 over minutes: every factor above 1
  }
  const auto b = readJson(d / "b.json"), c = readJson(d / "c.json");
  EXPECT_EQ(b["ImageDecayCorrected"], true);
  EXPECT_EQ(c["ImageDecayCorrected"], false);
  // The factor of the last frame (180-240 s): exp(l t0) * l dt / (1 - exp(-l dt)).
  const double l = std::log(2.0) / 6588.0;
  EXPECT_NEAR(b["DecayCorrectionFactor"][3].get<double>(),
              std::exp(l * 180) * l * 60 / (1 - std::exp(-l * 60)), 1e-6);
  EXPECT_EQ(c["DecayCorrectionFactor"], nlohmann::json({1, 1, 1, 1}));

  // A study without an isotope: no sidecar beside this copy.
  ASSERT_TRUE(nuk::test::put(d / "bare.nii", nuk::test::get(d / "a.nii")));
  const struct {
    std::vector<std::string> args;
    const char* why;
  } refused[] = {
      {{"convert", "--decay", "correct", d / "b.nii", d / "x.nii"}, "already decay corrected"},
      {{"convert", "--decay", "remove", d / "a.v", d / "x.nii"}, "no correction to remove"},
      {{"convert", "--decay", "correct", d / "bare.nii", d / "x.v"}, "does not give its isotope"},
      {{"convert", "--decay", "both", d / "a.v", d / "x.nii"}, "--decay"},
  };
  for (const auto& c2 : refused) {
    r = runNuk(c2.args);
    EXPECT_NE(r.status, 0) << c2.why;
    EXPECT_TRUE(contains(r.err, c2.why)) << r.err;
    EXPECT_EQ(fileKind(d / "x.nii"), 0u);
    EXPECT_EQ(fileKind(d / "x.v"), 0u);
  }
}

// --sum and --mean of fillStudy's frames (0-30, 60-120, 120-180, 180-240 s: a gap after the
// first) against sums computed here, gap filled by linear interpolation between mid times.
TEST(NukFormats, SumAndMeanOfAFrameRange) {
  TempDir d;
  writeStudy(d / "a.v");
  auto value = [](int x, int y, int z, int t) {
    return double(x + 10 * y + 100 * z + 1000 * t + 1);
  };
  const struct {
    const char* option;
    const char* range;
    int first, last;  // 0-based
    bool mean;
  } cases[] = {{"--sum", "2-4", 1, 3, false},
               {"--mean", "2-4", 1, 3, true},
               {"--sum", "1-2", 0, 1, false},
               {"--mean", "3", 2, 2, true}};
  const double start[4] = {0, 60, 120, 180}, end[4] = {30, 120, 180, 240};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.range);
    const std::string out = d / "s.nii";
    Result r = runNuk({"convert", c.option, c.range, d / "a.v", out});
    ASSERT_EQ(r.status, 0) << r.err;
    int frames = 0;
    const auto v = niftiVoxels(out, frames);
    ASSERT_EQ(frames, 1);
    ASSERT_EQ(v.size(), std::size_t(5 * 4 * 3));
    for (int z = 0; z < 3; ++z)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
          double sum = 0;
          for (int t = c.first; t <= c.last; ++t) {
            sum += (end[t] - start[t]) * value(x, y, z, t);
            if (t > c.first && start[t] > end[t - 1]) {
              const double m0 = (start[t - 1] + end[t - 1]) / 2, m1 = (start[t] + end[t]) / 2;
              const double at = (end[t - 1] + start[t]) / 2;
              const double v0 = value(x, y, z, t - 1), v1 = value(x, y, z, t);
              sum += (start[t] - end[t - 1]) * (v0 + (v1 - v0) * (at - m0) / (m1 - m0));
            }
          }
          const double want = c.mean ? sum / (end[c.last] - start[c.first]) : sum;
          ASSERT_NEAR(v[std::size_t(x + 5 * (y + 4 * z))], want, 2e-6 * want)
              << x << "," << y << "," << z;
        }
    const auto side = readJson(d / "s.json");
    EXPECT_EQ(side["Units"], c.mean ? "kBq/mL" : "s*kBq/mL");
    EXPECT_EQ(side["FrameTimesStart"], nlohmann::json({start[c.first]}));
    EXPECT_EQ(side["FrameDuration"], nlohmann::json({end[c.last] - start[c.first]}));
    EXPECT_EQ(side["FrameCombination"]["Operation"], c.mean ? "mean" : "sum");
    EXPECT_EQ(side["FrameCombination"]["Frames"], nlohmann::json({c.first + 1, c.last + 1}));
    EXPECT_EQ(side["ImageDecayCorrected"], false);  // the source's state
  }
  const struct {
    std::vector<std::string> args;
    const char* why;
  } refused[] = {
      {{"convert", "--sum", "1,3", d / "a.v", d / "x.nii"}, "not a contiguous range"},
      {{"convert", "--mean", "3-9", d / "a.v", d / "x.nii"}, "frame 5 is not in the file"},
      {{"convert", "--sum", "1-2", "--frames", "1-2", d / "a.v", d / "x.nii"}, "--frames"},
      {{"convert", "--sum", "1-2", "--mean", "1-2", d / "a.v", d / "x.nii"}, "--mean"},
  };
  for (const auto& c : refused) {
    const Result r = runNuk(c.args);
    EXPECT_NE(r.status, 0) << c.why;
    EXPECT_TRUE(contains(r.err, c.why)) << r.err;
    EXPECT_EQ(fileKind(d / "x.nii"), 0u);
  }
}

}  // namespace
