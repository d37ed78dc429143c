// SPDX-License-Identifier: LGPL-2.1-or-later
// NIfTI-1 in; the rules are in niftiin.hpp.
#include "niftiin.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "imagein.hpp"
#include "libnukimgio/halflife.h"
#include "libnukimgio/imgfile.h"
#include "nifti1_io.h"
#include "niftiout.hpp"
#include "nuk/axes.hpp"

namespace nukcmd {
namespace {

// Turns a NIfTI-1 file, plus a JSON sidecar of the same stem if one exists, into an allocated IMG
// whose axes are reordered to nuk's geometry without interpolation. readNifti resets the outputs
// and calls read, which checks the header, maps the axes, loads and scales the voxels, and lets
// readSidecar fill in timing, decay, unit and tracer fields. Failures travel as strings: an empty
// one means success, and the first reason ends the read. The nifti_image is held by a unique_ptr
// whose deleter is nifti_image_free, so the early returns release it too.
struct ImageFree {
  void operator()(nifti_image* n) const noexcept { nifti_image_free(n); }
};

// One voxel of a NIfTI data block as a double.
template <class T>
double voxelAt(const void* data, std::size_t i) {
  T v;
  // Copying the bytes avoids an aligned, typed read from a plain byte buffer. The index counts
  // voxels, not bytes: with int16, voxel 3 starts at byte 6.
  std::memcpy(&v, static_cast<const unsigned char*>(data) + i * sizeof v, sizeof v);
  return double(v);
}

using VoxelReader = double (*)(const void*, std::size_t);

// Picks the reader once per file, so the voxel loop needs no switch on the type. Null means an
// unsupported type, which read must reject before calling through the pointer.
VoxelReader readerOf(int datatype) {
  switch (datatype) {
    case DT_UINT8:
      return voxelAt<std::uint8_t>;
    case DT_INT8:
      return voxelAt<std::int8_t>;
    case DT_INT16:
      return voxelAt<std::int16_t>;
    case DT_UINT16:
      return voxelAt<std::uint16_t>;
    case DT_INT32:
      return voxelAt<std::int32_t>;
    case DT_UINT32:
      return voxelAt<std::uint32_t>;
    case DT_INT64:
      return voxelAt<std::int64_t>;
    case DT_UINT64:
      return voxelAt<std::uint64_t>;
    case DT_FLOAT32:
      return voxelAt<float>;
    case DT_FLOAT64:
      return voxelAt<double>;
    default:
      return nullptr;
  }
}

// Prints the top three rows of a row-major 4x4 matrix, with element (r, c) at r * 4 + c. Used to
// show the offending affine in an error message.
std::string matrixText(const std::array<double, 16>& a) {
  std::ostringstream s;
  s << "[";
  for (int r = 0; r < 3; ++r) {
    s << (r ? ", [" : "[");
    for (int c = 0; c < 4; ++c) s << (c ? ", " : "") << a[std::size_t(r) * 4 + std::size_t(c)];
    s << "]";
  }
  s << "]";
  return s.str();
}

// The numbers of a sidecar array of one value per frame, or a reason.
std::string perFrame(const nlohmann::json& j, const char* key, int frames,
                     std::vector<double>& out) {
  const auto& v = j.at(key);
  if (!v.is_array()) return std::string(key) + " is not a list";
  // The count must match exactly; a longer list is refused as well as a shorter one, because the
  // callers index the result by frame.
  if (v.size() != std::size_t(frames))
    return std::string(key) + " has " + std::to_string(v.size()) + " values, the image " +
           std::to_string(frames) + (frames == 1 ? " frame" : " frames");
  for (const auto& e : v) {
    if (!e.is_number() || !std::isfinite(e.get<double>()))
      return std::string(key) + " holds a value that is not a number";
    // Values are appended, so the caller must pass an empty vector for index t to mean frame t.
    out.push_back(e.get<double>());
  }
  return "";
}

// The voxel block of the file in host order, every byte of it present.
std::string readVoxels(const nifti_image& nim, std::vector<unsigned char>& out) {
  // The size comes from the header, so the exact-length read below is what proves that the file
  // really holds that much data.
  const std::size_t bytes = nifti_get_volsize(&nim);
  if (bytes == 0 || nim.iname == nullptr || nim.iname_offset < 0) return "no voxel data";
  out.resize(bytes);
  znzFile fp = znzopen(nim.iname, "rb", nifti_is_gzfile(nim.iname));
  if (znz_isnull(fp)) return std::string("cannot open ") + nim.iname;
  // znzseek gives the new offset for compressed files and 0 for plain ones; -1 is failure.
  const bool ok =
      znzseek(fp, nim.iname_offset, SEEK_SET) >= 0 && znzread(out.data(), 1, bytes, fp) == bytes;
  znzclose(fp);
  if (!ok) return "the voxel data are cut short";
  // Swapping is needed only when the file's byte order differs from the host's and a value is
  // wider than one byte. The count is in values: 1000 bytes of 16-bit data make 500 swaps.
  if (nim.byteorder != nifti_short_order() && nim.swapsize > 1)
    nifti_swap_Nbytes(bytes / std::size_t(nim.swapsize), nim.swapsize, out.data());
  return "";
}

// Needs img already allocated, since dimT sets the expected list lengths and the per-frame arrays
// are written in place. A malformed timing or decay entry fails the whole read, while an unknown
// unit or radionuclide only adds a warning.
std::string readSidecar(const std::string& name, IMG& img, NiftiInput& info) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return "cannot read the sidecar " + name;
  // With exceptions turned off, a syntax error gives a discarded value, which the next line tests.
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return "the sidecar " + name + " is not a JSON object";
  auto fail = [&](const std::string& why) { return "sidecar " + name + ": " + why; };
  const bool hasStart = j.contains("FrameTimesStart"), hasDur = j.contains("FrameDuration");
  if (hasStart != hasDur) return fail("FrameTimesStart and FrameDuration go together");
  if (hasStart) {
    std::vector<double> start, dur;
    if (auto w = perFrame(j, "FrameTimesStart", img.dimT, start); !w.empty()) return fail(w);
    if (auto w = perFrame(j, "FrameDuration", img.dimT, dur); !w.empty()) return fail(w);
    for (int t = 0; t < img.dimT; ++t) {
      if (dur[std::size_t(t)] < 0) return fail("FrameDuration holds a negative value");
      // Start plus duration is converted to start, end and middle: a start of 60 with a duration
      // of 30 gives 60, 90 and 75. The sums are done in double and narrowed last.
      img.frameStart[t] = float(start[std::size_t(t)]);
      img.frameEnd[t] = float(start[std::size_t(t)] + dur[std::size_t(t)]);
      img.frameMid[t] = float(start[std::size_t(t)] + dur[std::size_t(t)] / 2);
    }
  }
  if (j.contains("DecayCorrectionFactor")) {
    std::vector<double> f;
    if (auto w = perFrame(j, "DecayCorrectionFactor", img.dimT, f); !w.empty()) return fail(w);
    for (int t = 0; t < img.dimT; ++t) img.decayCorrFactor[t] = float(f[std::size_t(t)]);
  }
  if (const auto it = j.find("ImageDecayCorrected"); it != j.end()) {
    if (!it->is_boolean()) return fail("ImageDecayCorrected is not true or false");
    img.decayCorrected = it->get<bool>() ? 1 : 0;
  }
  if (const auto it = j.find("Units"); it != j.end() && it->is_string()) {
    // Code 0 stands for a unit that unitFromBids did not find; the image is still accepted, with a
    // warning.
    img.unit = static_cast<signed char>(unitFromBids(it->get<std::string>()));
    if (img.unit == 0) info.warnings.push_back("unit '" + it->get<std::string>() + "' not known");
  }
  if (const auto it = j.find("TracerName"); it != j.end() && it->is_string())
    std::snprintf(img.radiopharmaceutical, sizeof img.radiopharmaceutical, "%s",
                  it->get<std::string>().c_str());
  if (const auto it = j.find("TracerRadionuclide"); it != j.end() && it->is_string()) {
    img.isotopeHalflife = float(imgIsotopeHalflife(it->get<std::string>().c_str()));
    if (img.isotopeHalflife <= 0)
      info.warnings.push_back("radionuclide '" + it->get<std::string>() + "' not known");
  }
  info.sidecar = name;
  return "";
}

std::string read(const std::string& fname, IMG& out, NiftiInput& info) {
  struct stat st {};
  if (stat(fname.c_str(), &st) != 0) return "no such file";
  if (S_ISDIR(st.st_mode)) return "is a folder, not a file";
  // This silences the library's own messages, so the returned reason is the only report. The
  // setting is global to the library, not tied to this file.
  nifti_set_debug_level(0);
  // The magic first, so that the library reads (and reports on) NIfTI-1 files only.
  const int kind = is_nifti_file(fname.c_str());
  if (kind == NIFTI_FTYPE_ANALYZE) return "an Analyze 7.5 file, not NIfTI-1 (no NIfTI magic)";
  if (kind != NIFTI_FTYPE_NIFTI1_1 && kind != NIFTI_FTYPE_NIFTI1_2) return "not a NIfTI-1 file";
  // The 0 asks for the header alone; readVoxels fetches the data later, once the type, dimensions
  // and axes are accepted.
  std::unique_ptr<nifti_image, ImageFree> nim(nifti_image_read(fname.c_str(), 0));
  if (!nim) return "not a readable NIfTI-1 file";
  const VoxelReader get = readerOf(nim->datatype);
  if (get == nullptr)
    return std::string("data type ") + nifti_datatype_string(nim->datatype) + " is not supported";
  if (nim->dim[0] < 1 || nim->dim[0] > 7) return "dimensions not understood";
  // Dimensions beyond the fourth are tolerated only with length 1, so x, y, z and t index the
  // whole block.
  for (int d = 5; d <= nim->dim[0]; ++d)
    if (nim->dim[d] != 1) return "more than 4 dimensions";
  const std::array<int, 4> n = {nim->nx, nim->ny, nim->dim[0] >= 3 ? nim->nz : 1,
                                nim->dim[0] >= 4 ? nim->nt : 1};
  for (int v : n)
    if (v < 1 || v > IMG_MAX_DIMENSION) return "a dimension out of range (1 to 65535)";

  // The sform wins when its code is set. Otherwise qto_xyz is used, which the library builds from
  // the quaternion, or from pixdim alone when there is no qform.
  const bool sform = nim->sform_code > 0;
  const mat44& m = sform ? nim->sto_xyz : nim->qto_xyz;
  std::array<double, 16> a{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) a[std::size_t(r) * 4 + std::size_t(c)] = double(m.m[r][c]);
  nuk::GridAxes src;
  if (!nuk::gridAxesOf(a, src))
    return std::string("the ") +
           (sform                 ? "sform"
            : nim->qform_code > 0 ? "qform"
                                  : "pixdim") +
           " affine " + matrixText(a) +
           " rotates or shears the axes (not a permutation with flips); nuk does not resample";

  // The record's axes in nuk's geometry; sizes and dimensions do not change directions.
  Image probe;
  if (imgAllocate(&probe.img, 1, 1, 1, 1) != 0) return "out of memory";
  probe.img.sizeX = probe.img.sizeY = probe.img.sizeZ = 1.0f;
  nuk::GridAxes rec;
  if (!nuk::gridAxesOf(niftiAffine(probe.img), rec)) return "internal geometry fault";
  const nuk::AxisMap map = nuk::axisMapBetween(src, rec);
  const nuk::MappedStrides ms = nuk::mappedStrides(map, {n[0], n[1], n[2]});
  const int nx = ms.targetDims[0], ny = ms.targetDims[1], nz = ms.targetDims[2], nt = n[3];

  // The voxels are read here, not by nifti_image_load, which turns NaN and infinities into 0.
  std::vector<unsigned char> data;
  if (auto w = readVoxels(*nim, data); !w.empty()) return w;

  IMG& img = out;
  // The allocation order is planes, rows, columns, frames, the reverse of the file's x, y, z
  // order. The sizes are those after mapping, so a file with swapped axes gets swapped dimensions.
  if (imgAllocate(&img, nz, ny, nx, nt) != 0) return "out of memory";
  img.type = IMG_TYPE_IMAGE;
  img.fileFormat = IMG_FORMAT_UNKNOWN;
  img.savedDataType = nim->datatype;
  img.patientOrientation = 0;
  // Each voxel size follows its axis: map.from names the file axis that feeds the record's axis.
  img.sizeX = float(src.size[std::size_t(map.from[0])]);
  img.sizeY = float(src.size[std::size_t(map.from[1])]);
  img.sizeZ = float(src.size[std::size_t(map.from[2])]);
  std::snprintf(img.freeText, sizeof img.freeText, "%.*s", int(sizeof img.freeText - 1),
                nim->descrip);
  for (int z = 0; z < nz; ++z) img.planeNumber[z] = z + 1;
  // A factor of 1 is the neutral default; it must be set before readSidecar, which may replace it.
  for (int t = 0; t < nt; ++t) img.decayCorrFactor[t] = 1.0f;
  for (int r = 0; r < 3; ++r) {
    // Computes the world position of the grid's centre along each direction, using the file's own
    // axes and dimensions. With 2 mm voxels, 128 of them and a translation of -127, the result is
    // -127 + 2 * 127 / 2 = 0. Residues below 1e-9 are rounding noise and become 0.
    double c = a[std::size_t(r) * 4 + 3];
    for (int k = 0; k < 3; ++k)
      c += a[std::size_t(r) * 4 + std::size_t(k)] * (n[std::size_t(k)] - 1) / 2.0;
    info.offsetMm[std::size_t(r)] = std::fabs(c) < 1e-9 ? 0.0 : c;
  }

  // In NIfTI a slope of 0 means the data are unscaled, so the intercept is then ignored too.
  const bool scaled = std::isfinite(nim->scl_slope) && nim->scl_slope != 0.0f;
  const double slope = scaled ? nim->scl_slope : 1.0;
  const double inter = scaled && std::isfinite(nim->scl_inter) ? nim->scl_inter : 0.0;
  const std::size_t perFrameVoxels = std::size_t(n[0]) * std::size_t(n[1]) * std::size_t(n[2]);
  for (int t = 0; t < nt; ++t) {
    // Frames lie one after another in the file, so frame t starts t whole volumes in; the axis
    // mapping acts only within a volume.
    const std::size_t base = std::size_t(t) * perFrameVoxels;
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y) {
        // Signed arithmetic matters because a flipped axis is walked backwards: four voxels with
        // base 3 and stride -1 are read as 3, 2, 1, 0.
        const long long row = ms.base + z * ms.st[2] + y * ms.st[1];
        for (int x = 0; x < nx; ++x)
          img.m[z][y][x][t] =
              float(get(data.data(), base + std::size_t(row + x * ms.st[0])) * slope + inter);
      }
  }

