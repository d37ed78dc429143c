// SPDX-License-Identifier: LGPL-2.1-or-later
// ECAT 7 files to and from IMG records: image volumes (one matrix per frame), 2D images
// and 2D sinograms (one matrix per plane and frame), 3D sinograms (one per frame).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "ecat_pixels.hpp"
#include "ecat_types.hpp"
#include "imgfile.hpp"
#include "libnukimgio/ecat7ml.h"
#include "libnukimgio/ecat7r.h"
#include "nuk/blockio.hpp"
#include "nuk/memory.hpp"

namespace nuk::imgfile {

namespace {

// The kind chosen from the main header decides which subheader is read and how many blocks it
// takes before the pixels begin.
enum class Kind { image, scan2d, scan3d };

// Releases the matrix list on each return of readEcat7. It must not be copied, or the entries
// would be released twice.
struct List {
  Ecat7Matlist l;
  List() noexcept { ecat7InitMatlist(&l); }
  ~List() { ecat7EmptyMatlist(&l); }
  List(const List&) = delete;
  List& operator=(const List&) = delete;
};

// What a frame and the header take from a subheader of any kind.
struct Sub {
  int dataType = 0;
  // Wide integers, so that the sum of 3D sinogram planes and the later products are formed without
  // overflow from narrow header fields. z above 1 marks a matrix that holds several planes.
  long long x = 0, y = 0, z = 0;
  float scale = 1.0f;
  double startMs = 0, durationMs = 0;
  float decay = 1.0f;
  float sizeX = 0, sizeY = 0, sizeZ = 0, zoom = 0;
};

int subheaderCode() noexcept { return IMGFILE_SUBHEADER; }

int readSubheader(std::FILE* fp, Kind kind, std::int64_t block, Sub& s) noexcept {
  const int blk = static_cast<int>(block);
  // Clears what an earlier call left behind. Fields the subheader kind does not have keep their
  // defaults: decay 1 and sizes 0 for both kinds of sinogram.
  s = Sub{};
  switch (kind) {
    case Kind::image: {
      Ecat7Imageheader h{};
      if (ecat7ReadImageheader(fp, blk, &h) != 0) return subheaderCode();
      s.dataType = h.data_type;
      s.x = h.x_dimension;
      s.y = h.y_dimension;
      // The z field counts only when the subheader declares more than two dimensions; otherwise
      // the matrix is one plane whatever that field contains.
      s.z = h.num_dimensions > 2 ? h.z_dimension : 1;
      s.scale = h.scale_factor;
      s.startMs = h.frame_start_time;
      s.durationMs = h.frame_duration;
      s.decay = h.decay_corr_fctr > 0.0f ? h.decay_corr_fctr : 1.0f;
      s.sizeX = h.x_pixel_size;
      s.sizeY = h.y_pixel_size;
      s.sizeZ = h.z_pixel_size;
      s.zoom = h.recon_zoom;
      return 0;
    }
    case Kind::scan2d: {
      Ecat7_2DScanheader h{};
      if (ecat7Read2DScanheader(fp, blk, &h) != 0) return subheaderCode();
      s.dataType = h.data_type;
      s.x = h.num_r_elements;
      s.y = h.num_angles;
      s.z = h.num_dimensions > 2 ? h.num_z_elements : 1;
      s.scale = h.scale_factor;
      s.startMs = h.frame_start_time;
      s.durationMs = h.frame_duration;
      return 0;
    }
    case Kind::scan3d: {
      Ecat7Scanheader h{};
      if (ecat7ReadScanheader(fp, blk, &h) != 0) return subheaderCode();
      s.dataType = h.data_type;
      s.x = h.num_r_elements;
      s.y = h.num_angles;
      long long planes = 0;
      // The planes of a 3D sinogram are spread over the entries of this array. 47 and 88 followed
      // by zeros make 135 planes, stored one after another in one matrix.
      for (short n : h.num_z_elements) planes += n;
      s.z = planes;
      s.scale = h.scale_factor;
      s.startMs = h.frame_start_time;
      s.durationMs = h.frame_duration;
      return 0;
    }
  }
  return subheaderCode();
}

// The casts are needed because tolower is undefined for negative char values other than EOF, which
// bytes above 127 can be.
bool sameNoCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The names of the IMG units are tried first, then other spellings found in files, all without
// regard to case. "kbq/CC" matches the alias for 3. An empty or unknown text gives 0.
int unitFromText(const char* field, std::size_t width) noexcept {
  char text[33];
  // Gives a NUL-ended text without trailing blanks, so a padded field can still match a name
  // exactly. At most 32 characters are kept.
  copyText(text, sizeof text, field, width);
  const std::string_view t(text);
  if (t.empty()) return 0;
  for (int code = 1; code <= 15; ++code)
    if (sameNoCase(t, imgUnitName(code))) return code;
  struct Alias {
    const char* name;
    int code;
  };
  static constexpr Alias kAliases[] = {{"Bq/ml", 14},  {"kBq/cc", 3},  {"MBq/cc", 13},
                                       {"nCi/cc", 12}, {"uCi/ml", 15}, {"ECAT counts/sec", 1}};
  for (const Alias& a : kAliases)
    if (sameNoCase(t, a.name)) return a.code;
  return 0;
}

}  // namespace

// All subheaders are read and checked before any pixel, and the pixels then follow in the order
// that suits the record. img is first changed by prepare; a later error leaves it incomplete for
// the caller's fail to empty.
int readEcat7(std::FILE* fp, IMG* img, int frame) noexcept {
  Ecat7Mainheader mh;
  if (ecat7ReadMainheader(fp, &mh) != 0) return IMGFILE_UNSUPPORTED;
  Kind kind;
  switch (mh.file_type) {
    case ECAT7_IMAGE16:
    case ECAT7_IMAGE8:
    case ECAT7_VOLUME8:
    case ECAT7_VOLUME16:
      kind = Kind::image;
      break;
    case ECAT7_2DSCAN:
      kind = Kind::scan2d;
      break;
    case ECAT7_3DSCAN:
    case ECAT7_3DSCAN8:
    case ECAT7_3DSCANFIT:
      kind = Kind::scan3d;
      break;
    default:
      return IMGFILE_UNSUPPORTED;
  }
  // Blocks taken by the subheader. The pixels of a matrix start at startblk + subBlocks, and the
  // size checks and seeks below depend on this value.
  const std::int64_t subBlocks = kind == Kind::scan3d ? 2 : 1;

  List list;
  const int lrc = ecat7ReadMatlist(fp, &list.l);
  if (lrc == 4) return IMGFILE_NO_MEMORY;
  if (lrc != 0) return IMGFILE_MATRIX_LIST;
  std::vector<Entry> entries;
  Placement pl;
  try {
    for (int i = 0; i < list.l.matrix_nr; ++i) {
      const Ecat7Matentry& m = list.l.entries[i];
      // Entries without a matrix or with another status are left out, so they do not count as
      // frames or planes in place.
      if (m.matnum == -1 || m.status != 1) continue;
      Ecat7Matval v;
      ecat7_mat_numdoc(m.matnum, &v);
      entries.push_back({v.frame, v.plane, v.gate, v.data, v.bed, m.startblk, m.endblk});
    }
  } catch (const std::bad_alloc&) {
    return IMGFILE_NO_MEMORY;
  }
  if (int rc = checkEntries(entries, fileBlocks(fp)); rc != 0) return rc;
  for (const Entry& e : entries)
    if (e.endblk - e.startblk + 1 <= subBlocks) return IMGFILE_MATRIX_DATA;  // no data blocks
  if (int rc = place(entries, pl); rc != 0) return rc;
  if (frame > pl.frames) return IMGFILE_FRAME;
  const std::size_t keys = pl.planes.size();
  // Frame 0 selects the whole range 0 to pl.frames; frame 2 selects 1 to 2, which becomes frame 0
  // of the record.
  const int t0 = frame > 0 ? frame - 1 : 0, t1 = frame > 0 ? frame : pl.frames;

  const Entry& e0 = entries[pl.at[static_cast<std::size_t>(t0) * keys]];
  Sub s0;
  if (int rc = readSubheader(fp, kind, e0.startblk, s0); rc != 0) return rc;
  // Tested before the values are multiplied or narrowed to int, since they come straight from the
  // file.
  if (s0.x < 1 || s0.y < 1 || s0.z < 1 || s0.x > IMG_MAX_DIMENSION || s0.y > IMG_MAX_DIMENSION ||
      s0.z > IMG_MAX_DIMENSION)
    return IMGFILE_DIMENSION;
  // Volumes: one matrix per frame holds every plane; planes of their own otherwise.
  const bool volumes = s0.z > 1;
  // A volume already has its planes inside the matrix. Several plane numbers on top of that would
  // be a further axis, for which the record has no place.
  if (volumes && keys != 1) return IMGFILE_GATES_BEDS;
  const long long planes = volumes ? s0.z : static_cast<long long>(keys);
  if (planes > IMG_MAX_DIMENSION) return IMGFILE_DIMENSION;
  const nuk::ecat::DataType& type0 = nuk::ecat7::dataType(s0.dataType);
  if (type0.bytes() == 0) return IMGFILE_DATA_TYPE;
  const auto matrixPixels = static_cast<std::size_t>(s0.x * s0.y * s0.z);
  // Every matrix must have the blocks for these pixels before the record is allocated.
  const std::uint64_t need = matrixPixels * type0.bytes();
  for (int t = t0; t < t1; ++t)
    for (std::size_t k = 0; k < keys; ++k) {
      const Entry& e = entries[pl.at[static_cast<std::size_t>(t) * keys + k]];
      // Counts data blocks only: a 3D sinogram in blocks 10 to 20 has 11 - 2 = 9 of them. A
      // damaged header that claims huge dimensions fails here and not in a huge allocation.
      if (static_cast<std::uint64_t>(e.endblk - e.startblk + 1 - subBlocks) * kBlockSize < need)
        return IMGFILE_MATRIX_DATA;
    }
  if (int rc = prepare(img, static_cast<int>(planes), static_cast<int>(s0.y),
                       static_cast<int>(s0.x), t1 - t0);
      rc != 0)
    return rc;

  // Uncalibrated data carry the calibration factor in the main header only.
  float calibration = 1.0f;
  // The factor is used only when the header marks the data as uncalibrated and the value is finite
  // and above 0. In other cases the scale of the subheader stands alone.
  if (mh.calibration_units == 0 && std::isfinite(mh.ecat_calibration_factor) &&
      mh.ecat_calibration_factor > 0.0f)
    calibration = mh.ecat_calibration_factor;

  // All subheaders of the frames to read first: dimensions, pixel form and scale of every
  // matrix are known, and checked, before any pixel is read.
  struct Matrix {
    // sub and type are empty at first and filled by the checking loop below. For volumes there is
    // one key, so z is 0 and the planes inside the matrix are added while reading.
    std::size_t entry;
    int z, t;  // first plane and frame in the record
    Sub sub;
    const nuk::ecat::DataType* type;
  };
  std::vector<Matrix> mats;
  try {
    // Frame by frame, planes inside: the pixel loop finds its matrix at t * keys + zk and relies
    // on this order.
    for (int t = t0; t < t1; ++t)
      for (std::size_t k = 0; k < keys; ++k)
        mats.push_back({pl.at[static_cast<std::size_t>(t) * keys + k],
                        static_cast<int>(k),
                        t - t0,
                        {},
                        nullptr});
  } catch (const std::bad_alloc&) {
    return IMGFILE_NO_MEMORY;
  }
  std::size_t widest = 0;
  bool decayed = false;
  for (Matrix& m : mats) {
    const Entry& e = entries[m.entry];
    if (int rc = readSubheader(fp, kind, e.startblk, m.sub); rc != 0) return rc;
    if (m.sub.x != s0.x || m.sub.y != s0.y || m.sub.z != s0.z) return IMGFILE_DIMENSIONS_DIFFER;
    // The data type may differ from matrix to matrix, so the byte count and the block check are
    // repeated with the matrix's own type. A type without a pixel size gives n = 0 and is refused.
    m.type = &nuk::ecat7::dataType(m.sub.dataType);
    const std::size_t n = matrixPixels * m.type->bytes();
    if (n == 0) return IMGFILE_DATA_TYPE;
    if (static_cast<std::uint64_t>(e.endblk - e.startblk + 1 - subBlocks) * kBlockSize < n)
      return IMGFILE_MATRIX_DATA;
    widest = std::max(widest, m.type->bytes());
    // The first key supplies the times and decay factor of its frame. For volumes that is the only
    // matrix of the frame.
    if (m.z == 0) {
      setFrame(img, m.t, m.sub.startMs, m.sub.durationMs);
      img->decayCorrFactor[m.t] = m.sub.decay;
      if (m.sub.decay > 1.000001f) decayed = true;
    }
  }

  // Then plane by plane, every frame of a plane in turn, so that the part of the voxel block
  // those frames fill stays in the cache (frames are innermost); a volume is read a plane at
  // a time. One buffer, of one plane of the widest pixels, serves every read. Only the
  // pixel bytes are read: a file may end right after the last one.
  const std::size_t dimT = img->dimT, planeVoxels = static_cast<std::size_t>(s0.x * s0.y);
  CBuffer<std::byte> buf = mallocBuffer<std::byte>(planeVoxels * widest);
  if (!buf) return IMGFILE_NO_MEMORY;
  // One of the two outer loops runs only once: a volume of 47 planes has one key and 47 inner
  // planes, while 47 separate planes have 47 keys and one inner plane each.
  const int zCount = volumes ? static_cast<int>(planes) : 1;
  for (int zk = 0; zk < static_cast<int>(keys); ++zk)
    for (int zp = 0; zp < zCount; ++zp)
      for (int t = 0; t < t1 - t0; ++t) {
        const Matrix& m = mats[static_cast<std::size_t>(t) * keys + static_cast<std::size_t>(zk)];
        // Depends on the type of this matrix, so frames of different pixel width can be mixed. The
        // buffer fits because it was sized for the widest.
        const std::size_t n = planeVoxels * m.type->bytes();
        // Planes of a volume follow each other without padding to whole blocks. With 128 x 128
        // pixels of 2 bytes, plane 3 starts 3 * 32768 = 98304 bytes after the first pixel.
        const std::int64_t at =
            blockOffset(entries[m.entry].startblk + subBlocks) + static_cast<std::int64_t>(n) * zp;
        if (fseeko(fp, static_cast<off_t>(at), SEEK_SET) != 0 ||
            std::fread(buf.get(), 1, n, fp) != n)
          return IMGFILE_MATRIX_DATA;
        const int z = m.z + zp;
        // First voxel of this plane in frame m.t. Consecutive pixels go dimT floats apart, because
        // all frames of a voxel lie side by side.
        float* dest = img->pixel + (static_cast<std::size_t>(z) * planeVoxels) * dimT +
                      static_cast<std::size_t>(m.t);
        const float scale = calibration == 1.0f ? m.sub.scale : m.sub.scale * calibration;
        if (!nuk::ecat::storedPixelsToFloat(std::span<const std::byte>(buf.get(), n), m.type->pixel,
                                            scale, dest, planeVoxels, dimT))
          return IMGFILE_MATRIX_DATA;
      }

  // Separate planes take their numbers from the directory. A volume has one key for all its
  // planes, so it keeps the 1..n numbering of prepare.
  if (!volumes)
    for (std::size_t z = 0; z < keys; ++z) img->planeNumber[z] = pl.planes[z];
  img->type = kind == Kind::image ? IMG_TYPE_IMAGE : IMG_TYPE_RAW;
  img->unit = static_cast<signed char>(unitFromText(mh.data_units, sizeof mh.data_units));
  img->isotopeHalflife = mh.isotope_halflife > 0.0f ? mh.isotope_halflife : 0.0f;
  img->decayCorrected = decayed ? 1 : 0;
  // Sizes come from the first matrix read, times 10 as in the ECAT 6.3 reader. Sinograms have none
  // in their Sub, so they get 0.
  img->sizeX = 10.0f * s0.sizeX;
  img->sizeY = 10.0f * s0.sizeY;
  img->sizeZ = 10.0f * s0.sizeZ;
  img->zoom = s0.zoom;
  img->axialFov = 10.0f * mh.distance_scanned;
  img->transaxialFov = 10.0f * mh.transaxial_fov;
  img->sampleDistance = 10.0f * mh.bin_size;
  // Already a time value in this format, so no calendar fields have to be converted as in ECAT
  // 6.3.
  img->scanStart = mh.scan_start_time;
  img->patientOrientation = mh.patient_orientation;
  copyText(img->idCode, sizeof img->idCode, mh.study_type, sizeof mh.study_type);
  copyText(img->radiopharmaceutical, sizeof img->radiopharmaceutical, mh.radiopharmaceutical,
           sizeof mh.radiopharmaceutical);
  copyText(img->freeText, sizeof img->freeText, mh.study_description, sizeof mh.study_description);
  img->scanner = mh.system_type;
  // The type of the first matrix read; later matrices may have been stored in another one.
  img->savedDataType = s0.dataType;
  img->fileFormat = IMG_FORMAT_ECAT7;
  return 0;
}

int writeEcat7(const char*, const IMG*) noexcept { return IMGFILE_UNSUPPORTED; }

}  // namespace nuk::imgfile
