// SPDX-License-Identifier: LGPL-2.1-or-later
// nuk tac; the rules are in tac.hpp.
#include "tac.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "convert.hpp"
#include "fileformat.hpp"
#include "imagein.hpp"
#include "libnukcurveio/dft.h"
#include "libnukcurveio/idwc.h"
#include "libnukcurveio/ncifile.h"
#include "libnukimgio/imgfile.h"
#include "niftiout.hpp"
#include "staging.hpp"
#include "transform.hpp"

namespace nukcmd {
namespace {

void fail(const std::string& file, const std::string& why) {
  std::fprintf(stderr, "nuk: %s: %s\n", file.c_str(), why.c_str());
}

// Ties the library's DFT memory to a scope, so each return path of writeCurves frees it. Copying
// is barred because two copies would free the same arrays.
struct Dft {
  DFT d;
  Dft() { dftInit(&d); }
  ~Dft() { dftEmpty(&d); }
  Dft(const Dft&) = delete;
  Dft& operator=(const Dft&) = delete;
};

enum class TacFormat { none, tsv, idwc, kbq, nci };

// Chooses the format from the end of the name alone. A plain ".kbq" without ".roi" before it gives
// none, which runTac reports as an unknown format.
TacFormat tacFormat(const std::string& name) {
  if (nameEndsWith(name, ".tsv")) return TacFormat::tsv;
  if (nameEndsWith(name, ".idwc")) return TacFormat::idwc;
  if (nameEndsWith(name, ".roi.kbq")) return TacFormat::kbq;
  if (nameEndsWith(name, ".roi.nci")) return TacFormat::nci;
  return TacFormat::none;
}

// kBq/mL per unit of the image, for the NCI outputs; 0 where no activity concentration.
double kbqPerMlOf(int unit) {
  switch (unit) {
    case 3:  // kBq/mL
      return 1.0;
    case 12:  // nCi/mL
      // 1 nCi is 37 Bq, which is 0.037 kBq.
      return 0.037;
    case 13:  // MBq/mL
      return 1000.0;
    case 14:  // Bq/cc
      return 0.001;
    case 15:  // uCi/cc
      // 1 uCi is 37000 Bq, which is 37 kBq.
      return 37.0;
    default:
      return 0.0;
  }
}

std::string geometryText(const IMG& img) {
  char b[160];
  std::snprintf(b, sizeof b, "%d x %d x %d voxels of %g x %g x %g mm", img.dimX, img.dimY, img.dimZ,
                double(img.sizeX), double(img.sizeY), double(img.sizeZ));
  return b;
}

// The tolerance is relative to a, but never below 1e-4 in absolute terms. Sizes 2 and 2.0001 match
// (0.0001 against 0.0002 allowed); 2 and 2.001 do not.
bool sameSize(float a, float b) {
  return std::fabs(double(a) - b) <= 1e-4 * std::max(1.0, std::fabs(double(a)));
}

// index -> name from a BIDS-style table (header line naming "index" and "name").
std::string readNames(const std::string& file, std::map<long long, std::string>& out) {
  std::ifstream in(file);
  if (!in) return "cannot read the file";
  // Also drops the carriage return of files with Windows line ends. An empty cell after the last
  // tab is not produced, so "7" followed by a tab gives one cell and is reported as too few
  // columns.
  auto split = [](const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream s(line);
    while (std::getline(s, cell, '\t')) {
      if (!cell.empty() && cell.back() == '\r') cell.pop_back();
      cells.push_back(cell);
    }
    return cells;
  };
  std::string line;
  if (!std::getline(in, line)) return "empty; a header line naming index and name is needed";
  const auto head = split(line);
  const auto ix = std::find(head.begin(), head.end(), "index");
  const auto nx = std::find(head.begin(), head.end(), "name");
  if (ix == head.end() || nx == head.end())
    return "the header line names no index and name columns";
  // The two columns are found by their heading, so they may stand in any order among others, which
  // are ignored.
  const std::size_t ci = std::size_t(ix - head.begin()), cn = std::size_t(nx - head.begin());
  for (int row = 2; std::getline(in, line); ++row) {
    if (line.empty() || line == "\r") continue;
    const auto cells = split(line);
    if (cells.size() <= std::max(ci, cn))
      return "line " + std::to_string(row) + " has too few columns";
    char* end = nullptr;
    const long long v = std::strtoll(cells[ci].c_str(), &end, 10);
    // strtoll stops at the first character it cannot use, so "3.0" leaves end at the point and is
    // refused. An empty cell would pass as 0 and needs its own test.
    if (cells[ci].empty() || *end != '\0')
      return "line " + std::to_string(row) + ": index '" + cells[ci] + "' is not a whole number";
    if (cells[cn].empty()) return "line " + std::to_string(row) + ": empty name";
    // If an index occurs twice, the later row wins.
    out[v] = cells[cn];
  }
  return "";
}

// Two paths that name the same existing file.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (a == b) return true;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Nine significant digits are enough to tell any two float values apart. NaN becomes "n/a", the
// BIDS mark for a missing value.
std::string number(double v) {
  if (std::isnan(v)) return "n/a";
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}

// Writes the table to out and its sidecar to json (staged names).
std::string writeTsv(const std::string& out, const std::string& json, const IMG& img,
                     const std::vector<int>& frames, const std::vector<RegionCurve>& regions,
                     const std::string& image, const std::string& labels) {
  std::string text = "frame_start\tframe_end";
  // The tab goes in front of each cell, so the first column is written without this helper and no
  // line ends in a tab.
  auto cell = [&text](const std::string& c) {
    text += '\t';
    text += c;
  };
  for (const auto& r : regions) cell(r.name);
  text += '\n';
  for (std::size_t k = 0; k < frames.size(); ++k) {
    // Two indexes are in play: f is the frame in the image, k its place in the selection. With
    // frames {4, 6}, the second row takes its times from frameStart[6] and its values from
    // mean[1].
    const int f = frames[k];
    text += number(img.frameStart[f]);
    cell(number(img.frameEnd[f]));
    for (const auto& r : regions) cell(number(r.mean[k]));
    text += '\n';
  }
  const std::string units = bidsUnits(img.unit);
  nlohmann::ordered_json j;
  j["Description"] =
      "Mean of each frame over the voxels of each region of the label image; voxels that are "
      "NaN are left out";
  j["Sources"] = {image, labels};
  // A braced list of pairs that each begin with a string becomes a JSON object, while the two
  // plain strings of Sources become an array.
  j["frame_start"] = {{"Description", "Start of the frame"}, {"Units", "s"}};
  j["frame_end"] = {{"Description", "End of the frame"}, {"Units", "s"}};
  const double voxel = double(img.sizeX) * img.sizeY * img.sizeZ;
  for (const auto& r : regions) {
    nlohmann::ordered_json c;
    c["Description"] = "Mean over the voxels of label " + std::to_string(r.label);
    if (!units.empty()) c["Units"] = units;
    c["LabelIndex"] = r.label;
    c["VoxelCount"] = r.voxels;
    // The volume counts all voxels of the label, NaN or not; ValidVoxelCount is a list with one
    // count per selected frame.
    c["Volume"] = double(r.voxels) * voxel;
    c["VolumeUnits"] = "mm^3";
    c["ValidVoxelCount"] = r.validVoxels;
    j[r.name] = c;
  }
  if (const auto w = writeStagedText(out, text); !w.empty()) return w;
  return writeStagedText(json, j.dump(2) + "\n");
}

// A name part of an NCI file: at most 6 characters, no white space.
std::string namePart(const std::string& s) {
  // Works on bytes: "left caudate" is cut to "left c" and becomes "left_c". The cast is needed
  // because isspace is undefined for negative char values.
  std::string p = s.substr(0, 6);
  for (char& c : p)
    if (std::isspace(static_cast<unsigned char>(c)) != 0) c = '_';
  return p;
}

// Fills the library's DFT structure from the regions and lets the library write it to the staged
// name. Returns "" or the reason, like writeTsv.
std::string writeCurves(const std::string& out, TacFormat fmt, const IMG& img,
                        const std::vector<int>& frames, const std::vector<RegionCurve>& regions) {
  double factor = 1.0;
  // These two formats have a fixed unit, so the image's unit must be convertible to it. For .idwc
  // the factor stays 1 and the means are written as they are.
  if (fmt == TacFormat::kbq || fmt == TacFormat::nci) {
    factor = kbqPerMlOf(img.unit);
    if (factor == 0.0)
      return std::string("the image's unit (") + imgUnitName(img.unit) +
             ") is no activity concentration; " +
             (fmt == TacFormat::kbq ? ".roi.kbq" : ".roi.nci") + " needs one";
    // From kBq/mL to nCi/mL: an image in kBq/mL has the factor 1 / 0.037, so a mean of 10 is
    // written as about 270.27. An image already in nCi/mL gets 0.037 / 0.037, or 1.
    if (fmt == TacFormat::nci) factor /= 0.037;
  }
  const bool minutes = fmt != TacFormat::idwc;
  Dft dft;
  const int nf = int(frames.size()), nr = int(regions.size());
  // The arrays for times, weights and curves must exist before the loops below fill them.
  if (dftSetmem(&dft.d, nf, nr) != 0) return "out of memory";
  DFT& d = dft.d;
  d.frame_count = nf;
  d.curve_count = nr;
  d.time_unit = minutes ? 0 : 1;
  d.time_type = 3;
  std::snprintf(d.unit, sizeof d.unit, "%s", fmt == TacFormat::nci ? "nCi/ml" : "kBq/ml");
  if (img.idCode[0] != '#') std::snprintf(d.study_nr, sizeof d.study_nr, "%.10s", img.idCode);
  // The image's frame times are in seconds. A frame from 60 to 120 s is stored as 1 to 2 with
  // middle 1.5 when the format uses minutes.
  const double tk = minutes ? 1.0 / 60.0 : 1.0;
  for (int k = 0; k < nf; ++k) {
    const int f = frames[std::size_t(k)];
    d.time_start[k] = img.frameStart[f] * tk;
    d.time_end[k] = img.frameEnd[f] * tk;
    d.time_mid[k] = 0.5 * (d.time_start[k] + d.time_end[k]);
    d.weight[k] = 1.0;
  }
  const double voxel = double(img.sizeX) * img.sizeY * img.sizeZ;
  for (int r = 0; r < nr; ++r) {
    const RegionCurve& rc = regions[std::size_t(r)];
    Curve& c = d.curve[r];
    const std::string label = std::to_string(rc.label);
    std::string region = namePart(rc.name);
    // A name that does not begin with a letter or digit gives way to the label number: " gm" has
    // become "_gm" here, so label 12 is written as "12".
    if (region.empty() || std::isalnum(static_cast<unsigned char>(region[0])) == 0)
      region = label.substr(0, 6);
    std::snprintf(c.region_name, sizeof c.region_name, "%s", region.c_str());
    // A longer number is left out instead of cut, since its first six digits would read as a
    // different label.
    if (label.size() <= 6) std::snprintf(c.side_name, sizeof c.side_name, "%s", label.c_str());
    std::snprintf(c.full_name, sizeof c.full_name, "%s %s", c.region_name, c.side_name);
    c.roi_size = double(rc.voxels) * voxel;
    for (int k = 0; k < nf; ++k) {
      const double m = rc.mean[std::size_t(k)];
      // A frame in which the region has no valid voxel has a NaN mean. It is written as this fixed
      // number, which must not be multiplied by the factor.
      c.value[k] = std::isnan(m) ? -99000.0 : m * factor;
    }
  }
  // roikbqWrite serves both .roi formats; they differ only in the factor and the unit text set
  // above.
  const int rc = fmt == TacFormat::idwc ? idwcWrite(&d, out.c_str()) : roikbqWrite(&d, out.c_str());
  if (rc != 0) return dfterrmsg;
  return "";
}

}  // namespace

// Frames holds zero-based frame numbers, which are used unchecked and must lie inside img. Regions
// come out in ascending label order, each with one mean and one valid count per selected frame,
// and named by its number until the caller renames it.
std::string regionCurves(const IMG& img, const IMG& labels, const std::vector<int>& frames,
                         std::vector<RegionCurve>& out) {
  // The cast of the first factor makes the whole product size_t, so large images do not overflow
  // int.
  const std::size_t nv = std::size_t(img.dimX) * img.dimY * img.dimZ;
  if (labels.dimX != img.dimX || labels.dimY != img.dimY || labels.dimZ != img.dimZ)
    return "dimensions differ";
  // The regions first, from the label image alone: each voxel's region index or -1. Label
  // values up to kDense index a table; larger ones are sorted and searched.
  constexpr long long kDense = 1 << 20;
  std::vector<long long> values;
  std::vector<int> dense;
  long long maxLabel = 0;
  for (std::size_t v = 0; v < nv; ++v) {
    const float f = labels.column[v][0];
    // The finite test comes first because NaN and infinity must not reach the cast to long long;
    // the size limit keeps that cast in range.
    if (!std::isfinite(f) || f != std::nearbyint(f) || std::fabs(f) > 9.0e15f) {
      // x runs fastest, then y, then z. With dimX 4 and dimY 3, voxel 17 is x = 17 % 4 = 1, y = 4
      // % 3 = 1, z = 4 / 3 = 1.
      const std::size_t x = v % img.dimX, y = v / img.dimX % img.dimY, z = v / img.dimX / img.dimY;
      char b[160];
      std::snprintf(b, sizeof b, "holds %g at voxel (%zu, %zu, %zu): labels must be whole numbers",
                    double(f), x, y, z);
      return b;
    }
    // Starts from 0, so negative labels never raise it. They are accepted but, like 0, belong to
    // no region.
    maxLabel = std::max(maxLabel, static_cast<long long>(f));
  }
  if (maxLabel <= kDense) {
    // First marks the labels that occur with 0, then replaces each mark by the region's index.
    // Labels 5 and 2 give dense[2] = 0, dense[5] = 1 and values {2, 5}.
    dense.assign(std::size_t(maxLabel) + 1, -1);
    for (std::size_t v = 0; v < nv; ++v) {
      const float f = labels.column[v][0];
      if (f > 0) dense[std::size_t(f)] = 0;
    }
    for (long long l = 1; l <= maxLabel; ++l)
      if (dense[std::size_t(l)] == 0) {
        dense[std::size_t(l)] = int(values.size());
        values.push_back(l);
      }
  } else {
    // Memory here grows with the number of labelled voxels, not with the largest label, which
    // could ask for a huge table.
    for (std::size_t v = 0; v < nv; ++v)
      if (labels.column[v][0] > 0) values.push_back(static_cast<long long>(labels.column[v][0]));
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
  }
  std::vector<int> region(nv, -1);
  for (std::size_t v = 0; v < nv; ++v) {
    const float f = labels.column[v][0];
    if (!(f > 0)) continue;
    const auto l = static_cast<long long>(f);
    // The table has at least one entry whenever that branch ran, so being non-empty tells which
    // lookup applies. The search finds l exactly, since values holds each positive label of the
    // image.
    region[v] = !dense.empty()
                    ? dense[std::size_t(l)]
                    : int(std::lower_bound(values.begin(), values.end(), l) - values.begin());
  }

  // One pass over the image: every voxel's curve adds to its region's sums.
  const std::size_t nf = frames.size(), nr = values.size();
  // Region r at selected frame k is at r * nf + k, so one region's frames lie side by side. Sums
  // are double to keep rounding small when many floats are added.
  std::vector<double> sum(nr * nf, 0.0);
  std::vector<std::size_t> count(nr * nf, 0), voxels(nr, 0);
  for (std::size_t v = 0; v < nv; ++v) {
    const int r = region[v];
    if (r < 0) continue;
    ++voxels[std::size_t(r)];
    const float* curve = img.column[v];
    double* s = &sum[std::size_t(r) * nf];
    std::size_t* c = &count[std::size_t(r) * nf];
    for (std::size_t k = 0; k < nf; ++k) {
      const float x = curve[frames[k]];
      // A NaN is left out of this frame only; the voxel still counts in its other frames. Infinite
      // values are not skipped.
      if (std::isnan(x)) continue;
      s[k] += x;
      ++c[k];
    }
  }
  out.clear();
  for (std::size_t r = 0; r < nr; ++r) {
    RegionCurve rc;
    rc.label = values[r];
    rc.name = std::to_string(values[r]);
    rc.voxels = voxels[r];
    for (std::size_t k = 0; k < nf; ++k) {
      const std::size_t c = count[r * nf + k];
      // NaN stands for a frame without any valid voxel; number and writeCurves each turn it into
      // their format's own mark.
      rc.mean.push_back(c > 0 ? sum[r * nf + k] / double(c) : std::nan(""));
      rc.validVoxels.push_back(c);
    }
    out.push_back(std::move(rc));
  }
  return "";
}

// Checks names and inputs first, so that a refused run creates nothing in the output folder. Each
// failure is printed by fail and gives 1; success gives 0.
int runTac(const std::string& image, const TacOptions& opt) {
  const TacFormat fmt = tacFormat(opt.out);
  if (fmt == TacFormat::none) {
    fail(opt.out, "unknown output format (the name must end in .tsv, .idwc, .roi.kbq or .roi.nci)");
    return 1;
  }
  std::vector<std::string> outs = {opt.out};
  // The four characters removed are ".tsv", so "a.tsv" gets the sidecar "a.json".
  if (fmt == TacFormat::tsv) outs.push_back(opt.out.substr(0, opt.out.size() - 4) + ".json");
  // Committing renames over the output name, which would destroy an input found there. The derived
  // sidecar name is checked as well, as the user did not type it.
  for (const auto& o : outs)
    for (const std::string* in : {&image, &opt.labels, &opt.names})
      if (!in->empty() && sameFile(o, *in)) {
        fail(o, "is an input of this run (" + *in + "); not replaced");
        return 1;
      }
  std::map<long long, std::string> names;
  if (!opt.names.empty())
    if (const auto w = readNames(opt.names, names); !w.empty()) {
      fail(opt.names, w);
      return 1;
    }
  Image img, lab;
  ImageInput imgIn, labIn;
  if (const auto w = readImage(image, img.img, imgIn); !w.empty()) {
    fail(image, w);
    return 1;
  }
  for (const auto& w : imgIn.warnings)
    std::fprintf(stderr, "nuk: warning: %s: %s\n", image.c_str(), w.c_str());
  if (const auto w = applyDecay(img.img, opt.decay); !w.empty()) {
    fail(image, w);
    return 1;
  }
  if (const auto w = readImage(opt.labels, lab.img, labIn); !w.empty()) {
    fail(opt.labels, w);
    return 1;
  }
  // regionCurves reads just the first frame of the labels, so further frames would be silently
  // ignored.
  if (lab.img.dimT != 1) {
    fail(opt.labels, "has " + std::to_string(lab.img.dimT) + " frames; a label image has one");
    return 1;
  }
  // regionCurves tests the dimensions again for other callers, but only this test compares voxel
  // sizes.
  if (lab.img.dimX != img.img.dimX || lab.img.dimY != img.img.dimY ||
      lab.img.dimZ != img.img.dimZ || !sameSize(lab.img.sizeX, img.img.sizeX) ||
      !sameSize(lab.img.sizeY, img.img.sizeY) || !sameSize(lab.img.sizeZ, img.img.sizeZ)) {
    fail(opt.labels, "label image " + opt.labels + " (" + geometryText(lab.img) +
                         ") does not match image " + image + " (" + geometryText(img.img) + ")");
    return 1;
  }
  // Equal grids can still lie at different places. The tolerance is a thousandth of the voxel's x
  // size, at least 0.001: a size of 2 allows 0.002.
  for (int i = 0; i < 3; ++i)
    if (std::fabs(imgIn.offsetMm[std::size_t(i)] - labIn.offsetMm[std::size_t(i)]) >
        1e-3 * std::max(1.0, double(img.img.sizeX))) {
      fail(opt.labels, "label image " + opt.labels + " lies elsewhere in space than image " +
                           image + " (volume offsets differ)");
      return 1;
    }
  std::vector<int> frames;
  if (opt.frames.empty()) {
    for (int t = 0; t < img.img.dimT; ++t) frames.push_back(t);
  } else {
    if (const auto w = selectFrames(opt.frames, img.img.dimT, frames); !w.empty()) {
      fail(image, w);
      return 1;
    }
    // selectFrames numbers frames from 1, while the image arrays start at 0.
    for (int& f : frames) --f;
  }
  std::vector<RegionCurve> regions;
  if (const auto w = regionCurves(img.img, lab.img, frames, regions); !w.empty()) {
    fail(opt.labels, w);
    return 1;
  }
  if (regions.empty()) {
    fail(opt.labels, "holds no label above 0");
    return 1;
  }
  // Checked after renaming, because clashes can arise from it: two labels may share a name, or
  // label 3 may be named "5" while label 5 keeps its number. Names for labels that the image lacks
  // are ignored.
  std::set<std::string> taken;
  for (auto& r : regions) {
    if (const auto it = names.find(r.label); it != names.end()) r.name = it->second;
    if (!taken.insert(r.name).second || r.name == "frame_start" || r.name == "frame_end") {
      fail(opt.names.empty() ? opt.labels : opt.names,
           "two columns would be named '" + r.name + "'");
      return 1;
    }
  }
  // Written out of sight and put in place together (the table with its sidecar).
  Staging staging;
  std::vector<std::string> staged;
  for (const auto& o : outs) {
    std::string why;
    // Keeps the same order as outs, so staged[1] exists only for the table format and is its
    // sidecar. Only the curve formats keep a replaced file as a backup.
    staged.push_back(staging.add(o, fmt != TacFormat::tsv, why));
    if (staged.back().empty()) {
      fail(o, why);
      return 1;
    }
  }
  const std::string w =
      fmt == TacFormat::tsv
          ? writeTsv(staged[0], staged[1], img.img, frames, regions, image, opt.labels)
          : writeCurves(staged[0], fmt, img.img, frames, regions);
  // Stands for a failed write; commit overwrites it with the file it stopped at.
  std::string failedName = opt.out;
  // commit runs only if the writer reported no error. Otherwise the final names stay untouched and
  // the destructor of staging removes the partial files.
  if (const auto why = !w.empty() ? w : staging.commit(failedName); !why.empty()) {
    fail(failedName, why);
    return 1;
  }
  return 0;
}

}  // namespace nukcmd