  const std::string side = niftiSidecarName(fname);
  // Only existence is tested here, so a missing sidecar is fine but one that exists and cannot be
  // opened is an error.
  if (access(side.c_str(), F_OK) == 0)
    if (auto w = readSidecar(side, img, info); !w.empty()) return w;
  return "";
}

}  // namespace

// The suffix is matched without regard to case, but the stem keeps its spelling: "Scan.NII.GZ"
// gives "Scan.json". A name with neither suffix just gains ".json".
std::string niftiSidecarName(const std::string& fname) {
  std::string lower = fname;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  std::size_t cut = fname.size();
  if (lower.ends_with(".nii.gz"))
    cut -= 7;
  else if (lower.ends_with(".nii"))
    cut -= 4;
  return fname.substr(0, cut) + ".json";
}

// Searches codes 1 to 15 for an exact match and returns the lowest one, or 0 when none fits.
int unitFromBids(const std::string& units) {
  // The sidecar writer's table, asked backwards: one home for the names.
  for (int u = 1; u <= 15; ++u)
    if (bidsUnits(u) == units) return u;
  return 0;
}

std::string readNifti(const std::string& fname, IMG& img, NiftiInput& info) {
  // The status is read first, so img must be initialised by the caller; an image it already holds
  // is released rather than leaked.
  if (img.status >= IMG_STATUS_ALLOCATED) imgEmpty(&img);
  info = NiftiInput{};
  std::string why;
  try {
    why = read(fname, img, info);
  } catch (const std::exception& e) {
    why = std::string("cannot be read: ") + e.what();
  }
  // A failure can come after allocation, for instance from the sidecar, so the half-filled image
  // is dropped here. Warnings already gathered in info remain.
  if (!why.empty()) imgEmpty(&img);
  return why;
}

}  // namespace nukcmd
