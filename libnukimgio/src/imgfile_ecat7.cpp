// SPDX-License-Identifier: LGPL-2.1-or-later
// ECAT 7 studies: the traits of the study reader and writer (imgfile_study.hpp). Image
// volumes (one matrix per frame), 2D images and 2D sinograms (one matrix per plane and
// frame), 3D sinograms (one per frame).
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "ecat7_layout.hpp"
#include "ecat7w.hpp"
#include "imgfile_study.hpp"
#include "libnukimgio/ecat7ml.h"
#include "libnukimgio/ecat7r.h"
#include "libnukimgio/ecat7w.h"
#include "libnukimgio/halflife.h"

namespace nuk::imgfile {

namespace {

bool sameNoCase(std::string_view a, std::string_view b) noexcept {
  // Lengths must agree first, so a text that merely begins like a unit name is no match, and the
  // loop can index both views.
  if (a.size() != b.size()) return false;
  // Bytes go through unsigned char because tolower is undefined for negative values, which a
  // header byte above 127 would give where char is signed.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// data_units: the names of imgUnitName, and the spellings other writers use.
int unitFromText(const char* field, std::size_t width) noexcept {
  // Room for 32 characters and the NUL; copyText cuts a longer field to fit.
  char text[33];
  copyText(text, sizeof text, field, width);
  const std::string_view t(text);
  if (t.empty()) return IMG_UNIT_UNKNOWN;
  // Walks the codes as one unbroken range, so a unit whose code lies outside these two ends would
  // not be found by its name.
  for (int code = IMG_UNIT_CPS; code <= IMG_UNIT_UCI_PER_ML; ++code)
    if (sameNoCase(t, imgUnitName(code))) return code;
  struct Alias {
    const char* name;
    int code;
  };
  // Searched only after the library's own names, and again without regard to case: "ecat
  // counts/sec" gives IMG_UNIT_CPS.
  static constexpr Alias kAliases[] = {
      {"Bq/ml", IMG_UNIT_BQ_PER_ML},   {"kBq/cc", IMG_UNIT_KBQ_PER_ML},
      {"MBq/cc", IMG_UNIT_MBQ_PER_ML}, {"nCi/cc", IMG_UNIT_NCI_PER_ML},
      {"uCi/ml", IMG_UNIT_UCI_PER_ML}, {"ECAT counts/sec", IMG_UNIT_CPS}};
  for (const Alias& a : kAliases)
    if (sameNoCase(t, a.name)) return a.code;
  return IMG_UNIT_UNKNOWN;
}

// The subheader view: what a frame and the header take from a subheader of any kind.
struct Sub : SubView {
  float sizeX = 0, sizeY = 0, sizeZ = 0, zoom = 0;
};

// Overloaded on the record type, so readView needs no branch. The two sinogram overloads do
// nothing, which leaves pixel sizes and zoom at 0 in a raw record.
void extras(const Ecat7Imageheader& h, Sub& s) noexcept {
  s.sizeX = h.x_pixel_size;
  s.sizeY = h.y_pixel_size;
  s.sizeZ = h.z_pixel_size;
  s.zoom = h.recon_zoom;
}
void extras(const Ecat7_2DScanheader&, Sub&) noexcept {}
void extras(const Ecat7Scanheader&, Sub&) noexcept {}

template <class Rec>
int readView(std::FILE* fp, int (*read)(std::FILE*, int, Rec*), std::int64_t block,
             Sub& s) noexcept {
  Rec h{};
  // Any failure of the reader becomes one code here. A data type that passes the reader but has no
  // pixel size is caught later by planStudy.
  if (read(fp, static_cast<int>(block), &h) != 0) return IMGFILE_SUBHEADER;
  s = Sub{};
  // ecat7::view supplies the part shared by both formats; extras then adds the fields that only
  // this format's header mapping uses.
  static_cast<SubView&>(s) = ecat7::view(h);
  extras(h, s);
  return 0;
}

struct Ecat7 {
  using Main = Ecat7Mainheader;
  using Sub = imgfile::Sub;
  static constexpr int kFormat = IMG_FORMAT_ECAT7;
  static constexpr std::endian kOrder = ecat7::kDirFormat.order;
  static constexpr int kWriterNoMemory = ECAT7W_NO_MEMORY;

  static int readMain(std::FILE* fp, Main& mh) noexcept { return ecat7ReadMainheader(fp, &mh); }
  static const ecat::FileType* kind(const Main& mh) noexcept {
    return &ecat7::fileType(mh.file_type);
  }
  static int readEntries(std::FILE* fp, std::vector<Entry>& out) {
    return liveEntries(fp, ecat7ReadMatlist, ecat7EmptyMatlist, ECAT7ML_NO_MEMORY,
                       ecat7::decodeMatnum, out);
  }
  static int readSub(std::FILE* fp, const ecat::FileType& type, std::int64_t block,
                     Sub& s) noexcept {
    // Image volumes and 2D images share a subheader kind; planStudy tells them apart by the z
    // dimension. A kind without a reader here is refused.
    switch (type.sub) {
      case ecat::SubKind::image:
        return readView(fp, ecat7ReadImageheader, block, s);
      case ecat::SubKind::scan2d:
        return readView(fp, ecat7Read2DScanheader, block, s);
      case ecat::SubKind::scan:
        return readView(fp, ecat7ReadScanheader, block, s);
      default:
        return IMGFILE_UNSUPPORTED;
    }
  }
  static const ecat::DataType& dataType(int code) noexcept { return ecat7::dataType(code); }
  static int headerFrames(const Main& mh) noexcept { return mh.num_frames; }
  // Uncalibrated data carry the calibration factor in the main header only.
  static float calibration(const Main& mh) noexcept {
    // planStudy multiplies the factor into each matrix scale: a scale of 0.5 with a factor of 200
    // reads as 100. Zero, negative, infinite and NaN factors are passed over, since they would
    // spoil every voxel.
    if (mh.calibration_units == 0 && std::isfinite(mh.ecat_calibration_factor) &&
        mh.ecat_calibration_factor > 0.0f)
      return mh.ecat_calibration_factor;
    return 1.0f;
  }
  static void mapHeader(const Main& mh, const Sub& s0, IMG* img) noexcept {
    // The unit rests on the text alone; calibration_units affects only the scale, in calibration.
    img->unit = static_cast<signed char>(unitFromText(mh.data_units, sizeof mh.data_units));
    img->isotopeHalflife = mh.isotope_halflife > 0.0f ? mh.isotope_halflife : 0.0f;
    img->sizeX = 10.0f * s0.sizeX;
    img->sizeY = 10.0f * s0.sizeY;
    img->sizeZ = 10.0f * s0.sizeZ;
    img->zoom = s0.zoom;
    img->axialFov = 10.0f * mh.distance_scanned;
    img->transaxialFov = 10.0f * mh.transaxial_fov;
    // The sample distance is taken from the main header, not from the scan subheader's
    // x_resolution, though writing fills both.
    img->sampleDistance = 10.0f * mh.bin_size;
    // Copied as a plain count, so unlike the ECAT 6.3 mapping this needs no time zone.
    img->scanStart = mh.scan_start_time;
    img->patientOrientation = mh.patient_orientation;
    studyTextsToRecord(mh, mh.study_type, img);
  }

  // The single dimensions are tested first, which keeps the product small enough for a 64-bit
  // size_t. 1024 x 1024 x 2047 voxels pass; with 2048 planes the product is 2147483648, one too
  // many.
  static bool limits(const IMG* img) noexcept {
    return img->dimX <= 32767 && img->dimY <= 32767 && img->dimZ <= 32767 && img->dimT <= 511 &&
           static_cast<std::size_t>(img->dimZ) * img->dimY * img->dimX <= 2147483647u;
  }
  static void mainHeader(const IMG* img, Main& mh) noexcept {
    static_assert(
        ecat7::fileType(ECAT7_3DSCAN).writable && ecat7::fileType(ECAT7_VOLUME16).writable,
        "the file-type table says what this writer stores");
    // Copies the nine characters without their NUL; what follows them keeps the zeros of the fresh
    // header.
    std::memcpy(mh.magic_number, "MATRIX72v", 9);
    mh.sw_version = 72;
    // Whatever kind of file a record was read from, it is stored as one of these two, both with a
    // single matrix per frame.
    mh.file_type = img->type == IMG_TYPE_RAW ? ECAT7_3DSCAN : ECAT7_VOLUME16;
    mh.scan_start_time = static_cast<int>(img->scanStart);
    studyTextsFromRecord(img, mh.study_type, mh.isotope_name, mh);
    mh.distance_scanned = img->axialFov / 10.0f;
    mh.transaxial_fov = img->transaxialFov / 10.0f;
    // A factor of 1 with nonzero calibration_units makes calibration return 1 on reading, so
    // voxels already calibrated are not scaled a second time.
    mh.ecat_calibration_factor = 1.0f;
    mh.calibration_units = 1;
    mh.patient_orientation = static_cast<short>(img->patientOrientation);
    mh.bin_size = img->sampleDistance / 10.0f;
    // An unknown unit leaves the field empty, and unitFromText turns an empty text back into
    // IMG_UNIT_UNKNOWN.
    if (img->unit != IMG_UNIT_UNKNOWN)
      putText(mh.data_units, sizeof mh.data_units, imgUnitName(img->unit));
  }
  static int writeMain(std::FILE* fp, Main& mh) noexcept { return ecat7WriteMainheader(fp, &mh); }
  // With one matrix per frame, writeMatrix gets the whole volume in px and its plane argument is
  // of no use.
  static int matricesPerFrame(const IMG*) noexcept { return 1; }
  // The subheader of frame t, handed to put (the scan or the image record).
  template <class Put>
  static int withSubheader(const IMG* img, int t, Put put) noexcept {
    // Frames are renumbered from 1 by position. writeMatrix and enterMatrix both come through
    // here, so their subheaders and matrix numbers agree.
    const int matnum = ecat7_mat_numcod(t + 1, 1, 1, 0, 0);
    if (img->type == IMG_TYPE_RAW) {
      Ecat7Scanheader sh{};
      stampSubheader(sh, ECAT7_SUN_I2, img, t);
      sh.num_dimensions = 4;
      sh.num_r_elements = static_cast<short>(img->dimX);
      sh.num_angles = static_cast<short>(img->dimY);
      // All planes go into the first element; the others stay 0 from the initialisation.
      sh.num_z_elements[0] = static_cast<short>(img->dimZ);
      sh.x_resolution = img->sampleDistance / 10.0f;
      sh.deadtime_correction_factor = 1.0f;
      // The record lives only for this call, so put must finish with it before returning.
      return put(matnum, sh);
    }
    Ecat7Imageheader ih{};
    stampSubheader(ih, ECAT7_SUN_I2, img, t);
    ih.num_dimensions = 3;
    ih.x_dimension = static_cast<short>(img->dimX);
    ih.y_dimension = static_cast<short>(img->dimY);
    ih.z_dimension = static_cast<short>(img->dimZ);
    ih.recon_zoom = img->zoom;
    ih.x_pixel_size = img->sizeX / 10.0f;
    ih.y_pixel_size = img->sizeY / 10.0f;
    ih.z_pixel_size = img->sizeZ / 10.0f;
    // The stored factor counts only when the record is marked as corrected; otherwise 1 is
    // written, which planStudy does not take for a correction.
    ih.decay_corr_fctr = img->decayCorrected ? img->decayCorrFactor[t] : 1.0f;
    return put(matnum, ih);
  }
  static int writeMatrix(std::FILE* fp, const IMG* img, int t, int, const float* px) noexcept {
    // The generic lambda is compiled once for each record type. The choice must be if constexpr,
    // because each writer accepts a pointer to its own record only.
    return withSubheader(img, t, [&](int matnum, auto& h) {
      if constexpr (std::is_same_v<std::remove_reference_t<decltype(h)>, Ecat7Scanheader>)
        return ecat7WriteScanMatrix(fp, matnum, &h, px);
      else
        return ecat7WriteImageMatrix(fp, matnum, &h, px);
    });
  }
  // A volume of 16-bit pixels per frame, whose pixels writeStudy quantises itself.
  static int enterMatrix(std::FILE* fp, const IMG* img, int t, const ecat::Quantised& plan,
                         std::int64_t& first) noexcept {
    // Just having this member makes writeStudy choose the one-pass writer. That writer calls it
    // for all frames before any pixel is written, because each slab is placed by the block numbers
    // returned in first.
    return withSubheader(img, t, [&](int matnum, auto& h) {
      return ecat7::enterPlannedMatrix(fp, matnum, h, plan, first);
    });
  }
};

}  // namespace

int readEcat7(std::FILE* fp, IMG* img, int frame) noexcept {
  return readStudy<Ecat7>(fp, img, frame);
}
int writeEcat7(const char* fname, const IMG* img) noexcept { return writeStudy<Ecat7>(fname, img); }
// Shares planning and header mapping with readEcat7 but converts no pixels; fillPlanes does that
// later from the plan kept in state.
int streamEcat7(std::FILE* fp, int frame, StreamState& state) noexcept {
  return planStream<Ecat7>(fp, frame, state);
}
int frameNumbersEcat7(std::FILE* fp, std::vector<int>& out) noexcept {
  return frameNumbers<Ecat7>(fp, out);
}

}  // namespace nuk::imgfile
