// SPDX-License-Identifier: LGPL-2.1-or-later
// ECAT 6.3 files to and from IMG records: one matrix per plane and frame.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "ecat_pixels.hpp"
#include "ecat_types.hpp"
#include "imgfile.hpp"
#include "libnukimgio/ecat63ml.h"
#include "libnukimgio/ecat63r.h"
#include "libnukimgio/ecat63w.h"
#include "libnukimgio/halflife.h"
#include "nuk/blockio.hpp"
#include "nuk/byteorder.hpp"
#include "nuk/memory.hpp"
#include "nuk/replace.hpp"

namespace nuk::imgfile {

namespace {

// ECAT 6.3 unit codes and the IMG codes they become.
struct UnitPair {
  int ecat, img;
};
// No code appears twice in either column, so the table works in both directions: ECAT 13 becomes
// 4, and 4 becomes 13 again. A new pair must keep that property, because both searches stop at the
// first match.
constexpr UnitPair kUnits[] = {{10, 3}, {13, 4}, {2, 1},  {3, 15}, {7, 12},
                               {9, 14}, {11, 6}, {15, 5}, {16, 11}};

// 0 stands for a code with no partner. readEcat63 relies on it to try the main header when the
// subheader gives no unit.
int unitFromEcat(int code) noexcept {
  for (const UnitPair& u : kUnits)
    if (u.ecat == code) return u.img;
  return 0;
}
int unitToEcat(int code) noexcept {
  for (const UnitPair& u : kUnits)
    if (u.img == code) return u.ecat;
  return 0;
}

// Frees the matrix list on each return path of the reader. Copying is forbidden because two copies
// would release the same entries.
struct List {
  Ecat63Matlist l;
  List() noexcept { ecat63InitMatlist(&l); }
  ~List() { ecat63EmptyMatlist(&l); }
  List(const List&) = delete;
  List& operator=(const List&) = delete;
};

// The subheader fields a frame and the header take, of either kind.
struct Sub {
  // The defaults count: each header kind fills only part of this. A scan leaves decay at 1 and
  // units and pixel sizes at 0; an image leaves sampleDistance and halflife at 0.
  int dataType = 0, dim1 = 0, dim2 = 0;
  double startMs = 0, durationMs = 0;
  float decay = 1.0f;
  float scale = 1.0f;  // stored value to voxel value
  int units = 0;
  float pixelSize = 0, sliceWidth = 0, zoom = 0, sampleDistance = 0, halflife = 0;
};

Sub fromImage(const Ecat63Imageheader& h) noexcept {
  Sub s;
  s.dataType = h.data_type;
  s.dim1 = h.dimension_1;
  s.dim2 = h.dimension_2;
  s.startMs = h.frame_start_time;
  s.durationMs = h.frame_duration;
  // A factor of 0 or below is taken as "no correction".
  s.decay = h.decay_corr_fctr > 0.0f ? h.decay_corr_fctr : 1.0f;
  // As ecat63ReadImageMatrix scales: quant_scale, times the calibration factor when above 0.
  s.scale = h.quant_scale;
  if (static_cast<double>(h.ecat_calibration_fctr) > 0.0)
    s.scale = s.scale * h.ecat_calibration_fctr;
  s.units = h.quant_units;
  s.pixelSize = h.pixel_size;
  s.sliceWidth = h.slice_width;
  s.zoom = h.recon_scale;
  return s;
}

Sub fromScan(const Ecat63Scanheader& h) noexcept {
  Sub s;
  s.dataType = h.data_type;
  s.dim1 = h.dimension_1;
  s.dim2 = h.dimension_2;
  s.startMs = h.frame_start_time;
  s.durationMs = h.frame_duration;
  s.sampleDistance = h.sample_distance;
  s.halflife = h.isotope_halflife;
  s.scale = h.scale_factor;
  return s;
}

// Code 4 of the header readers is passed on as an unsupported data type, so the user learns more
// than that a subheader failed.
int subheaderCode(int rc) noexcept { return rc == 4 ? IMGFILE_DATA_TYPE : IMGFILE_SUBHEADER; }

// Hides the difference between image and scan subheaders from the reader. s is filled even when
// the library call fails, so the result must be tested before s is used.
int readSubheader(std::FILE* fp, bool raw, std::int64_t block, Sub& s) noexcept {
  const int blk = static_cast<int>(block);
  int rc;
  if (raw) {
    Ecat63Scanheader h{};
    rc = ecat63ReadScanheader(fp, blk, &h);
    s = fromScan(h);
  } else {
    Ecat63Imageheader h{};
    rc = ecat63ReadImageheader(fp, blk, &h);
    s = fromImage(h);
  }
  return rc == 0 ? 0 : subheaderCode(rc);
}

}  // namespace

// Works from cheap checks to expensive ones: main header, directory, placement, first subheader,
// block counts, and only then the allocation in prepare. Up to that call img is not touched. A
// failure inside the pixel loop leaves it half filled, and the caller's fail has to clear it.
int readEcat63(std::FILE* fp, IMG* img, int frame) noexcept {
  Ecat63Mainheader mh;
  if (ecat63ReadMainheader(fp, &mh) != 0) return IMGFILE_UNSUPPORTED;
  bool raw;
  if (mh.file_type == ECAT63_IMAGE_DATA)
    raw = false;
  else if (mh.file_type == ECAT63_RAW_DATA)
    raw = true;
  else
    return IMGFILE_UNSUPPORTED;

  List list;
  const int lrc = ecat63ReadMatlist(fp, &list.l);
  if (lrc == 4) return IMGFILE_NO_MEMORY;
  if (lrc != 0) return IMGFILE_MATRIX_LIST;
  std::vector<Entry> entries;
  Placement pl;
  try {
    for (int i = 0; i < list.l.matrix_nr; ++i) {
      const Ecat63Matentry& m = list.l.entries[i];
      // Entries with matrix number -1 or a status other than 1 take no part, so they cannot upset
      // the frame and plane grid that place demands.
      if (m.matnum == -1 || m.status != 1) continue;
      Ecat63Matval v;
      mat_numdoc(m.matnum, &v);
      entries.push_back({v.frame, v.plane, v.gate, v.data, v.bed, m.startblk, m.endblk});
    }
  } catch (const std::bad_alloc&) {
    return IMGFILE_NO_MEMORY;
  }
  if (int rc = checkEntries(entries, fileBlocks(fp)); rc != 0) return rc;
  if (int rc = place(entries, pl); rc != 0) return rc;
  if (frame > pl.frames) return IMGFILE_FRAME;
  const std::size_t nz = pl.planes.size();
  // Half-open range of frame indices. Frame 3 gives 2 to 3, a whole study of five frames 0 to 5.
  // The record then holds t1 - t0 frames.
  const int t0 = frame > 0 ? frame - 1 : 0, t1 = frame > 0 ? frame : pl.frames;

  // The first matrix to be read gives the dimensions; every matrix must have blocks for them
  // before anything the size of the study is allocated.
  const Entry& e0 = entries[pl.at[static_cast<std::size_t>(t0) * nz]];
  Sub s0;
  if (int rc = readSubheader(fp, raw, e0.startblk, s0); rc != 0) return rc;
  if (s0.dim1 < 1 || s0.dim2 < 1) return IMGFILE_DIMENSION;
  const int bytes = ecat63pxlbytes(s0.dataType);
  if (bytes < 1) return IMGFILE_DATA_TYPE;
  const std::size_t pixels = static_cast<std::size_t>(s0.dim1) * static_cast<std::size_t>(s0.dim2);
  // Data blocks for one matrix, rounded up: 128 x 128 pixels of 2 bytes are 32768 bytes, so 64
  // blocks, and 200 bytes still need 1.
  const auto need =
      static_cast<std::int64_t>((pixels * static_cast<std::size_t>(bytes) + 511) / 512);
  for (int t = t0; t < t1; ++t)
    for (std::size_t z = 0; z < nz; ++z) {
      const Entry& e = entries[pl.at[static_cast<std::size_t>(t) * nz + z]];
      // The first block of a matrix is its subheader, so the plain difference is the number of
      // data blocks: 3 to 67 leaves 64.
      if (e.endblk - e.startblk < need) return IMGFILE_MATRIX_DATA;
    }
  if (nz > IMG_MAX_DIMENSION) return IMGFILE_DIMENSION;
  // dim1 is the number of columns and dim2 the number of rows, hence the swapped order in this
  // call.
  if (int rc = prepare(img, static_cast<int>(nz), s0.dim2, s0.dim1, t1 - t0); rc != 0) return rc;

  // Plane by plane, every frame of a plane in turn: the part of the voxel block that one
  // plane's frames fill stays in the cache while they go in (frames are innermost).
  struct Job {
    // entry indexes the directory entries, while z and t are places in the record. t counts from
    // the first frame read, so a single frame lands at 0 whatever its number in the file.
    std::size_t entry;
    int z, t;
  };
  std::vector<Job> jobs;
  try {
    for (std::size_t z = 0; z < nz; ++z)
      for (int t = t0; t < t1; ++t)
        jobs.push_back({pl.at[static_cast<std::size_t>(t) * nz + z], static_cast<int>(z), t - t0});
  } catch (const std::bad_alloc&) {
    return IMGFILE_NO_MEMORY;
  }
  // One buffer for the stored pixels of every matrix in turn; they become floats straight
  // in their places of the voxel block (stride dimT).
  std::size_t have = pixels * static_cast<std::size_t>(bytes);
  // Sized for the pixel type of the first matrix; the loop below enlarges it when a later matrix
  // has wider pixels.
  CBuffer<std::byte> buf = mallocBuffer<std::byte>(have);
  if (!buf) return IMGFILE_NO_MEMORY;
  const std::size_t dimT = img->dimT;
  bool decayed = false;
  for (const Job& j : jobs) {
    const Entry& e = entries[j.entry];
    Sub s;
    // Each matrix has its own subheader, because the scale, the data type and the times may change
    // from one to the next. Only the dimensions must agree with the first.
    if (int rc = readSubheader(fp, raw, e.startblk, s); rc != 0) return rc;
    if (s.dim1 != s0.dim1 || s.dim2 != s0.dim2) return IMGFILE_DIMENSIONS_DIFFER;
    const nuk::ecat::DataType& type = nuk::ecat63::dataType(s.dataType);
    const std::size_t n = pixels * type.bytes();
    if (n == 0) return IMGFILE_DATA_TYPE;
    // The earlier block check used the pixel size of the first matrix. A later one with 4-byte
    // instead of 2-byte pixels needs twice the blocks, so the test is repeated with its own type.
    if (static_cast<std::uint64_t>(e.endblk - e.startblk) * kBlockSize < n)
      return IMGFILE_MATRIX_DATA;
    if (n > have) {
      buf = mallocBuffer<std::byte>(n);  // a wider pixel type than the first matrix's
      if (!buf) return IMGFILE_NO_MEMORY;
      have = n;
    }
    BlockCursor cursor(fp, e.startblk + 1, true);  // the subheader read stopped there
    if (cursor.read(e.startblk + 1, std::span<std::byte>(buf.get(), n)) != Io::ok)
      return IMGFILE_MATRIX_DATA;
    float* dest = img->pixel + (static_cast<std::size_t>(j.z) * pixels) * dimT +
                  static_cast<std::size_t>(j.t);
    if (!nuk::ecat::storedPixelsToFloat(std::span<const std::byte>(buf.get(), n), type.pixel,
                                        s.scale, dest, pixels, dimT))
      return IMGFILE_MATRIX_DATA;
    // One plane speaks for the whole frame: times and decay factor come from the first plane, and
    // those of the other planes are not compared.
    if (j.z == 0) {
      setFrame(img, j.t, s.startMs, s.durationMs);
      img->decayCorrFactor[j.t] = s.decay;
      // The small margin keeps a factor that differs from 1 only by rounding from marking the
      // study as decay corrected.
      if (s.decay > 1.000001f) decayed = true;
    }
  }

  // Replaces the 1..n numbering set by prepare with the numbers found in the directory, which may
  // have gaps.
  for (std::size_t z = 0; z < nz; ++z) img->planeNumber[z] = pl.planes[z];
  img->type = raw ? IMG_TYPE_RAW : IMG_TYPE_IMAGE;
  int unit = unitFromEcat(s0.units);
  if (unit == 0) unit = unitFromEcat(mh.calibration_units);
  img->unit = static_cast<signed char>(unit);
  img->isotopeHalflife = mh.isotope_halflife > 0.0f ? mh.isotope_halflife : 0.0f;
  // Only scan subheaders carry a half-life here, so the fallback is limited to raw data.
  if (raw && img->isotopeHalflife <= 0.0f && s0.halflife > 0.0f) img->isotopeHalflife = s0.halflife;
  img->decayCorrected = decayed ? 1 : 0;
  // Lengths are ten times larger in the record than in the file, and writeEcat63 divides by 10
  // again. A stored pixel size of 0.25 becomes 2.5.
  img->sizeX = img->sizeY = 10.0f * s0.pixelSize;
  img->sizeZ = 10.0f * (mh.plane_separation != 0.0f ? mh.plane_separation : s0.sliceWidth);
  img->zoom = s0.zoom;
  img->axialFov = 10.0f * mh.axial_fov;
  img->transaxialFov = 10.0f * mh.transaxial_fov;
  img->sampleDistance = 10.0f * s0.sampleDistance;
  std::tm tm{};
  tm.tm_year = mh.scan_start_year - 1900;
  tm.tm_mon = mh.scan_start_month - 1;
  tm.tm_mday = mh.scan_start_day;
  tm.tm_hour = mh.scan_start_hour;
  tm.tm_min = mh.scan_start_minute;
  tm.tm_sec = mh.scan_start_second;
  // -1 lets mktime find out whether daylight saving time applied. The fields are taken as local
  // time, matching localtime_r in the writer.
  tm.tm_isdst = -1;
  // An incomplete date would be normalized by mktime into a wrong but plausible time. The start
  // then stays 0 as prepare left it, which the writer treats as unknown.
  if (mh.scan_start_year > 0 && mh.scan_start_month > 0 && mh.scan_start_day > 0) {
    const std::time_t t = std::mktime(&tm);
    img->scanStart = t == static_cast<std::time_t>(-1) ? 0 : t;
  }
  copyText(img->idCode, sizeof img->idCode, mh.study_name, sizeof mh.study_name);
  copyText(img->radiopharmaceutical, sizeof img->radiopharmaceutical, mh.radiopharmaceutical,
           sizeof mh.radiopharmaceutical);
  copyText(img->freeText, sizeof img->freeText, mh.study_description, sizeof mh.study_description);
  img->scanner = mh.system_type;
  img->savedDataType = s0.dataType;
  img->fileFormat = IMG_FORMAT_ECAT63;
  return 0;
}

namespace {

// Fills the rest of the field with zeros. A text as long as the field or longer takes all of it
// with no closing NUL, which copyText allows for when reading back.
void putText(char* field, std::size_t width, const char* text) noexcept {
  std::memset(field, 0, width);
  std::size_t n = 0;
  while (n < width && text[n] != '\0') {
    field[n] = text[n];
    ++n;
  }
}

// The limits keep the values within their header and matrix number fields; 32767 is the largest
// 16-bit signed dimension. NaN and infinity are refused because scaled 2-byte integers cannot
// express them.
bool storable(const IMG* img) noexcept {
  if (img->dimZ > 255 || img->dimT > 4095 || img->dimX > 32767 || img->dimY > 32767) return false;
  const std::size_t n = static_cast<std::size_t>(img->dimZ) * img->dimY * img->dimX * img->dimT;
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(img->pixel[i])) return false;
  return true;
}

// Plane numbers for the matrix numbers: the record's when they rise within 1..255.
std::vector<int> planeNumbers(const IMG* img) {
  std::vector<int> p(img->dimZ);
  bool ok = img->planeNumber != nullptr;
  for (int z = 0; ok && z < img->dimZ; ++z) {
    const int v = img->planeNumber[z];
    if (v < 1 || v > 255 || (z > 0 && v <= img->planeNumber[z - 1])) ok = false;
  }
  for (int z = 0; z < img->dimZ; ++z)
    p[static_cast<std::size_t>(z)] = ok ? img->planeNumber[z] : z + 1;
  return p;
}

// The first directory block of a new file: 31 free slots, the chain closed on block 2.
bool writeFirstDirectory(std::FILE* fp) noexcept {
  std::byte b[512] = {};
  storeLe32(b, 31);
  storeLe32(b + 4, 2);
  return writeBlocks(fp, 2, std::span<const std::byte>(b, sizeof b)) == Io::ok;
}

}  // namespace

