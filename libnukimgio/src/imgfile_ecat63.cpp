// SPDX-License-Identifier: LGPL-2.1-or-later
// ECAT 6.3 studies: the traits of the study reader and writer (imgfile_study.hpp). One
// matrix per plane and frame.
#include <cmath>
#include <cstring>
#include <ctime>

#include "ecat63_layout.hpp"
#include "imgfile_study.hpp"
#include "libnukimgio/ecat63ml.h"
#include "libnukimgio/ecat63r.h"
#include "libnukimgio/ecat63w.h"
#include "libnukimgio/halflife.h"

namespace nuk::imgfile {

namespace {

// ECAT 6.3 unit codes and the IMG codes they become.
struct UnitPair {
  int ecat, img;
};
// Both directions search this one table, and no code stands in two rows, so a listed unit survives
// writing and reading: 10 becomes kBq/mL and is stored as 10 again.
constexpr UnitPair kUnits[] = {
    {10, IMG_UNIT_KBQ_PER_ML}, {13, IMG_UNIT_SEC_KBQ_PER_ML}, {2, IMG_UNIT_CPS},
    {3, IMG_UNIT_UCI_PER_ML},  {7, IMG_UNIT_NCI_PER_ML},      {9, IMG_UNIT_BQ_PER_ML},
    {11, IMG_UNIT_PER_MIN},    {15, IMG_UNIT_PER_SEC},        {16, IMG_UNIT_UNITLESS}};

int unitFromEcat(int code) noexcept {
  for (const UnitPair& u : kUnits)
    if (u.ecat == code) return u.img;
  // An unlisted code is no error: mapHeader takes this result as the sign to try the main header's
  // unit.
  return IMG_UNIT_UNKNOWN;
}
int unitToEcat(int code) noexcept {
  for (const UnitPair& u : kUnits)
    if (u.img == code) return u.ecat;
  // 0 has no row in the table, so a unit ECAT 6.3 cannot name reads back as IMG_UNIT_UNKNOWN.
  return 0;
}

// The subheader view, of either kind, with what the header mapping takes besides.
struct Sub : SubView {
  // Each view overload sets only what its record has; the rest stays 0, and mapHeader reads these
  // fields without asking which kind of subheader it got.
  int units = 0;
  float pixelSize = 0, sliceWidth = 0, zoom = 0, sampleDistance = 0, halflife = 0;
};

Sub view(const Ecat63Imageheader& h) noexcept {
  Sub s;
  // Assigns the shared base part alone; the fields added by Sub keep their zeros until they are
  // set below.
  static_cast<SubView&>(s) = ecat63::view(h);
  s.units = h.quant_units;
  s.pixelSize = h.pixel_size;
  s.sliceWidth = h.slice_width;
  s.zoom = h.recon_scale;
  return s;
}

Sub view(const Ecat63Scanheader& h) noexcept {
  Sub s;
  static_cast<SubView&>(s) = ecat63::view(h);
  s.sampleDistance = h.sample_distance;
  s.halflife = h.isotope_halflife;
  return s;
}

// The subheader readers' code for an invalid data type (ecat63r.h).
constexpr int kSubheaderDataType = 4;

// The reader passed in fixes Rec, and Rec in turn picks the view overload, so one body serves
// image and scan subheaders.
template <class Rec>
int readView(std::FILE* fp, int (*read)(std::FILE*, int, Rec*), std::int64_t block,
             Sub& s) noexcept {
  // Zeroed because view runs before the code is checked: after a failed read it still finds
  // defined values.
  Rec h{};
  const int rc = read(fp, static_cast<int>(block), &h);
  s = view(h);
  if (rc == 0) return 0;
  return rc == kSubheaderDataType ? IMGFILE_DATA_TYPE : IMGFILE_SUBHEADER;
}

// The braces fill ecat::Matval by position, so the order frame, plane, gate, data, bed must match
// its declaration.
ecat::Matval decode(std::int32_t matnum) noexcept {
  Ecat63Matval v;
  mat_numdoc(matnum, &v);
  return {v.frame, v.plane, v.gate, v.data, v.bed};
}

// Plane numbers for the matrix numbers: the record's when they rise within 1..255.
int planeNumberOf(const IMG* img, int z) noexcept {
  // The whole list is judged on every call, not just entry z, so that all planes follow one
  // numbering. Numbers 3, 5, 9 give 5 for z = 1; with 3, 3, 9 the list is refused and z = 1 gives
  // 2. Mixing the two could give two planes the same matrix number.
  bool ok = img->planeNumber != nullptr;
  for (int i = 0; ok && i < img->dimZ; ++i) {
    const int v = img->planeNumber[i];
    if (v < 1 || v > 255 || (i > 0 && v <= img->planeNumber[i - 1])) ok = false;
  }
  return ok ? img->planeNumber[z] : z + 1;
}

// There is no enterMatrix here, so writeStudy takes the path that quantises and writes matrix by
// matrix.
struct Ecat63 {
  using Main = Ecat63Mainheader;
  using Sub = imgfile::Sub;
  static constexpr int kFormat = IMG_FORMAT_ECAT63;
  static constexpr std::endian kOrder = std::endian::little;
  static constexpr int kWriterNoMemory = ECAT63W_NO_MEMORY;

