// SPDX-License-Identifier: LGPL-2.1-or-later
// The whole-study reader and writer, written once over a traits struct per format (in the
// style of nuk::ecat::DirFormat): imgfile_ecat63.cpp and imgfile_ecat7.cpp give only the
// traits, the subheader views and the header mappings.
//
// Reading is two steps: planStudy decides everything before a pixel is read (which
// matrices, where each goes, every subheader checked, the scale of each, that the file holds
// every pixel byte); fillStudy then converts the pixels into the record. A reader that fills
// planes of one frame into a caller's buffer needs only the plan and fillPlanes.
//
// Threads: planStudy (through message) writes imgfilemsg, the format's header readers write
// ecat7errmsg / ecat63errmsg, and the ECAT 6.3 header mapping calls mktime and localtime_r
// (the process's time zone): those steps, and so imgStreamOpen, run where no other thread
// uses them. fillPlanes touches no process-wide state: a stream's reads may run on any one
// thread (fillStudy's failure message is written by fillStudy, not by fillPlanes).
//
// A traits struct F gives:
//   using Main, Sub;                  main header record, the format's subheader view (a
//                                     SubView with the extra fields its mapping takes)
//   kFormat                           IMG_FORMAT_* code
//   readMain(fp, Main&)               0, or a code of imgfile.h
//   kind(const Main&)                 the file-type row, or null: no images in this file
//   readEntries(fp, entries)          the live directory entries: 0 or a code
//   readSub(fp, row, block, Sub&)     0 or a code
//   dataType(code)                    the format's data type table
//   headerFrames(const Main&)         the frame count the main header claims
//   calibration(const Main&)          a factor every stored value takes besides the scale
//   mapHeader(Main, Sub first, row, img)  the header fields of the record
// and for writing:
//   limits(img)                       true when the record fits the format
//   mainHeader(img, Main&)            the main header of a new file
//   kOrder                            byte order of the directory words
//   writeMain(fp, Main&)              0 on success
//   matricesPerFrame(img)             1 (a volume) or dimZ (one matrix per plane)
//   writeMatrix(fp, img, t, z, pixels)  the ECAT matrix writer's code (0 ok), and
//   kWriterNoMemory                   its code for out of memory
//   enterMatrix(fp, img, t, plan, first)  optional, for one 16-bit volume per frame: the
//                                     subheader and entry of frame t with the scale plan,
//                                     the first block of its pixels in first (0 ok, else the
//                                     matrix writer's code); writeStudy then makes one pass
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "ecat_directory.hpp"
#include "ecat_matrix.hpp"
#include "ecat_pixels.hpp"
#include "ecat_scale.hpp"
#include "ecat_subheader.hpp"
#include "ecat_types.hpp"
#include "hugepages.hpp"
#include "imgfile.hpp"
#include "libnukimgio/halflife.h"
#include "nuk/blockio.hpp"
#include "nuk/memory.hpp"
#include "nuk/replace.hpp"