// Checks the record and gets its own memory before the output is opened, so a refusal at that
// stage does not touch the file on disk. Each error after that returns without commit.
int writeEcat63(const char* fname, const IMG* img) noexcept {
  if (!storable(img)) return IMGFILE_NOT_STORABLE;
  const bool raw = img->type == IMG_TYPE_RAW;
  Ecat63Mainheader mh{};
  mh.sw_version = 6;
  mh.data_type = ECAT63_VAX_I2;
  mh.system_type = static_cast<short>(img->scanner);
  mh.file_type = raw ? ECAT63_RAW_DATA : ECAT63_IMAGE_DATA;
  // Without a start time the date fields stay 0, which readEcat63 reads as unknown.
  if (img->scanStart != 0) {
    std::tm tm{};
    const std::time_t t = img->scanStart;
    if (localtime_r(&t, &tm) != nullptr) {
      mh.scan_start_year = static_cast<short>(tm.tm_year + 1900);
      mh.scan_start_month = static_cast<short>(tm.tm_mon + 1);
      mh.scan_start_day = static_cast<short>(tm.tm_mday);
      mh.scan_start_hour = static_cast<short>(tm.tm_hour);
      mh.scan_start_minute = static_cast<short>(tm.tm_min);
      mh.scan_start_second = static_cast<short>(tm.tm_sec);
    }
  }
  IMG* mut = const_cast<IMG*>(img);
  const char* iso = imgIsotopeName(mut);
  // The placeholder name is not written as if it were an isotope; the field stays all zeros.
  if (std::strcmp(iso, "unknown") != 0) putText(mh.isotope_code, sizeof mh.isotope_code, iso);
  mh.isotope_halflife = img->isotopeHalflife;
  putText(mh.radiopharmaceutical, sizeof mh.radiopharmaceutical, img->radiopharmaceutical);
  mh.axial_fov = img->axialFov / 10.0f;
  mh.transaxial_fov = img->transaxialFov / 10.0f;
  mh.calibration_factor = 1.0f;
  mh.calibration_units = static_cast<short>(unitToEcat(img->unit));
  putText(mh.study_name, sizeof mh.study_name, img->idCode);
  putText(mh.study_description, sizeof mh.study_description, img->freeText);
  mh.num_planes = static_cast<short>(img->dimZ);
  mh.num_frames = static_cast<short>(img->dimT);
  mh.num_gates = 1;
  mh.num_bed_pos = 0;
  mh.plane_separation = img->sizeZ / 10.0f;

  std::vector<int> planes;
  CBuffer<float> buf;
  const std::size_t pixels = static_cast<std::size_t>(img->dimX) * img->dimY;
  try {
    // The vector may throw, and an exception leaving this noexcept function would end the program.
    planes = planeNumbers(img);
  } catch (const std::bad_alloc&) {
    return IMGFILE_NO_MEMORY;
  }
  buf = mallocBuffer<float>(pixels);
  if (!buf) return IMGFILE_NO_MEMORY;

  ReplaceFile out(fname, ReplaceFile::Mode::backup, /*readWrite=*/true);
  if (!out)
    return out.error() == ReplaceFile::Error::noMemory ? IMGFILE_NO_MEMORY : IMGFILE_CANNOT_OPEN;
  // The main header and an empty directory must be in place before the first matrix is added,
  // since each matrix is entered in that directory.
  if (ecat63WriteMainheader(out.get(), &mh) != 0 || !writeFirstDirectory(out.get()))
    return IMGFILE_WRITE;

  const std::size_t dimT = img->dimT;
  for (int t = 0; t < img->dimT; ++t) {
    // Rounds to the nearest millisecond. 0.29 held as a float is slightly below 0.29, and cutting
    // off the fraction would give 289 instead of 290.
    const int startMs = static_cast<int>(std::lround(1000.0 * img->frameStart[t]));
    const int durMs = static_cast<int>(
        std::lround(1000.0 * (static_cast<double>(img->frameEnd[t]) - img->frameStart[t])));
    for (int z = 0; z < img->dimZ; ++z) {
      const float* src =
          img->pixel + (static_cast<std::size_t>(z) * pixels) * dimT + static_cast<std::size_t>(t);
      // Gathers one plane of one frame from storage where frames are innermost. With 4 pixels per
      // plane, 3 frames, z 1 and t 2 it starts at 1 * 4 * 3 + 2 = 14 and takes 14, 17, 20 and 23.
      for (std::size_t i = 0; i < pixels; ++i) buf[i] = src[i * dimT];
      // Gate, data and bed are the same for all matrices, as place requires when the file is read
      // back.
      const int matnum = mat_numcod(t + 1, planes[static_cast<std::size_t>(z)], 1, 0, 0);
      int rc;
      if (raw) {
        Ecat63Scanheader sh{};
        sh.data_type = ECAT63_VAX_I2;
        sh.dimension_1 = static_cast<short>(img->dimX);
        sh.dimension_2 = static_cast<short>(img->dimY);
        sh.sample_distance = img->sampleDistance / 10.0f;
        sh.isotope_halflife = img->isotopeHalflife;
        sh.frame_start_time = startMs;
        sh.frame_duration = durMs;
        sh.loss_correction_fctr = 1.0f;
        rc = ecat63WriteScanMatrix(out.get(), matnum, &sh, buf.get());
      } else {
        Ecat63Imageheader ih{};
        ih.data_type = ECAT63_VAX_I2;
        ih.num_dimensions = 2;
        ih.dimension_1 = static_cast<short>(img->dimX);
        ih.dimension_2 = static_cast<short>(img->dimY);
        ih.recon_scale = img->zoom;
        ih.pixel_size = img->sizeX / 10.0f;
        ih.slice_width = img->sizeZ / 10.0f;
        ih.frame_start_time = startMs;
        ih.frame_duration = durMs;
        ih.slice_location = static_cast<short>(z + 1);
        // Without decay correction 1 is stored even if the record holds other factors, so the
        // reader does not mark the study as corrected.
        ih.decay_corr_fctr = img->decayCorrected ? img->decayCorrFactor[t] : 1.0f;
        ih.loss_corr_fctr = 1.0f;
        ih.plane_eff_corr_fctr = 1.0f;
        ih.quant_units = static_cast<short>(unitToEcat(img->unit));
        ih.ecat_calibration_fctr = 1.0f;
        ih.well_counter_cal_fctr = 1.0f;
        rc = ecat63WriteImageMatrix(out.get(), matnum, &ih, buf.get());
      }
      if (rc != 0) return rc == 5 ? IMGFILE_NO_MEMORY : IMGFILE_WRITE;
    }
  }
  // The write counts as done only when commit succeeds, so its failure is reported like any other
  // write error.
  return out.commit() ? 0 : IMGFILE_WRITE;
}

}  // namespace nuk::imgfile