  static int readMain(std::FILE* fp, Main& mh) noexcept { return ecat63ReadMainheader(fp, &mh); }
  static const ecat::FileType* kind(const Main& mh) noexcept {
    return &ecat63::fileType(mh.file_type);
  }
  static int readEntries(std::FILE* fp, std::vector<Entry>& out) {
    return liveEntries(fp, ecat63ReadMatlist, ecat63EmptyMatlist, ECAT63ML_NO_MEMORY, decode, out);
  }
  static int readSub(std::FILE* fp, const ecat::FileType& type, std::int64_t block,
                     Sub& s) noexcept {
    // The main header's file type settles the subheader kind for the whole study; the subheaders
    // themselves are not asked.
    return type.raw ? readView(fp, ecat63ReadScanheader, block, s)
                    : readView(fp, ecat63ReadImageheader, block, s);
  }
  static const ecat::DataType& dataType(int code) noexcept { return ecat63::dataType(code); }
  static int headerFrames(const Main& mh) noexcept { return mh.num_frames; }
  static float calibration(const Main&) noexcept { return 1.0f; }  // in the subheader scale
  static void mapHeader(const Main& mh, const Sub& s0, IMG* img) noexcept {
    // A scan subheader's view leaves units at 0, which has no row, so raw data take their unit
    // from the main header.
    int unit = unitFromEcat(s0.units);
    if (unit == IMG_UNIT_UNKNOWN) unit = unitFromEcat(mh.calibration_units);
    img->unit = static_cast<signed char>(unit);
    // A zero, negative or NaN half-life fails the comparison and becomes 0, the value the next
    // test treats as not given.
    img->isotopeHalflife = mh.isotope_halflife > 0.0f ? mh.isotope_halflife : 0.0f;
    // Relies on describe having set img->type before it calls mapHeader.
    if (img->type == IMG_TYPE_RAW && img->isotopeHalflife <= 0.0f && s0.halflife > 0.0f)
      img->isotopeHalflife = s0.halflife;
    // Lengths grow tenfold on reading and shrink tenfold in mainHeader and writeMatrix: a stored
    // 0.2 is 2.0 in the record. Change both sides together.
    img->sizeX = img->sizeY = 10.0f * s0.pixelSize;
    // A plane separation of exactly 0 counts as not given. For raw data sliceWidth is 0 too, so
    // sizeZ then ends as 0.
    img->sizeZ = 10.0f * (mh.plane_separation != 0.0f ? mh.plane_separation : s0.sliceWidth);
    img->zoom = s0.zoom;
    img->axialFov = 10.0f * mh.axial_fov;
    img->transaxialFov = 10.0f * mh.transaxial_fov;
    img->sampleDistance = 10.0f * s0.sampleDistance;
    std::tm tm{};
    // struct tm counts years from 1900 and months from 0: March 1998 becomes 98 and 2. mainHeader
    // undoes both shifts.
    tm.tm_year = mh.scan_start_year - 1900;
    tm.tm_mon = mh.scan_start_month - 1;
    tm.tm_mday = mh.scan_start_day;
    tm.tm_hour = mh.scan_start_hour;
    tm.tm_min = mh.scan_start_minute;
    tm.tm_sec = mh.scan_start_second;
    // Lets mktime decide whether daylight saving applied. The header's clock time is taken as
    // local time of the process, as localtime_r gives it back on writing.
    tm.tm_isdst = -1;
    if (mh.scan_start_year > 0 && mh.scan_start_month > 0 && mh.scan_start_day > 0) {
      const std::time_t t = std::mktime(&tm);
      // A date mktime cannot convert becomes 0, which mainHeader reads as no start time.
      img->scanStart = t == static_cast<std::time_t>(-1) ? 0 : t;
    }
    studyTextsToRecord(mh, mh.study_name, img);
  }

