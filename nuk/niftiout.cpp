// SPDX-License-Identifier: LGPL-2.1-or-later
// NIfTI-1 writing and the BIDS PET sidecar; the orientation is described in niftiout.hpp.
#include "niftiout.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "fileformat.hpp"
#include "gzwriter.hpp"
#include "libnukimgio/halflife.h"
#include "libnukimgio/imggeom.h"
#include "nifti1_io.h"
#include "nuk/replace.hpp"
#include "textout.hpp"

namespace nukcmd {
namespace {

// Turns an image in memory into a NIfTI-1 file, with an optional sidecar whose text the caller
// supplies. writeNifti checks the voxels, picks the 16-bit scale and builds the header with
// niftiAffine, then sends the voxels through writeSlabs, or through reorder and writeBytes for
// gzip and in-place output. Files are opened as nuk::ReplaceFile and committed only after their
// writes succeeded. bidsSidecar separately builds the JSON from an image and lists the fields it
// cannot fill. The writing functions return an empty string on success and the reason otherwise.
std::string replaceError(const nuk::ReplaceFile& f, const char* what) {
  using E = nuk::ReplaceFile::Error;
  const int e = f.sysError();
  switch (f.error()) {
    case E::directory:
      return "is a folder";
    case E::open:
      return std::string("cannot create file") +
             (e != 0 ? std::string(": ") + std::strerror(e) : "");
    default:
      return std::string(what) + (e != 0 ? std::string(": ") + std::strerror(e) : "");
  }
}

// Zero, negative, infinite and NaN sizes become 1 mm, with a warning that names the axis, so the
// header and the affine get a usable spacing.
double voxelSize(float v, const char* axis, std::vector<std::string>& warnings) {
  if (std::isfinite(v) && v > 0.0f) return v;
  warnings.push_back(std::string("voxel size ") + axis + " not known, 1 mm written");
  return 1.0;
}

double medianDuration(const IMG& img) {
  std::vector<double> d;
  for (int t = 0; t < img.dimT; ++t) d.push_back(double(img.frameEnd[t]) - img.frameStart[t]);
  if (d.empty()) return 0.0;
  // A partial sort is enough for the middle element. With an even count it is the upper of the
  // two: 30, 30, 60, 60 gives 60.
  std::nth_element(d.begin(), d.begin() + long(d.size() / 2), d.end());
  const double m = d[d.size() / 2];
  // 0 stands for no usable duration and ends up as the time step in the header.
  return std::isfinite(m) && m > 0.0 ? m : 0.0;
}

// The voxel block reordered to NIfTI order (x fastest, then y, z, frame).
template <typename T, typename F>
std::vector<T> reorder(const IMG& img, F convert) {
  const std::size_t nt = img.dimT;
  const std::size_t nv = std::size_t(img.dimX) * img.dimY * img.dimZ;
  std::vector<T> out(nv * nt);
  // Voxel v of the record is at ((z*Y + y)*X + x), the same index NIfTI uses within a frame;
  // the column table gives each voxel's curve even when processing permuted the tables.
  for (std::size_t z = 0, v = 0; z < img.dimZ; ++z)
    for (std::size_t y = 0; y < img.dimY; ++y) {
      float** row = img.m[z][y];
      for (std::size_t x = 0; x < img.dimX; ++x, ++v) {
        const float* curve = row[x];
        // Frames lie nv elements apart in the output: with nv = 1000, voxel 7 of frame 2 goes to
        // index 2007.
        for (std::size_t t = 0; t < nt; ++t) out[t * nv + v] = convert(curve[t]);
      }
    }
  return out;
}

// Writes n bytes at offset at of fd: 0 or the errno (ENOSPC for a write that made no progress).
int putAt(int fd, const void* p, std::size_t n, off_t at) {
  const auto* b = static_cast<const unsigned char*>(p);
  while (n > 0) {
    const ssize_t k = pwrite(fd, b, n, at);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return k == 0 ? ENOSPC : errno;
    b += k;
    n -= std::size_t(k);
    at += k;
  }
  return 0;
}

// Writes the header and the voxels in NIfTI order to the regular file fd by positioned
// writes, a slab of voxels at a time: each slab's curves are read once, while in cache, and
// give one run of every frame. No buffer of the whole image.
template <typename T, typename F>
std::string writeSlabs(int fd, const IMG& img, const void* head, std::size_t headSize, F convert) {
  auto put = [fd](const void* p, std::size_t n, off_t at) { return putAt(fd, p, n, at); };
  auto failed = [](int e) { return std::string("cannot write file: ") + std::strerror(e); };
  if (const int e = put(head, headSize, 0); e != 0) return failed(e);
  const std::size_t nt = img.dimT, nx = img.dimX, ny = img.dimY;
  const std::size_t nv = nx * ny * img.dimZ;
  constexpr std::size_t kSlab = 16384;
  constexpr std::size_t kStride = kSlab + 40;  // frames' runs not a power of two apart
  std::vector<T> buf(kStride * nt);
  std::size_t x = 0, y = 0, z = 0;
  for (std::size_t v0 = 0; v0 < nv; v0 += kSlab) {
    const std::size_t count = std::min(kSlab, nv - v0);
    for (std::size_t k = 0; k < count; ++k) {
      const float* curve = img.m[z][y][x];
      for (std::size_t t = 0; t < nt; ++t) buf[t * kStride + k] = convert(curve[t]);
      if (++x == nx) {
        x = 0;
        if (++y == ny) y = 0, ++z;
      }
    }
    for (std::size_t t = 0; t < nt; ++t)
      if (const int e = put(&buf[t * kStride], count * sizeof(T),
                            off_t(headSize + (t * nv + v0) * sizeof(T)));
          e != 0)
        return failed(e);
  }
  return "";
}

// Writes bytes to the open replacement, compressed for a .gz name.
std::string writeBytes(nuk::ReplaceFile& out, bool gz, const void* head, std::size_t headSize,
                       const void* data, std::size_t dataSize) {
  if (!gz) {
    errno = 0;
    if (std::fwrite(head, 1, headSize, out.get()) != headSize ||
        (dataSize > 0 && std::fwrite(data, 1, dataSize, out.get()) != dataSize)) {
      const int e = errno;
      return std::string("cannot write file") +
             (e != 0 ? std::string(": ") + std::strerror(e) : "");
    }
    return "";
  }
  if (std::fflush(out.get()) != 0) return std::string("cannot write file: ") + std::strerror(errno);
  GzWriter z(fileno(out.get()), GzWriter::kDefaultLevel, GzWriter::defaultThreads());
  if (!z.write(head, headSize) || !z.write(data, dataSize) || !z.finish())
    return std::string("cannot write file: ") + std::strerror(z.error());
  return "";
}

// The 352 bytes before the voxels: the header of the geometry above and 4 zero bytes (no
// extensions). voxels: the voxel type chosen, for descrip ("" none).
bool niftiHead(const IMG& img, const std::array<double, 16>& a, bool int16, double slope, double sx,
               double sy, double sz, const char* voxels, unsigned char* head) {
  int dims[8] = {img.dimT > 1 ? 4 : 3, img.dimX, img.dimY, img.dimZ, img.dimT, 1, 1, 1};
  std::unique_ptr<nifti_image, void (*)(nifti_image*)> nim(
      nifti_make_new_nim(dims, int16 ? DT_INT16 : DT_FLOAT32, 0), nifti_image_free);
  if (!nim) return false;
  const double dt = medianDuration(img);
  nim->dx = nim->pixdim[1] = float(sx);
  nim->dy = nim->pixdim[2] = float(sy);
  nim->dz = nim->pixdim[3] = float(sz);
  nim->dt = nim->pixdim[4] = float(dt);
  nim->xyz_units = NIFTI_UNITS_MM;
  nim->time_units = NIFTI_UNITS_SEC;
  nim->scl_slope = float(int16 ? slope : 1.0);
  nim->scl_inter = 0.0f;
  nim->nifti_type = NIFTI_FTYPE_NIFTI1_1;
  nim->iname_offset = 352;
  mat44 m{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = float(a[std::size_t(r) * 4 + std::size_t(c)]);
  nim->qform_code = NIFTI_XFORM_SCANNER_ANAT;
  nim->sform_code = NIFTI_XFORM_SCANNER_ANAT;
  nim->sto_xyz = m;
  nim->qto_xyz = m;
  float dxq, dyq, dzq;
  nifti_mat44_to_quatern(m, &nim->quatern_b, &nim->quatern_c, &nim->quatern_d, &nim->qoffset_x,
                         &nim->qoffset_y, &nim->qoffset_z, &dxq, &dyq, &dzq, &nim->qfac);
  std::snprintf(nim->descrip, sizeof nim->descrip, "nuk %s%s%s", NUK_VERSION, *voxels ? " " : "",
                voxels);
  nifti_1_header h = nifti_convert_nim2nhdr(nim.get());
  h.vox_offset = 352.0f;
  for (int i = h.dim[0] + 1; i < 8; ++i) h.dim[i] = 1;  // unused dimensions are 1
  std::memcpy(h.magic, "n+1", 4);
  std::memset(head, 0, 352);
  static_assert(sizeof h == 348);
  std::memcpy(head, &h, sizeof h);  // and 4 zero bytes: no extensions

  return true;
}

// Commits the NIfTI and, unless names.json is empty, writes and commits its sidecar; the
// sidecar is written and flushed before either file is renamed into place, so a failure
// leaves neither.
std::string commitWithSidecar(nuk::ReplaceFile& out, const NiftiNames& names,
                              const std::string& jsonText, std::string& failedName) {
  failedName = names.reportNifti;
  if (names.json.empty()) {
    if (!out.commit()) return replaceError(out, "cannot write file");
    return "";
  }
  failedName = names.reportJson;
  nuk::ReplaceFile side(names.json.c_str(), nuk::ReplaceFile::Mode::backup);
  if (!side) return replaceError(side, "cannot create file");
  errno = 0;
  if (std::fwrite(jsonText.data(), 1, jsonText.size(), side.get()) != jsonText.size() ||
      std::fflush(side.get()) != 0) {
    const int e = errno;
    return std::string("cannot write file") + (e != 0 ? std::string(": ") + std::strerror(e) : "");
  }
  failedName = names.reportNifti;
  if (!out.commit()) return replaceError(out, "cannot write file");
  failedName = names.reportJson;
  if (!side.commit()) return replaceError(side, "cannot write file");
  return "";
}

}  // namespace

// A float as the double its shortest decimal form names (1.1f gives 1.1, not 1.10000002).
double asDouble(float f) {
  char buf[32];
  // to_chars writes no terminator, which strtod needs. The shortest form of a float is well under
  // 32 characters, so there is room for it.
  const auto r = std::to_chars(buf, buf + sizeof buf, f);
  *r.ptr = '\0';
  return std::strtod(buf, nullptr);
}

std::array<double, 16> niftiAffine(const IMG& img, const double* offsetMm) {
  std::array<double, 16> a{};
  if (imgGeometryAffine(&img, offsetMm, a.data()) != 0)
    a = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  return a;
}

std::string writeNifti(const IMG& img, const NiftiNames& names, const std::array<double, 16>& a,
                       bool int16, std::vector<std::string>& warnings, const std::string& jsonText,
                       std::string& failedName) {
  const std::string& fname = names.nifti;
  failedName = names.reportNifti;
  if (img.status != IMG_STATUS_ALLOCATED || img.dimT < 1) return "no image to write";
  const double sx = voxelSize(img.sizeX, "x", warnings);
  const double sy = voxelSize(img.sizeY, "y", warnings);
  const double sz = voxelSize(img.sizeZ, "z", warnings);

  // Scale for 16-bit output, and a check that the values can be stored.
  double slope = 1.0;
  if (int16) {
    double amax = 0.0;
    bool whole = true;
    const std::size_t n = std::size_t(img.dimX) * img.dimY * img.dimZ * img.dimT;
    for (std::size_t i = 0; i < n; ++i) {
      const double v = img.pixel[i];
      if (!std::isfinite(v)) return "voxel values that are not finite cannot be stored as int16";
      amax = std::max(amax, std::fabs(v));
      if (v != std::nearbyint(v)) whole = false;
    }
    if (!(whole && amax <= 32767.0) && amax > 0.0) slope = amax / 32767.0;
    if (float(slope) < std::numeric_limits<float>::min())
      return "values too small for --int16 (largest magnitude " + std::to_string(amax) +
             "): the scale factor would not be a normal float; convert without --int16";
  }

  unsigned char head[352];
  niftiHead(img, a, int16, slope, sx, sy, sz, "", head);

  nuk::ReplaceFile out(fname.c_str(), nuk::ReplaceFile::Mode::backup);
  if (!out) return replaceError(out, "cannot create file");
  // Compressed exactly when the name asks for .nii.gz, in any case, as the command decided.
  const bool gz = outputFormat(fname) == OutFormat::niigz;
  std::string err;
  const double inv = 1.0 / slope;
  auto toShort = [inv](float v) { return std::int16_t(std::lrint(v * inv)); };
  auto asIs = [](float v) { return v; };
  if (!gz && !out.inPlace()) {
    // A regular file: positioned writes, no copy of the whole image.
    const int fd = fileno(out.get());
    err = int16 ? writeSlabs<std::int16_t>(fd, img, head, sizeof head, toShort)
                : writeSlabs<float>(fd, img, head, sizeof head, asIs);
  } else if (int16) {
    const auto data = reorder<std::int16_t>(img, toShort);
    err = writeBytes(out, gz, head, sizeof head, data.data(), data.size() * 2);
  } else {
    const auto data = reorder<float>(img, asIs);
    err = writeBytes(out, gz, head, sizeof head, data.data(), data.size() * 4);
  }
  if (!err.empty()) return err;  // the destructor removes the temporary file
  return commitWithSidecar(out, names, jsonText, failedName);
}

std::string writeNiftiStream(const IMG& header, const NiftiNames& names,
                             const std::array<double, 16>& a, const VoxelPlan& plan,
                             const NiftiStreamOptions& how, std::span<const PlaneReader> readers,
                             std::vector<std::string>& warnings, const std::string& jsonText,
                             std::string& failedName) {
  failedName = names.reportNifti;
  if (header.dimT < 1 || header.dimZ < 1) return "no image to write";
  const double sx = voxelSize(header.sizeX, "x", warnings);
  const double sy = voxelSize(header.sizeY, "y", warnings);
  const double sz = voxelSize(header.sizeZ, "z", warnings);
  const char* type = !plan.int16 ? "float32" : plan.exact ? "int16 exact" : "int16 requantized";
  unsigned char head[352];
  if (!niftiHead(header, a, plan.int16, plan.int16 ? plan.slope : 1.0, sx, sy, sz, type, head))
    return "out of memory";

  const std::size_t pp = std::size_t(header.dimX) * header.dimY;
  const std::size_t nz = header.dimZ, nt = header.dimT;
  const std::size_t bytes = plan.int16 ? 2 : 4;
  // A piece of whole planes of about kPiece bytes of floats: in the second-level cache while
  // it is converted, written and compressed.
  constexpr std::size_t kPiece = std::size_t{256} * 1024;
  const std::size_t planes = std::clamp<std::size_t>(kPiece / (pp * 4), 1, nz);
  const double inv = 1.0 / double(plan.slope);
  const float slope = plan.slope;
  // One converter per thread: its reader and its reused buffers.
  struct Converter {
    const PlaneReader* read;
    std::vector<float> buf;
    std::vector<std::int16_t> shorts;
  };
  auto converter = [&](const PlaneReader& r) {
    return Converter{&r, std::vector<float>(planes * pp),
                     std::vector<std::int16_t>(plan.int16 ? planes * pp : 0)};
  };
  // The bytes of planes z0..z1-1 of frame t as the file stores them, in c's buffers.
  auto convert = [&](Converter& c, std::size_t t, std::size_t z0, std::size_t z1, const void*& data,
                     std::string& why) {
    const std::size_t n = (z1 - z0) * pp;
    why = (*c.read)(int(t), int(z0), int(z1), c.buf.data());
    if (!why.empty()) return false;
    data = c.buf.data();
    if (plan.int16) {
      if (plan.exact)  // k * stored recovered exactly: |k * stored| < 2^15, error < 2^-9
        for (std::size_t i = 0; i < n; ++i)
          c.shorts[i] = std::int16_t(std::lrint(double(c.buf[i]) * inv));
      else
        for (std::size_t i = 0; i < n; ++i) c.shorts[i] = requantize(c.buf[i], slope);
      data = c.shorts.data();
    }
    return true;
  };

  nuk::ReplaceFile out(names.nifti.c_str(), nuk::ReplaceFile::Mode::backup);
  if (!out) return replaceError(out, "cannot create file");
  const int fd = fileno(out.get());
  auto failed = [](int e) { return std::string("cannot write file: ") + std::strerror(e); };
  if (outputFormat(names.nifti) == OutFormat::niigz) {
    // In file order through the compressor, on this thread; the writer's threads compress.
    GzWriter gz(fd, how.level < 0 ? GzWriter::kDefaultLevel : how.level, how.threads);
    if (!gz.write(head, sizeof head)) return failed(gz.error());
    Converter c = converter(readers.front());
    std::string why;
    for (std::size_t t = 0; t < nt; ++t)
      for (std::size_t z0 = 0; z0 < nz; z0 += planes) {
        const std::size_t z1 = std::min(nz, z0 + planes);
        const void* data = nullptr;
        if (!convert(c, t, z0, z1, data, why)) return why;
        if (!gz.write(data, (z1 - z0) * pp * bytes)) return failed(gz.error());
      }
    if (!gz.finish()) return failed(gz.error());
    return commitWithSidecar(out, names, jsonText, failedName);
  }
  if (const int e = putAt(fd, head, sizeof head, 0); e != 0) return failed(e);
  // Each piece by a positioned write at its place: the readers work on frames of their own
  // (frame t by reader t mod readers), the first on this thread, the others on threads that
  // call only the reader, the conversion and pwrite. The first failure stops them all.
  std::mutex mu;
  std::string firstError;
  std::atomic<bool> stop{false};
  auto work = [&](std::size_t k) {
    Converter c = converter(readers[k]);
    std::string why;
    for (std::size_t t = k; t < nt && !stop.load(); t += readers.size())
      for (std::size_t z0 = 0; z0 < nz && !stop.load(); z0 += planes) {
        const std::size_t z1 = std::min(nz, z0 + planes);
        const void* data = nullptr;
        if (convert(c, t, z0, z1, data, why)) {
          const off_t at = off_t(sizeof head + (t * nz * pp + z0 * pp) * bytes);
          if (const int e = putAt(fd, data, (z1 - z0) * pp * bytes, at); e != 0) why = failed(e);
        }
        if (!why.empty()) {
          const std::lock_guard lock(mu);
          if (firstError.empty()) firstError = why;
          stop = true;
        }
      }
  };
  try {
    std::vector<std::jthread> threads;
    for (std::size_t k = 1; k < std::min(readers.size(), nt); ++k) threads.emplace_back(work, k);
    work(0);
  } catch (const std::system_error&) {  // a thread not started: its frames are not written
    return "cannot start a conversion thread";
  }
  if (!firstError.empty()) return firstError;
  return commitWithSidecar(out, names, jsonText, failedName);
}

namespace {

// BIDS wants the radionuclide without the hyphen ("C11").
std::string radionuclide(const IMG& img) {
  std::string n = imgIsotopeName(const_cast<IMG*>(&img));
  // An empty result makes bidsSidecar list the field as missing instead of writing "unknown".
  if (n == "unknown") return "";
  n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
  return n;
}

std::string boundedText(const char* s, std::size_t width) {
  std::string t(s, strnlen(s, width));
  while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
  return t;
}

}  // namespace

// Codes without a spelling here fall back to imgUnitName. Code 0 and unknown names give an empty
// string, which bidsSidecar reports as missing Units.
std::string bidsUnits(int unit) {
  switch (unit) {
    case 3:
      return "kBq/mL";
    case 4:
      return "s*kBq/mL";
    case 12:
      return "nCi/mL";
    case 13:
      return "MBq/mL";
    case 14:
      return "Bq/mL";
    case 15:
      return "uCi/mL";
    case 0:
      return "";
    default: {
      const std::string n = imgUnitName(unit);
      return n == "unknown" ? "" : n;
    }
  }
}

nlohmann::ordered_json bidsSidecar(const IMG& img, const HeaderFacts& facts,
                                   std::vector<std::string>& missing) {
  nlohmann::ordered_json j;
  missing.push_back("Manufacturer");
  if (img.scanner > 0)
    j["ManufacturersModelName"] = "ECAT system type " + std::to_string(img.scanner);
  else
    missing.push_back("ManufacturersModelName");
  if (const auto u = bidsUnits(img.unit); !u.empty())
    j["Units"] = u;
  else
    missing.push_back("Units");
  if (const auto tracer =
          toUtf8(boundedText(img.radiopharmaceutical, sizeof img.radiopharmaceutical));
      !tracer.empty())
    j["TracerName"] = tracer;
  else
    missing.push_back("TracerName");
  if (const auto r = radionuclide(img); !r.empty())
    j["TracerRadionuclide"] = r;
  else
    missing.push_back("TracerRadionuclide");
  for (const char* f :
       {"InjectedRadioactivity", "InjectedRadioactivityUnits", "InjectedMass", "InjectedMassUnits",
        "SpecificRadioactivity", "SpecificRadioactivityUnits", "ModeOfAdministration"})
    missing.push_back(f);
  std::tm tm{};
  if (img.scanStart > 0 && localtime_r(&img.scanStart, &tm) != nullptr) {
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &tm);
    j["TimeZero"] = clock;
    j["ScanStart"] = 0;
  } else {
    missing.push_back("TimeZero");
    missing.push_back("ScanStart");
  }
  if (facts.hasInjectionStart && j.contains("TimeZero"))
    j["InjectionStart"] = facts.injectionStart;
  else
    missing.push_back("InjectionStart");
  std::vector<double> start, duration, factor;
  for (int t = 0; t < img.dimT; ++t) {
    start.push_back(asDouble(img.frameStart[t]));
    duration.push_back(asDouble(img.frameEnd[t] - img.frameStart[t]));
    factor.push_back(asDouble(img.decayCorrFactor[t]));
  }
  j["FrameTimesStart"] = start;
  j["FrameDuration"] = duration;
  missing.push_back("AcquisitionMode");
  j["ImageDecayCorrected"] = img.decayCorrected == 1;
  j["DecayCorrectionFactor"] = factor;
  // ECAT decay factors are relative to the scan start, which is TimeZero here.
  if (img.decayCorrected == 1 && j.contains("TimeZero"))
    j["ImageDecayCorrectionTime"] = 0;
  else
    missing.push_back("ImageDecayCorrectionTime");
  for (const char* f : {"ReconMethodName", "ReconMethodParameterLabels", "ReconFilterType",
                        "ReconFilterSize", "AttenuationCorrection"})
    missing.push_back(f);
  j["ConversionSoftware"] = "nuk";
  j["ConversionSoftwareVersion"] = NUK_VERSION;
  return j;
}

}  // namespace nukcmd