namespace nuk::imgfile {

// What the study takes from every subheader, of any format and kind: the format's view.
using SubView = ecat::SubheaderView;

// One matrix to be read: the source of its pixels, where they go and their scale.
struct PlannedMatrix {
  ecat::MatrixSource src;
  int z, t;  // first plane and frame in the record
  float scale;
};

struct FrameTimes {
  double startMs, durationMs;
  float decay;
};

// Everything decided before any pixel is read.
struct StudyPlan {
  const ecat::FileType* type = nullptr;
  int planes = 0, rows = 0, columns = 0;
  int t0 = 0, t1 = 0;               // positions read: t0 .. t1 - 1
  std::size_t keys = 0;             // plane keys of the directory (1 for volumes)
  int planesPerMatrix = 1;          // planes of one matrix
  std::vector<int> frameNumbers;    // every position of the file
  std::vector<int> planeNumbers;    // of the record's planes (volumes: 1..planes)
  std::vector<PlannedMatrix> mats;  // [(t - t0) * keys + k]
  std::vector<FrameTimes> times;    // [t - t0]
  int savedDataType = 0;
  bool decayed = false;
};

// Bytes of pixels present in the file from offset, of need.
inline std::uint64_t presentBytes(std::int64_t fileSize, std::int64_t offset,
                                  std::uint64_t need) noexcept {
  if (fileSize < 0) return need;  // unknown: the read will tell
  if (fileSize <= offset) return 0;
  return std::min<std::uint64_t>(need, static_cast<std::uint64_t>(fileSize - offset));
}

// The live entries of a format's matrix list, read by its public reader (List: the list
// record, readList, emptyList, noMemory its "out of memory" code, decode the matrix number
// coding): replaced (number -1) and deleted or empty (status not 1) entries are skipped.
template <class List, class Decode>
int liveEntries(std::FILE* fp, int (*readList)(std::FILE*, List*), void (*emptyList)(List*),
                int noMemory, Decode decode, std::vector<Entry>& out) {
  List list{};
  const int rc = readList(fp, &list);
  struct Owner {
    List* l;
    void (*empty)(List*);
    ~Owner() { empty(l); }
  } owner{&list, emptyList};
  if (rc == noMemory) return IMGFILE_NO_MEMORY;
  if (rc != 0) return IMGFILE_MATRIX_LIST;
  for (int i = 0; i < list.matrix_nr; ++i) {
    const auto& m = list.entries[i];
    if (m.matnum == -1 || m.status != 1) continue;
    const ecat::Matval v = decode(m.matnum);
    out.push_back({v.frame, v.plane, v.gate, v.data, v.bed, m.startblk, m.endblk});
  }
  return 0;
}

// frame: 0 every frame, else the position (1-based) of the one frame to plan.
template <class F>
int planStudy(std::FILE* fp, int frame, typename F::Main& mh, typename F::Sub& s0,
              StudyPlan& plan) noexcept {
  if (F::readMain(fp, mh) != 0) return IMGFILE_UNSUPPORTED;
  plan.type = F::kind(mh);
  if (plan.type == nullptr || !plan.type->study) return IMGFILE_UNSUPPORTED;
  const int subBlocks = plan.type->blocks;
  std::vector<Entry> entries;
  Placement pl;
  try {
    if (int rc = F::readEntries(fp, entries); rc != 0) return rc;
    if (int rc = checkEntries(entries); rc != 0) return rc;
    for (const Entry& e : entries)
      if (e.endblk - e.startblk + 1 <= subBlocks) return IMGFILE_MATRIX_DATA;  // no data blocks
    if (int rc = place(entries, pl); rc != 0) return rc;
    plan.frameNumbers = pl.frameNumbers;
  } catch (const std::bad_alloc&) {
    return IMGFILE_NO_MEMORY;
  }
  // The directory decides; a header that disagrees is told, never silently believed (a count
  // of 0 or less says nothing: writers of old left it so).
  if (const int claimed = F::headerFrames(mh); claimed > 0 && claimed != pl.frames())
    message("the main header claims %d frames, the file holds %d", claimed, pl.frames());
  if (frame > pl.frames()) return IMGFILE_FRAME;
  const std::size_t keys = pl.planes.size();
  plan.keys = keys;
  plan.t0 = frame > 0 ? frame - 1 : 0;
  plan.t1 = frame > 0 ? frame : pl.frames();

  const std::int64_t fileSize = streamSize(fp);
  // A subheader past the end of the file is a file cut short, not a damaged subheader.
  const auto readSub = [&](const Entry& e, int t, std::size_t k, typename F::Sub& s) {
    const std::int64_t end = blockOffset(e.startblk + subBlocks);
    if (end < 0) return IMGFILE_MATRIX_LIST;
    if (fileSize >= 0 && fileSize < end) {
      const std::int64_t at = blockOffset(e.startblk);
      message("frame %d (plane %d) is cut short: %lld bytes of subheader expected, %lld present",
              t + 1, pl.planes[k], static_cast<long long>(end - at),
              static_cast<long long>(std::max<std::int64_t>(0, fileSize - at)));
      return IMGFILE_MATRIX_DATA;
    }
    return F::readSub(fp, *plan.type, e.startblk, s);
  };
  const Entry& e0 = entries[pl.at[static_cast<std::size_t>(plan.t0) * keys]];
  if (int rc = readSub(e0, plan.t0, 0, s0); rc != 0) return rc;
  if (s0.x < 1 || s0.y < 1 || s0.z < 1 || s0.x > IMG_MAX_DIMENSION || s0.y > IMG_MAX_DIMENSION ||
      s0.z > IMG_MAX_DIMENSION)
    return IMGFILE_DIMENSION;
  // Volumes: one matrix per frame holds every plane; planes of their own otherwise.
  const bool volumes = s0.z > 1;
  if (volumes && keys != 1) return IMGFILE_GATES_BEDS;
  const long long planes = volumes ? s0.z : static_cast<long long>(keys);
  if (planes > IMG_MAX_DIMENSION) return IMGFILE_DIMENSION;
  plan.planes = static_cast<int>(planes);
  plan.rows = static_cast<int>(s0.y);
  plan.columns = static_cast<int>(s0.x);
  plan.planesPerMatrix = static_cast<int>(s0.z);
  plan.savedDataType = s0.dataType;
  const auto matrixPixels = static_cast<std::size_t>(s0.x * s0.y * s0.z);
  const float calibration = F::calibration(mh);

  try {
    plan.planeNumbers.resize(static_cast<std::size_t>(planes));
    for (std::size_t z = 0; z < plan.planeNumbers.size(); ++z)
      plan.planeNumbers[z] = volumes ? static_cast<int>(z) + 1 : pl.planes[z];
    const auto frames = static_cast<std::size_t>(plan.t1 - plan.t0);
    plan.mats.reserve(frames * keys);
    plan.times.reserve(frames);
    for (int t = plan.t0; t < plan.t1; ++t)
      for (std::size_t k = 0; k < keys; ++k) {
        const Entry& e = entries[pl.at[static_cast<std::size_t>(t) * keys + k]];
        typename F::Sub s;
        if (&e == &e0)
          s = s0;
        else if (int rc = readSub(e, t, k, s); rc != 0)
          return rc;
        if (s.x != s0.x || s.y != s0.y || s.z != s0.z) return IMGFILE_DIMENSIONS_DIFFER;
        const ecat::DataType& type = F::dataType(s.dataType);
        if (type.bytes() == 0) return IMGFILE_DATA_TYPE;
        const std::uint64_t need = static_cast<std::uint64_t>(matrixPixels) * type.bytes();
        if (static_cast<std::uint64_t>(e.endblk - e.startblk + 1 - subBlocks) * kBlockSize < need)
          return IMGFILE_MATRIX_DATA;
        // Only the pixel bytes need be there, not every block the directory claims.
        const std::int64_t at = blockOffset(e.startblk + subBlocks);
        if (at < 0) return IMGFILE_MATRIX_LIST;
        if (const std::uint64_t have = presentBytes(fileSize, at, need); have < need) {
          const std::uint64_t planeBytes = need / static_cast<std::uint64_t>(s0.z);
          const int plane = volumes ? static_cast<int>(have / planeBytes) + 1 : pl.planes[k];
          message("frame %d (plane %d) is cut short: %llu bytes of pixels expected, %llu present",
                  t + 1, plane, static_cast<unsigned long long>(need),
                  static_cast<unsigned long long>(have));
          return IMGFILE_MATRIX_DATA;
        }
        plan.mats.push_back({{e.startblk, e.endblk, subBlocks, type.pixel, matrixPixels},
                             static_cast<int>(k),
                             t - plan.t0,
                             calibration == 1.0f ? s.scale : s.scale * calibration});
        if (k == 0) {
          plan.times.push_back({s.startMs, s.durationMs, s.decay});
          if (s.decay > 1.000001f) plan.decayed = true;
        }
      }
  } catch (const std::bad_alloc&) {
    return IMGFILE_NO_MEMORY;
  }
  return 0;
}

// Planes z0 .. z1 - 1 (of the record) of position t of the plan into dest, plane after
// plane, dest[(z - z0) * rows * columns + i]. 0 or IMGFILE_MATRIX_DATA / IMGFILE_NO_MEMORY.
inline int fillPlanes(std::FILE* fp, const StudyPlan& plan, int t, int z0, int z1,
                      ecat::PixelScratch& scratch, float* dest, std::size_t stride) noexcept {
  const std::size_t planePixels =
      static_cast<std::size_t>(plan.rows) * static_cast<std::size_t>(plan.columns);
  const int per = plan.planesPerMatrix;
  for (int z = z0; z < z1;) {
    const std::size_t k = static_cast<std::size_t>(z / per);
    const PlannedMatrix& m = plan.mats[static_cast<std::size_t>(t - plan.t0) * plan.keys + k];
    const int zp = z % per;
    const int count = std::min(z1 - z, per - zp);
    ecat::MatrixPixels px(scratch);
    switch (
        px.prepare(m.src, fp, ecat::MatrixExtent::pixelBytes,
                   {planePixels, static_cast<std::size_t>(zp), static_cast<std::size_t>(count)})) {
      case ecat::MatrixStep::ok:
        break;
      case ecat::MatrixStep::noBuffer:
        return IMGFILE_NO_MEMORY;
      default:
        return IMGFILE_MATRIX_DATA;
    }
    if (px.read(fp) != ecat::MatrixStep::ok) return IMGFILE_MATRIX_DATA;
    px.toFloats(m.scale, dest + static_cast<std::size_t>(z - z0) * planePixels * stride, stride);
    z += count;
  }
  return 0;
}

// The pixels of the plan into the record (prepared for it). One plane of every frame at a
// time is converted into a tile, then written into the voxel block a run of curves at a
// time: the frames are innermost there, so converting straight in would touch a cache line
// per voxel and frame.
int fillStudy(std::FILE* fp, const StudyPlan& plan, IMG* img) noexcept;

// The header fields of the plan into img, whose frame and plane arrays hold the plan's frames
// and planes (an allocated record, or the header of a stream).
template <class F>
void describe(const StudyPlan& plan, const typename F::Main& mh, const typename F::Sub& s0,
              IMG* img) noexcept {
  for (std::size_t t = 0; t < plan.times.size(); ++t) {
    const FrameTimes& f = plan.times[t];
    setFrame(img, static_cast<int>(t), f.startMs, f.durationMs);
    img->decayCorrFactor[t] = f.decay;
  }
  for (int z = 0; z < plan.planes; ++z)
    img->planeNumber[z] = plan.planeNumbers[static_cast<std::size_t>(z)];
  img->type = plan.type->raw ? IMG_TYPE_RAW : IMG_TYPE_IMAGE;
  img->decayCorrected = plan.decayed ? 1 : 0;
  img->savedDataType = plan.savedDataType;
  img->fileFormat = F::kFormat;
  F::mapHeader(mh, s0, img);
}

template <class F>
int readStudy(std::FILE* fp, IMG* img, int frame) noexcept {
  typename F::Main mh;
  typename F::Sub s0;
  StudyPlan plan;
  if (int rc = planStudy<F>(fp, frame, mh, s0, plan); rc != 0) return rc;
  if (int rc = prepare(img, plan.planes, plan.rows, plan.columns, plan.t1 - plan.t0); rc != 0)
    return rc;
  if (int rc = fillStudy(fp, plan, img); rc != 0) return rc;
  describe<F>(plan, mh, s0, img);
  return 0;
}

// A stream's state: the plan, the header record and the arrays it points to.
struct StreamState {
  std::FILE* fp = nullptr;
  StudyPlan plan;
  IMG header{};
  std::vector<float> frameInfo;  // start, end, mid, weight, sd, decay: frames each
  std::vector<int> planeNumbers;
  ecat::PixelScratch scratch;
};

// The header record of a stream sized for the plan, its arrays in state.
int streamHeader(StreamState& state) noexcept;

// Plans the stream's frames and fills its header (imgRead's steps without the voxels).
template <class F>
int planStream(std::FILE* fp, int frame, StreamState& state) noexcept {
  typename F::Main mh;
  typename F::Sub s0;
  if (int rc = planStudy<F>(fp, frame, mh, s0, state.plan); rc != 0) return rc;
  if (int rc = streamHeader(state); rc != 0) return rc;
  describe<F>(state.plan, mh, s0, &state.header);
  return 0;
}

template <class F>
int frameNumbers(std::FILE* fp, std::vector<int>& out) noexcept {
  typename F::Main mh;
  typename F::Sub s0;
  StudyPlan plan;
  // Position 1 planned: the numbers need no pixel and no other subheader.
  if (int rc = planStudy<F>(fp, 1, mh, s0, plan); rc != 0 && plan.frameNumbers.empty()) return rc;
  try {
    out = plan.frameNumbers;
  } catch (const std::bad_alloc&) {
    return IMGFILE_NO_MEMORY;
  }
  return 0;
}

// The record in the format's frame order: frame t of the n voxels of a frame at
// out[t * n + i]. One pass over the voxel block, a run of curves at a time.
void framesApart(const IMG* img, float* out) noexcept;

// Opens fname for a study: a temporary file in the same folder, renamed into place (the old
// file moved to NAME% at that moment) by commit.
int openStudyOutput(const char* fname, ReplaceFile& out) noexcept;

// The main header fields that both formats name alike, to the record and back; id is the
// field the record's idCode comes from (study_name, study_type).
template <class Main, std::size_t N>
void studyTextsToRecord(const Main& mh, const char (&id)[N], IMG* img) noexcept {
  copyText(img->idCode, sizeof img->idCode, id, N);
  copyText(img->radiopharmaceutical, sizeof img->radiopharmaceutical, mh.radiopharmaceutical,
           sizeof mh.radiopharmaceutical);
  copyText(img->freeText, sizeof img->freeText, mh.study_description, sizeof mh.study_description);
  img->scanner = mh.system_type;
}
template <class Main, std::size_t N, std::size_t M>
void studyTextsFromRecord(const IMG* img, char (&id)[N], char (&isotope)[M], Main& mh) noexcept {
  putText(id, N, img->idCode);
  putText(mh.radiopharmaceutical, sizeof mh.radiopharmaceutical, img->radiopharmaceutical);
  putText(mh.study_description, sizeof mh.study_description, img->freeText);
  mh.system_type = static_cast<short>(img->scanner);
  const char* iso = imgIsotopeName(const_cast<IMG*>(img));
  if (std::strcmp(iso, "unknown") != 0) putText(isotope, M, iso);
  mh.isotope_halflife = img->isotopeHalflife;
  mh.num_planes = static_cast<short>(img->dimZ);
  mh.num_frames = static_cast<short>(img->dimT);
  mh.num_gates = 1;
  mh.num_bed_pos = 0;
  mh.plane_separation = img->sizeZ / 10.0f;
}

// The fields that every subheader record of both formats names alike: the pixel form and
// the times of frame t.
template <class Rec>
void stampSubheader(Rec& h, short dataType, const IMG* img, int t) noexcept {
  h.data_type = dataType;
  h.frame_start_time = startMs(img, t);
  h.frame_duration = durationMs(img, t);
}

// The code of an ECAT matrix writer as a code of imgfile.h; noMemory: its "out of memory".
int writerCode(int rc, int noMemory) noexcept;

// The new file of a study opened under fname, with its main header and an empty first
// directory block: 0, or a code of imgfile.h.
template <class F>
int startStudy(const char* fname, typename F::Main& mh, ReplaceFile& out) noexcept {
  if (int rc = openStudyOutput(fname, out); rc != 0) return rc;
  if (F::writeMain(out.get(), mh) != 0) return IMGFILE_WRITE;
  BlockCursor cursor(out.get());
  if (ecat::writeDirBlock(cursor, ecat::kFirstDirBlock, F::kOrder, ecat::emptyDirectory()) !=
      Io::ok)
    return IMGFILE_WRITE;
  return 0;
}

// Every frame quantised apart, by the format's matrix writer (ECAT 6.3, and the reference
// that the one-pass ECAT 7 writer is tested against).
template <class F>
int writeStudyPerMatrix(const char* fname, const IMG* img) noexcept {
  if (!F::limits(img) || !allFinite(img)) return IMGFILE_NOT_STORABLE;
  typename F::Main mh{};
  F::mainHeader(img, mh);
  const std::size_t voxels = static_cast<std::size_t>(img->dimZ) * img->dimY * img->dimX;
  const std::size_t dimT = img->dimT;
  // Every frame apart in one pass over the record; the record's size again, so where that is
  // not to be had each frame is gathered on its own.
  CBuffer<float> apart = mallocBuffer<float>(voxels * dimT);
  imgio::adviseHugePages(apart.get(), voxels * dimT * sizeof(float));
  CBuffer<float> one;
  if (apart)
    framesApart(img, apart.get());
  else if (!(one = mallocBuffer<float>(voxels)))
    return IMGFILE_NO_MEMORY;
  ReplaceFile out;
  if (int rc = startStudy<F>(fname, mh, out); rc != 0) return rc;
  const int perFrame = F::matricesPerFrame(img);
  const std::size_t matrixVoxels = voxels / static_cast<std::size_t>(perFrame);
  for (std::size_t t = 0; t < dimT; ++t) {
    float* frame = apart ? apart.get() + t * voxels : one.get();
    if (!apart)
      for (std::size_t i = 0; i < voxels; ++i) frame[i] = img->pixel[i * dimT + t];
    for (int z = 0; z < perFrame; ++z)
      if (int rc = F::writeMatrix(out.get(), img, static_cast<int>(t), z,
                                  frame + static_cast<std::size_t>(z) * matrixVoxels);
          rc != 0)
        return writerCode(rc, F::kWriterNoMemory);
  }
  return out.commit() ? 0 : IMGFILE_WRITE;
}

// One pass over the record for a format of one 16-bit volume per frame (F::enterMatrix):
// the plan of every frame from one sweep over the voxel block, every subheader and directory
// entry as the matrix writer makes them, then slabs of curves of all frames quantised
// straight into the stored bytes and written at each matrix's place, so that no copy of the
// record is made.
template <class F>
int writeStudyOnePass(const char* fname, const IMG* img) noexcept {
  if (!F::limits(img)) return IMGFILE_NOT_STORABLE;
  typename F::Main mh{};
  F::mainHeader(img, mh);
  const std::size_t voxels = static_cast<std::size_t>(img->dimZ) * img->dimY * img->dimX;
  const std::size_t dimT = img->dimT;
  std::vector<ecat::Quantised> plans;
  std::vector<std::int64_t> first;
  std::vector<std::byte*> pieces;
  try {
    ecat::FrameScales sweep(dimT);
    sweep.add(img->pixel, voxels);
    if (!sweep.allFinite()) return IMGFILE_NOT_STORABLE;
    plans.resize(dimT);
    sweep.plans(img->pixel, voxels, plans);
    first.resize(dimT);
    pieces.resize(dimT);
  } catch (const std::bad_alloc&) {
    return IMGFILE_NO_MEMORY;
  }
  // Curves of a slab: whole blocks of every frame's stored bytes, about 4 MB of them in all (few
  // and long writes, each frame's at its own place).
  constexpr std::size_t kBlockCurves = kBlockSize / 2;
  std::size_t slab =
      std::max<std::size_t>(1, (std::size_t{1} << 22) / (2 * dimT) / kBlockCurves) * kBlockCurves;
  slab = std::min(slab, (voxels + kBlockCurves - 1) / kBlockCurves * kBlockCurves);
  CBuffer<std::byte> buffer = mallocBuffer<std::byte>(dimT * slab * 2);
  if (!buffer) {
    slab = kBlockCurves;
    if (!(buffer = mallocBuffer<std::byte>(dimT * slab * 2))) return IMGFILE_NO_MEMORY;
  }
  for (std::size_t t = 0; t < dimT; ++t) pieces[t] = buffer.get() + t * slab * 2;
  ReplaceFile out;
  if (int rc = startStudy<F>(fname, mh, out); rc != 0) return rc;
  for (std::size_t t = 0; t < dimT; ++t)
    if (int rc = F::enterMatrix(out.get(), img, static_cast<int>(t), plans[t], first[t]); rc != 0)
      return writerCode(rc, F::kWriterNoMemory);
  BlockCursor cursor(out.get());
  for (std::size_t i0 = 0; i0 < voxels; i0 += slab) {
    const std::size_t n = std::min(slab, voxels - i0);
    ecat::quantiseFrames(plans, img->pixel + i0 * dimT, n, pieces.data());
    // The last block of a matrix is padded with zeros, as the matrix writer pads it.
    const std::size_t bytes = (2 * n + kBlockSize - 1) / kBlockSize * kBlockSize;
    const auto block = static_cast<std::int64_t>(2 * i0 / kBlockSize);
    for (std::size_t t = 0; t < dimT; ++t) {
      std::memset(pieces[t] + 2 * n, 0, bytes - 2 * n);
      if (cursor.write(first[t] + block, std::span<const std::byte>(pieces[t], bytes)) != Io::ok)
        return IMGFILE_WRITE;
    }
  }
  if (std::fflush(out.get()) != 0) return IMGFILE_WRITE;
  return out.commit() ? 0 : IMGFILE_WRITE;
}

template <class F>
int writeStudy(const char* fname, const IMG* img) noexcept {
  if constexpr (requires { &F::enterMatrix; })
    return writeStudyOnePass<F>(fname, img);
  else
    return writeStudyPerMatrix<F>(fname, img);
}

}  // namespace nuk::imgfile