  // These bounds keep the casts to short below from losing digits, and 255 planes keep the
  // fallback z + 1 of planeNumberOf within its range.
  static bool limits(const IMG* img) noexcept {
    return img->dimZ <= 255 && img->dimT <= 4095 && img->dimX <= 32767 && img->dimY <= 32767;
  }
  static void mainHeader(const IMG* img, Main& mh) noexcept {
    static_assert(
        ecat63::fileType(ECAT63_RAW_DATA).writable && ecat63::fileType(ECAT63_IMAGE_DATA).writable,
        "the file-type table says what this writer stores");
    mh.sw_version = 6;
    mh.data_type = ECAT63_VAX_I2;
    mh.file_type = img->type == IMG_TYPE_RAW ? ECAT63_RAW_DATA : ECAT63_IMAGE_DATA;
    std::tm tm{};
    const std::time_t start = img->scanStart;
    // When the start is 0 or cannot be converted, the date fields keep the zeros mh came with, and
    // mapHeader then finds no date.
    if (start != 0 && localtime_r(&start, &tm) != nullptr) {
      mh.scan_start_year = static_cast<short>(tm.tm_year + 1900);
      mh.scan_start_month = static_cast<short>(tm.tm_mon + 1);
      mh.scan_start_day = static_cast<short>(tm.tm_mday);
      mh.scan_start_hour = static_cast<short>(tm.tm_hour);
      mh.scan_start_minute = static_cast<short>(tm.tm_min);
      mh.scan_start_second = static_cast<short>(tm.tm_sec);
    }
    studyTextsFromRecord(img, mh.study_name, mh.isotope_code, mh);
    mh.axial_fov = img->axialFov / 10.0f;
    mh.transaxial_fov = img->transaxialFov / 10.0f;
    mh.calibration_factor = 1.0f;
    // For raw data this is the only place the unit is stored, since the scan subheader below is
    // given none.
    mh.calibration_units = static_cast<short>(unitToEcat(img->unit));
  }
  static int writeMain(std::FILE* fp, Main& mh) noexcept { return ecat63WriteMainheader(fp, &mh); }
  static int matricesPerFrame(const IMG* img) noexcept { return img->dimZ; }
  static int writeMatrix(std::FILE* fp, const IMG* img, int t, int z, const float* px) noexcept {
    // Frames are numbered 1, 2, 3 by position, whatever numbers the source file had; planes can
    // keep their own.
    const int matnum = mat_numcod(t + 1, planeNumberOf(img, z), 1, 0, 0);
    if (img->type == IMG_TYPE_RAW) {
      Ecat63Scanheader sh{};
      stampSubheader(sh, ECAT63_VAX_I2, img, t);
      sh.dimension_1 = static_cast<short>(img->dimX);
      sh.dimension_2 = static_cast<short>(img->dimY);
      sh.sample_distance = img->sampleDistance / 10.0f;
      sh.isotope_halflife = img->isotopeHalflife;
      sh.loss_correction_fctr = 1.0f;
      return ecat63WriteScanMatrix(fp, matnum, &sh, px);
    }
    Ecat63Imageheader ih{};
    stampSubheader(ih, ECAT63_VAX_I2, img, t);
    ih.num_dimensions = 2;
    ih.dimension_1 = static_cast<short>(img->dimX);
    ih.dimension_2 = static_cast<short>(img->dimY);
    ih.recon_scale = img->zoom;
    ih.pixel_size = img->sizeX / 10.0f;
    ih.slice_width = img->sizeZ / 10.0f;
    ih.slice_location = static_cast<short>(z + 1);
    // 1 says no correction: planStudy marks a study as decay corrected only when a factor is above
    // 1.000001.
    ih.decay_corr_fctr = img->decayCorrected ? img->decayCorrFactor[t] : 1.0f;
    ih.loss_corr_fctr = 1.0f;
    ih.plane_eff_corr_fctr = 1.0f;
    ih.quant_units = static_cast<short>(unitToEcat(img->unit));
    ih.ecat_calibration_fctr = 1.0f;
    ih.well_counter_cal_fctr = 1.0f;
    return ecat63WriteImageMatrix(fp, matnum, &ih, px);
  }
};

}  // namespace

int readEcat63(std::FILE* fp, IMG* img, int frame) noexcept {
  return readStudy<Ecat63>(fp, img, frame);
}
int writeEcat63(const char* fname, const IMG* img) noexcept {
  return writeStudy<Ecat63>(fname, img);
}
// The numbers come back even when the first subheader is damaged, because planStudy stores them
// before it reads any subheader.
int frameNumbersEcat63(std::FILE* fp, std::vector<int>& out) noexcept {
  return frameNumbers<Ecat63>(fp, out);
}

}  // namespace nuk::imgfile
