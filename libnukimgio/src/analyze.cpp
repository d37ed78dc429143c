// SPDX-License-Identifier: LGPL-2.1-or-later
// Analyze 7.5 pairs: the header as a layout table over the shared header codec, the voxels
// through one data-type table, the geometry through the axis maps of nuk/axes.hpp.
#include "libnukimgio/analyze.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "ecat_codec.hpp"
#include "imgfile.hpp"
#include "libnukimgio/halflife.h"
#include "libnukimgio/imgfile.h"
#include "libnukimgio/imggeom.h"
#include "libnukimgio/sifio.h"
#include "nuk/axes.hpp"
#include "nuk/blockio.hpp"
#include "nuk/byteorder.hpp"
#include "nuk/memory.hpp"
#include "nuk/replace.hpp"
#include "nuk/text.hpp"

namespace {

using nuk::ecat::Field;
using nuk::imgfile::fail;

// Reads and writes images as an Analyze pair, a .hdr file and a .img file, with frame times taken
// from a .sif beside them when one exists. Reading decodes the header, checks dimensions, voxel
// type and data size against it, and only then prepares the record and copies voxels. Writing
// picks 16-bit or float storage, completes both files under temporary names and then renames them,
// data first. In both directions the voxel order comes from strides that keep each voxel's world
// position. The public functions and the nuk::imgfile hooks share the same header and pair
// helpers.
constexpr std::size_t kHeaderBytes = 348;

#define FA(m, off, enc) NUK_ECAT_FIELD(AnaHeader, m, off, enc)
// Each entry ties a member to its byte offset in the file, so padding in the struct has no effect
// on the format. Offsets follow from the sizes: dim holds 8 values of 2 bytes from 40, so
// vox_units starts at 56; pixdim holds 8 values of 4 bytes from 76, so vox_offset starts at 108.
constexpr Field kHeaderFields[] = {
    FA(sizeof_hdr, 0, int32),    FA(data_type, 4, text),       FA(db_name, 14, text),
    FA(extents, 32, int32),      FA(session_error, 36, int16), FA(regular, 38, text),
    FA(hkey_un0, 39, text),      FA(dim, 40, int16),           FA(vox_units, 56, text),
    FA(cal_units, 60, text),     FA(unused1, 68, int16),       FA(datatype, 70, int16),
    FA(bitpix, 72, int16),       FA(dim_un0, 74, int16),       FA(pixdim, 76, real32),
    FA(vox_offset, 108, real32), FA(funused1, 112, real32),    FA(funused2, 116, real32),
    FA(funused3, 120, real32),   FA(cal_max, 124, real32),     FA(cal_min, 128, real32),
    FA(compressed, 132, real32), FA(verified, 136, real32),    FA(glmax, 140, int32),
    FA(glmin, 144, int32),       FA(descrip, 148, text),       FA(aux_file, 228, text),
    FA(orient, 252, text),       FA(originator, 253, text),    FA(generated, 263, text),
    FA(scannum, 273, text),      FA(patient_id, 283, text),    FA(exp_date, 293, text),
    FA(exp_time, 303, text),     FA(hist_un0, 313, text),      FA(views, 316, int32),
    FA(vols_added, 320, int32),  FA(start_field, 324, int32),  FA(field_skip, 328, int32),
    FA(omax, 332, int32),        FA(omin, 336, int32),         FA(smax, 340, int32),
    FA(smin, 344, int32),
};
#undef FA
// A wrong entry in the table stops the build here, before any header can be misread.
static_assert(nuk::ecat::validLayout<AnaHeader>(kHeaderFields, kHeaderBytes));
constexpr nuk::ecat::Layout<AnaHeader, kHeaderBytes> kLayout{kHeaderFields};

// Reals are IEEE in either byte order, so the order is all that varies between files.
constexpr nuk::ecat::NumberForm formOf(std::endian order) noexcept {
  return {order, nuk::ecat::RealForm::ieee};
}

// The voxel types read; 4 and 16 are also written.
struct VoxelType {
  short code;
  // Checked against the header's bitpix and divided by 8 for the bytes per voxel.
  short bits;
  // Reads one voxel at p, swapping bytes when order differs from the machine's.
  float (*load)(const std::byte* p, std::endian order) noexcept;
};

template <class T>
float loadAs(const std::byte* p, std::endian order) noexcept {
  // Float holds whole numbers exactly up to 2^24, so larger 32-bit integers and many doubles are
  // rounded: 16777217 becomes 16777216.
  return static_cast<float>(nuk::load<T>(p, order));
}

constexpr VoxelType kTypes[] = {
    {ANALYZE_DT_UNSIGNED_CHAR, 8, loadAs<std::uint8_t>},
    {ANALYZE_DT_SIGNED_SHORT, 16, loadAs<std::int16_t>},
    {ANALYZE_DT_SIGNED_INT, 32, loadAs<std::int32_t>},
    {ANALYZE_DT_FLOAT, 32, loadAs<float>},
    {ANALYZE_DT_DOUBLE, 64, loadAs<double>},
};

// A bitpix of 0 counts as not stated and passes. Any other value must agree with the type, so a
// signed short with bitpix 8 gives null, as does a datatype outside the table.
const VoxelType* voxelType(const AnaHeader& h) noexcept {
  for (const VoxelType& t : kTypes)
    if (t.code == h.datatype) return h.bitpix == 0 || h.bitpix == t.bits ? &t : nullptr;
  return nullptr;
}

// The names of a pair: the part before ".hdr" or ".img" (either case), else the whole name.
struct PairNames {
  std::string hdr, img, sif;
};

// "scan.HDR" gives scan.hdr, scan.img and scan.sif; "scan.v2" keeps its whole name and gives
// scan.v2.hdr. False means no usable name or no memory, and out may then be partly filled.
bool pairNames(const char* name, PairNames& out) noexcept {
  try {
    std::string base = name;
    // Strictly more than 4, so a name that is nothing but ".hdr" is kept as a base name and not
    // cut to an empty one.
    if (base.size() > 4) {
      std::string tail = base.substr(base.size() - 4);
      for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (tail == ".hdr" || tail == ".img") base.resize(base.size() - 4);
    }
    // Catches an empty name, a folder path, and input such as "dir/.img", whose base is "dir/".
    if (base.empty() || base.back() == '/') return false;
    out.hdr = base + ".hdr";
    out.img = base + ".img";
    out.sif = base + ".sif";
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

struct FileCloser {
  // unique_ptr does not call its deleter on a null pointer, so a failed fopen never reaches
  // fclose.
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Finds the byte order from the header's own first number, which must read as 348. Those bytes are
// 5C 01 00 00 in a little-endian file and 00 00 01 5C in a big-endian one, so at most one order
// matches. h and order are set only on success.
int readHeader(const char* hdrName, AnaHeader& h, std::endian& order) noexcept {
  File fp(std::fopen(hdrName, "rb"));
  if (!fp) return IMGFILE_CANNOT_OPEN;
  std::array<std::byte, kHeaderBytes> raw;
  // A file shorter than the header is reported as unsupported, not as a read failure.
  if (nuk::readBlocks(fp.get(), 1, raw) != nuk::Io::ok) return IMGFILE_UNSUPPORTED;
  if (nuk::load<std::int32_t, std::endian::little>(raw.data()) == kHeaderBytes)
    order = std::endian::little;
  else if (nuk::load<std::int32_t, std::endian::big>(raw.data()) == kHeaderBytes)
    order = std::endian::big;
  else
    return IMGFILE_UNSUPPORTED;
  nuk::ecat::decode(kLayout, std::span<const std::byte, kHeaderBytes>(raw), h, formOf(order));
  return IMGFILE_OK;
}

// The image's sizes: columns, rows, planes, frames.
int dimensionsOf(const AnaHeader& h, std::array<int, 4>& n) noexcept {
  if (h.dim[0] < 1 || h.dim[0] > 7) return IMGFILE_DIMENSION;
  for (int d = 1; d <= 7; ++d) {
    const int v = d <= h.dim[0] ? h.dim[d] : 1;
    if (d <= 4) {
      if (v < 1 || v > IMG_MAX_DIMENSION) return IMGFILE_DIMENSION;
      n[static_cast<std::size_t>(d - 1)] = v;
    } else if (v != 1) {
      return IMGFILE_DIMENSION;
    }
  }
  return IMGFILE_OK;
}

// The axes of the record's geometry, imgGeometryAffine's for its patient orientation (only
// their directions matter here: the volume offsets are not carried).
bool recordAxes(const IMG& img, nuk::GridAxes& out) noexcept {
  IMG probe{};
  // imgGeometryAffine refuses a record with a zero dimension, so the probe is a single voxel of 1
  // mm. Its centre falls on the origin, which leaves pure directions in the affine.
  probe.dimX = probe.dimY = probe.dimZ = 1;
  probe.sizeX = probe.sizeY = probe.sizeZ = 1.0f;
  probe.patientOrientation = img.patientOrientation;
  std::array<double, 16> a{};
  return imgGeometryAffine(&probe, nullptr, a.data()) == 0 && nuk::gridAxesOf(a, out);
}

// The axes of an Analyze grid: x against the first index, y and z along the next two; a
// negative pixdim reverses its axis.
nuk::GridAxes analyzeAxes(const float pixdim[8]) noexcept {
  nuk::GridAxes g;
  for (int c = 0; c < 3; ++c) {
    const float p = pixdim[c + 1];
    g.world[static_cast<std::size_t>(c)] = c;
    g.sign[static_cast<std::size_t>(c)] = (c == 0 ? -1 : 1) * (p < 0.0f ? -1 : 1);
    g.size[static_cast<std::size_t>(c)] = std::isfinite(p) && p != 0.0f ? std::fabs(p) : 0.0;
  }
  return g;
}

// Bytes of a frame, a whole file's data, checked against overflow.
bool dataBytes(const std::array<int, 4>& n, std::size_t bytesPerVoxel, std::size_t& frame,
               std::size_t& total) noexcept {
  std::size_t v = 1;
  for (int d = 0; d < 3; ++d)
    if (!nuk::checkedMul(v, static_cast<std::size_t>(n[static_cast<std::size_t>(d)]), v))
      return false;
  return nuk::checkedMul(v, bytesPerVoxel, frame) &&
         nuk::checkedMul(frame, static_cast<std::size_t>(n[3]), total);
}

int unitOf(const AnaHeader& h) noexcept {
  // One byte more than the field, because a unit name may fill cal_units with no terminator.
  char text[sizeof h.cal_units + 1];
  nuk::copyField(text, h.cal_units, sizeof h.cal_units);
  if (text[0] == '\0') return 0;
  // Case is ignored. An empty or unrecognised text gives unit 0.
  for (int u = 1; u <= 15; ++u)
    if (strcasecmp(text, imgUnitName(u)) == 0) return u;
  return 0;
}

// Frame times, isotope and scan start from the SIF beside the pair, when there is one; the
// file holds frames frames, the record those from first (0-based) on.
int readSif(const std::string& name, int frames, int first, IMG& img) noexcept {
  if (access(name.c_str(), F_OK) != 0) return IMGFILE_OK;
  SIF sif;
  // sifRead empties the record before filling it, so the record has to be initialised first.
  sifInit(&sif);
  int rc = IMGFILE_OK;
  if (sifRead(name.c_str(), &sif) != 0 || sif.frameCount != frames) {
    rc = IMGFILE_FRAME;
  } else {
    for (int t = 0; t < img.dimT; ++t) {
      // When only frame 3 is read, first is 2 and the record's frame 0 takes SIF row 2.
      const int f = first + t;
      img.frameStart[t] = static_cast<float>(sif.frameStart[f]);
      img.frameEnd[t] = static_cast<float>(sif.frameEnd[f]);
      img.frameMid[t] = static_cast<float>(0.5 * (sif.frameStart[f] + sif.frameEnd[f]));
    }
    img.isotopeHalflife = static_cast<float>(imgIsotopeHalflife(sif.isotope));
    img.scanStart = sif.scanStart;
    // The header's db_name has priority; the SIF's study number fills in only when that was empty.
    if (img.idCode[0] == '\0') nuk::copyField(img.idCode, sif.studyNumber, sizeof sif.studyNumber);
  }
  sifEmpty(&sif);
  return rc;
}

// frame: 0 the whole study, else the position (1-based) of the one frame to read.
int readPair(const char* name, IMG& img, int frame) noexcept {
  PairNames names;
  if (!pairNames(name, names)) return fail(&img, IMGFILE_FAULT);
  AnaHeader h{};
  std::endian order{};
  if (int rc = readHeader(names.hdr.c_str(), h, order); rc != 0) return fail(&img, rc);
  std::array<int, 4> n{};
  if (int rc = dimensionsOf(h, n); rc != 0) return fail(&img, rc);
  const VoxelType* type = voxelType(h);
  if (type == nullptr) return fail(&img, IMGFILE_DATA_TYPE);
  const std::size_t bpv = static_cast<std::size_t>(type->bits / 8);
  std::size_t frameBytes = 0, total = 0;
  if (!dataBytes(n, bpv, frameBytes, total)) return fail(&img, IMGFILE_DIMENSION);
  const double off = h.vox_offset;
  // Written as a negated condition so that NaN is refused too. Negative and fractional offsets
  // also fail, and the 2^52 limit keeps the offset exact as a double and within a 64-bit integer.
  if (!(off >= 0.0 && off <= 0x1p52 && off == std::floor(off)))
    return fail(&img, IMGFILE_MATRIX_DATA);

  File fp(std::fopen(names.img.c_str(), "rb"));
  if (!fp) return fail(&img, IMGFILE_CANNOT_OPEN);
  const std::int64_t size = nuk::streamSize(fp.get());
  // Subtracting the offset from the size avoids a sum that could overflow; the earlier test keeps
  // the difference from going below zero. The data of all frames must be present even when one is
  // read, while extra bytes at the end are accepted.
  if (size < 0 || static_cast<double>(size) < off ||
      static_cast<std::uint64_t>(size) - static_cast<std::uint64_t>(off) < total)
    return fail(&img, IMGFILE_MATRIX_DATA);

  // The record's axes from the Analyze axes: the same world positions.
  const nuk::GridAxes ana = analyzeAxes(h.pixdim);
  nuk::GridAxes rec;
  IMG code0{};  // the record read gets patient orientation 0
  if (!recordAxes(code0, rec)) return fail(&img, IMGFILE_FAULT);
  // With positive pixdim the file runs left, anterior and superior, and orientation 0 runs the
  // opposite way on all three axes. Record voxel (0, 0, 0) is then the file's last voxel: for 4 x
  // 3 x 2 voxels of 2 bytes, byte 46 of the frame.
  const nuk::AxisMap map = nuk::axisMapBetween(ana, rec);
  const std::array<int, 3> anaDims = {n[0], n[1], n[2]};
  // Strides are in bytes here because they index the raw frame buffer; writePair uses them in
  // voxels.
  const nuk::MappedStrides ms = nuk::mappedStrides(map, anaDims, static_cast<long long>(bpv));
  const int nx = ms.targetDims[0], ny = ms.targetDims[1], nz = ms.targetDims[2];

  if (frame > n[3]) return fail(&img, IMGFILE_FRAME);
  const int first = frame > 0 ? frame - 1 : 0;
  // Storage is requested only now, so a header that claims more data than the file holds fails
  // before any image allocation.
  if (int rc = nuk::imgfile::prepare(&img, nz, ny, nx, frame > 0 ? 1 : n[3]); rc != 0)
    return fail(&img, rc);
  img.type = IMG_TYPE_IMAGE;
  img.fileFormat = IMG_FORMAT_ANALYZE;
  img.savedDataType = h.datatype;
  img.patientOrientation = 0;
  img.unit = static_cast<signed char>(unitOf(h));
  auto sizeOf = [&](int t) {
    // map.from names the file axis behind each record axis, so a size follows its axis if axes are
    // exchanged.
    return static_cast<float>(
        ana.size[static_cast<std::size_t>(map.from[static_cast<std::size_t>(t)])]);
  };
  img.sizeX = sizeOf(0);
  img.sizeY = sizeOf(1);
  img.sizeZ = sizeOf(2);
  nuk::copyField(img.idCode, h.db_name, sizeof h.db_name);
  nuk::copyField(img.freeText, h.descrip, sizeof h.descrip);
  for (int z = 0; z < nz; ++z) img.planeNumber[z] = z + 1;
  for (int t = 0; t < img.dimT; ++t) img.decayCorrFactor[t] = 1.0f;
  // Runs after prepare, whose frame arrays it fills, and after idCode is set, which it tests for
  // being empty.
  if (int rc = readSif(names.sif, n[3], first, img); rc != 0) return fail(&img, rc);

  // funused1 is used as a scale factor. Zero or a value that is not finite means no scaling; a
  // stored 200 with factor 0.5 reads as 100.
  const float slope =
      std::isfinite(h.funused1) && h.funused1 != 0.0f && h.funused1 != 1.0f ? h.funused1 : 1.0f;
  nuk::CBuffer<std::byte> buf = nuk::mallocBuffer<std::byte>(frameBytes);
  if (!buf) return fail(&img, IMGFILE_NO_MEMORY);
  // Frame 3 starts two frames in: with an offset of 0 and 2064384 bytes per frame, at byte
  // 4128768. Later frames are read on from there without another seek.
  const double at = off + static_cast<double>(frameBytes) * first;
  if (fseeko(fp.get(), static_cast<off_t>(at), SEEK_SET) != 0)
    return fail(&img, IMGFILE_MATRIX_DATA);
  for (int t = 0; t < img.dimT; ++t) {
    if (std::fread(buf.get(), 1, frameBytes, fp.get()) != frameBytes)
      return fail(&img, IMGFILE_MATRIX_DATA);
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y) {
        // Start of one record row in the buffer. Strides may be negative, with base placed so that
        // every voxel still falls inside the frame.
        const long long row = ms.base + z * ms.st[2] + y * ms.st[1];
        float** curves = img.m[z][y];
        for (int x = 0; x < nx; ++x) {
          const float v = type->load(buf.get() + row + x * ms.st[0], order);
          curves[x][t] = slope == 1.0f ? v : v * slope;
        }
      }
  }
  img.statusMessage = nuk::imgfile::statusText(IMGFILE_OK);
  return IMGFILE_OK;
}

int writeHeaderTo(nuk::ReplaceFile& out, const AnaHeader& h) noexcept {
  // The machine's own byte order is used, the same as for the voxels in writePair; readPair
  // applies the order it finds in the header to both files.
  const auto block = nuk::ecat::encodeBlock(kLayout, h, formOf(std::endian::native));
  return std::fwrite(block.data(), 1, block.size(), out.get()) == block.size() ? IMGFILE_OK
                                                                               : IMGFILE_WRITE;
}

int openError(const nuk::ReplaceFile& f) noexcept {
  return f.error() == nuk::ReplaceFile::Error::badArgument ? IMGFILE_FAULT : IMGFILE_CANNOT_OPEN;
}

// True when every voxel is a whole number that 16 bits hold; the range found on the way.
bool exactInt16(const IMG& img, int& lo, int& hi) noexcept {
  const std::size_t n = static_cast<std::size_t>(img.dimZ) * img.dimY * img.dimX;
  float mn = 0.0f, mx = 0.0f;
  for (std::size_t v = 0; v < n; ++v)
    for (int t = 0; t < img.dimT; ++t) {
      const float f = img.column[v][t];
      // The negated range test also rejects NaN, for which both comparisons are false.
      if (!(f >= -32768.0f && f <= 32767.0f) || f != std::nearbyint(f)) return false;
      // Seeds the range from the first value: data between 5 and 900 would otherwise report a
      // minimum of 0.
      if (v == 0 && t == 0) mn = mx = f;
      mn = f < mn ? f : mn;
      mx = f > mx ? f : mx;
    }
  lo = static_cast<int>(mn);
  hi = static_cast<int>(mx);
  return true;
}

// Leaves the record unchanged and returns a code; imgWriteAnalyze sets the status message. Until
// the first commit nothing has been renamed over an existing pair.
int writePair(const char* name, const IMG& img) noexcept {
  if (img.status != IMG_STATUS_ALLOCATED || img.dimX < 1 || img.dimY < 1 || img.dimZ < 1 ||
      img.dimT < 1 || img.column == nullptr)
    return IMGFILE_FAULT;
  PairNames names;
  if (!pairNames(name, names)) return IMGFILE_FAULT;

  // Where each record voxel goes: the Analyze axes that keep its world position.
  nuk::GridAxes rec;
  if (!recordAxes(img, rec)) return IMGFILE_FAULT;
  // Positive sizes on all three axes ask for the plain Analyze directions, so the orientation is
  // expressed by the order of the voxels and not by negative pixdim values.
  const float unit[8] = {0, 1, 1, 1, 0, 0, 0, 0};
  const nuk::AxisMap map = nuk::axisMapBetween(rec, analyzeAxes(unit));
  const std::array<int, 3> recDims = {img.dimX, img.dimY, img.dimZ};
  const nuk::MappedStrides ms = nuk::mappedStrides(map, recDims);

  int lo = 0, hi = 0;
  const bool asInt16 = exactInt16(img, lo, hi);
  AnaHeader h{};
  h.sizeof_hdr = static_cast<int>(kHeaderBytes);
  h.extents = 16384;
  h.regular = 'r';
  // A single frame is declared as three-dimensional, though dim[4] is still set to 1. dimensionsOf
  // reads one frame in either case.
  h.dim[0] = static_cast<short>(img.dimT > 1 ? 4 : 3);
  for (int t = 0; t < 3; ++t)
    h.dim[t + 1] = static_cast<short>(ms.targetDims[static_cast<std::size_t>(t)]);
  h.dim[4] = static_cast<short>(img.dimT);
  for (int d = 5; d < 8; ++d) h.dim[d] = 1;
  const float sizes[3] = {img.sizeX, img.sizeY, img.sizeZ};
  // Sizes are reordered with the axes, the reverse of what readPair does.
  for (int t = 0; t < 3; ++t) h.pixdim[t + 1] = sizes[map.from[static_cast<std::size_t>(t)]];
  h.datatype = asInt16 ? ANALYZE_DT_SIGNED_SHORT : ANALYZE_DT_FLOAT;
  h.bitpix = asInt16 ? 16 : 32;
  // For float data both stay 0 from the initialisation.
  if (asInt16) {
    h.glmax = hi;
    h.glmin = lo;
  }
  std::memcpy(h.vox_units, "mm", 2);
  // A unit name too long for the field is left out, not cut short, and reads back as unit 0. A
  // name that fills the field has no terminator, which unitOf allows for.
  if (const char* u = imgUnitName(img.unit); img.unit != 0 && std::strlen(u) <= sizeof h.cal_units)
    std::memcpy(h.cal_units, u, std::strlen(u));
  std::memcpy(h.db_name, img.idCode, nuk::fieldLength(img.idCode, sizeof img.idCode));
  std::memcpy(h.descrip, img.freeText,
              std::min(nuk::fieldLength(img.freeText, sizeof img.freeText), sizeof h.descrip));

  const std::size_t bpv = asInt16 ? 2 : 4;
  const std::size_t voxels = static_cast<std::size_t>(img.dimX) * img.dimY * img.dimZ;
  nuk::CBuffer<std::byte> buf = nuk::mallocBuffer<std::byte>(voxels * bpv);
  if (!buf) return IMGFILE_NO_MEMORY;

  // Both files complete under temporary names before either is renamed into place.
  nuk::ReplaceFile data(names.img.c_str(), nuk::ReplaceFile::Mode::backupOnCommit);
  if (!data) return openError(data);
  const int ax = ms.targetDims[0], ay = ms.targetDims[1], az = ms.targetDims[2];
  for (int t = 0; t < img.dimT; ++t) {
    std::byte* p = buf.get();
    for (int k = 0; k < az; ++k)
      for (int j = 0; j < ay; ++j) {
        const long long row = ms.base + k * ms.st[2] + j * ms.st[1];
        for (int i = 0; i < ax; ++i, p += bpv) {
          // column is indexed by voxel, so these strides count voxels. The cast to 16 bits loses
          // nothing, because exactInt16 has checked every value.
          const float v = img.column[row + i * ms.st[0]][t];
          if (asInt16)
            nuk::store<std::int16_t, std::endian::native>(p, static_cast<std::int16_t>(v));
          else
            nuk::store<float, std::endian::native>(p, v);
        }
      }
    if (std::fwrite(buf.get(), 1, voxels * bpv, data.get()) != voxels * bpv) return IMGFILE_WRITE;
  }
  nuk::ReplaceFile head(names.hdr.c_str(), nuk::ReplaceFile::Mode::backupOnCommit);
  if (!head) return openError(head);
  if (int rc = writeHeaderTo(head, h); rc != 0) return rc;
  struct stat old {};
  // Must be asked before the commit, after which the new file stands under this name. lstat looks
  // at the name itself, so a symbolic link counts as present even if its target is gone.
  const bool hadData = lstat(names.img.c_str(), &old) == 0;
  // If this rename fails, the header has not been committed either, so the new header never stands
  // beside old data.
  if (!data.commit()) return IMGFILE_WRITE;
  if (!head.commit()) {
    // The old pair stands again: the old data file back from its backup, or the new one
    // removed when there was none.
    const std::string backup = names.img + "%";
    if (hadData)
      (void)std::rename(backup.c_str(), names.img.c_str());
    else
      (void)std::remove(names.img.c_str());
    return IMGFILE_WRITE;
  }
  return IMGFILE_OK;
}

}  // namespace

namespace nuk::imgfile {

// The extension is required here, though anaIsAnalyze would also accept a bare base name. The
// stream goes unused because the pair is opened by name.
bool isAnalyzePair(std::FILE*, const char* fname) noexcept {
  if (fname == nullptr) return false;
  const std::size_t n = std::strlen(fname);
  if (n < 5 || (strcasecmp(fname + n - 4, ".hdr") != 0 && strcasecmp(fname + n - 4, ".img") != 0))
    return false;
  return anaIsAnalyze(fname) == 1;
}

int readAnalyzePair(std::FILE*, const char* fname, IMG* img, int frame) noexcept {
  return readPair(fname, *img, frame);
}

int writeAnalyzePair(const char* fname, const IMG* img) noexcept { return writePair(fname, *img); }

// Numbers come from the header alone, without opening the .img file: four frames give 1, 2, 3, 4.
// out is untouched when the header is refused.
int frameNumbersAnalyze(std::FILE*, const char* fname, std::vector<int>& out) noexcept {
  PairNames names;
  if (!pairNames(fname, names)) return IMGFILE_FAULT;
  AnaHeader h{};
  std::endian order{};
  std::array<int, 4> n{};
  if (int rc = readHeader(names.hdr.c_str(), h, order); rc != 0) return rc;
  if (int rc = dimensionsOf(h, n); rc != 0) return rc;
  try {
    out.clear();
    for (int t = 1; t <= n[3]; ++t) out.push_back(t);
  } catch (const std::bad_alloc&) {
    return IMGFILE_NO_MEMORY;
  }
  return IMGFILE_OK;
}

}  // namespace nuk::imgfile

extern "C" int anaReadHeader(const char* hdrName, AnaHeader* h, int* littleEndian) {
  if (IMG_TEST) std::printf("anaReadHeader(%s, *h, *littleEndian)\n", hdrName ? hdrName : "");
  if (hdrName == nullptr || h == nullptr) return IMGFILE_FAULT;
  // Decoded into a temporary so that the caller's header stays as it was on failure. littleEndian
  // may be null.
  AnaHeader tmp{};
  std::endian order{};
  if (int rc = readHeader(hdrName, tmp, order); rc != 0) return rc;
  *h = tmp;
  if (littleEndian != nullptr) *littleEndian = order == std::endian::little ? 1 : 0;
  return IMGFILE_OK;
}

// The fields are written as given, so sizeof_hdr must be 348 or readHeader will not accept the
// file again.
extern "C" int anaWriteHeader(const char* hdrName, const AnaHeader* h) {
  if (IMG_TEST) std::printf("anaWriteHeader(%s, *h)\n", hdrName ? hdrName : "");
  if (hdrName == nullptr || h == nullptr) return IMGFILE_FAULT;
  nuk::ReplaceFile out(hdrName, nuk::ReplaceFile::Mode::backup);
  if (!out) return openError(out);
  if (int rc = writeHeaderTo(out, *h); rc != 0) return rc;
  return out.commit() ? IMGFILE_OK : IMGFILE_WRITE;
}

// Judges by the header alone; a missing or short .img file shows up only when the pair is read.
// Any failure, including a null name, gives 0.
extern "C" int anaIsAnalyze(const char* name) {
  if (name == nullptr) return 0;
  PairNames names;
  if (!pairNames(name, names)) return 0;
  AnaHeader h{};
  std::endian order{};
  std::array<int, 4> n{};
  return readHeader(names.hdr.c_str(), h, order) == 0 && dimensionsOf(h, n) == 0 &&
                 voxelType(h) != nullptr
             ? 1
             : 0;
}

extern "C" int imgReadAnalyze(const char* name, IMG* img) {
  if (IMG_TEST) std::printf("imgReadAnalyze(%s, *img)\n", name ? name : "");
  if (img == nullptr) return IMGFILE_FAULT;
  // The status has to be valid before anything else is done, since it decides whether the record
  // holds storage to release.
  if (name == nullptr || img->status < IMG_STATUS_INITIALIZED) return fail(img, IMGFILE_FAULT);
  // Data already held is released even if the read then fails.
  if (img->status >= IMG_STATUS_ALLOCATED) imgEmpty(img);
  return readPair(name, *img, 0);
}

extern "C" int imgWriteAnalyze(const char* name, IMG* img) {
  if (IMG_TEST) std::printf("imgWriteAnalyze(%s, *img)\n", name ? name : "");
  if (img == nullptr) return IMGFILE_FAULT;
  const int rc = name == nullptr ? IMGFILE_FAULT : writePair(name, *img);
  // Set on success and on failure alike; the voxel data and other fields are not changed.
  img->statusMessage = nuk::imgfile::statusText(rc);
  return rc;
}
