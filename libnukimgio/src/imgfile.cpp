// SPDX-License-Identifier: LGPL-2.1-or-later
// Image files: the public calls, the format test, and the steps both ECAT formats share.
#include "libnukimgio/imgfile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>

#include "imgfile.hpp"
#include "imgfile_study.hpp"
#include "libnukimgio/ecat63r.h"
#include "nuk/blockio.hpp"

namespace nuk::imgfile {

namespace {

// Reads and writes image files of several formats through one table, whose rows hold each format's
// content test, extensions and functions. A read opens the file, asks the content tests in table
// order and passes the stream to the first match; a write picks its row by the name's extension,
// then by the record's format code. Format code shares the helpers here for ordering matrices,
// sizing the record, filling voxels and reporting errors. Stream calls keep the file open and hand
// out planes on request instead of filling a whole record. Error codes index the texts below, and
// details go to the global imgfilemsg.
constexpr std::array<const char*, 17> kText = {
    "ok",
    "fault in calling routine",
    "cannot open file",
    "unsupported file type",
    "cannot read matrix list",
    "no matrices in file",
    "missing matrix",
    "cannot place gates or bed positions",
    "cannot read subheader",
    "invalid matrix dimension",
    "matrix dimensions differ",
    "unsupported data type",
    "cannot read matrix",
    "out of memory",
    "invalid frame number",
    "cannot write file",
    "cannot be stored in this format",
};

// Marks a slot in Placement::at that no entry has taken; no index into the entries can reach it.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

}  // namespace

// Codes outside 0 to 16 get the text at index 1. The negative results of imgFrameNumbers must
// therefore be negated before they are looked up.
const char* statusText(int code) noexcept {
  if (code < 0 || static_cast<std::size_t>(code) >= kText.size()) return kText[1];
  return kText[static_cast<std::size_t>(code)];
}

// Returns the code it was given, so a caller can report and leave in one statement. The message is
// set after imgEmpty because imgEmpty writes "ok" there.
int fail(IMG* img, int code) noexcept {
  if (img == nullptr) return code;
  if (img->status >= IMG_STATUS_ALLOCATED) imgEmpty(img);
  img->statusMessage = statusText(code);
  return code;
}

void clearMessage() noexcept { imgfilemsg[0] = '\0'; }

// Text beyond 255 characters is cut off. The buffer is one global for the process, so a later
// message replaces the earlier one.
void message(const char* fmt, ...) noexcept {
  std::va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(imgfilemsg, sizeof imgfilemsg, fmt, ap);
  va_end(ap);
}

// Accepts a matrix list only if its block ranges start at 3 or later and share no block. Ranges
// are inclusive: 3-10 with 11-20 passes, 3-10 with 10-15 is refused.
int checkEntries(const std::vector<Entry>& entries) noexcept {
  if (entries.empty()) return IMGFILE_NO_MATRICES;
  try {
    std::vector<std::pair<std::int64_t, std::int64_t>> r;
    r.reserve(entries.size());
    for (const Entry& e : entries) {
      if (e.startblk < 3 || e.endblk < e.startblk) return IMGFILE_MATRIX_LIST;
      r.emplace_back(e.startblk, e.endblk);
    }
    // Sorted by first block, an overlap anywhere shows up between some pair of neighbours, so one
    // pass is enough.
    std::sort(r.begin(), r.end());
    for (std::size_t i = 1; i < r.size(); ++i)
      if (r[i].first <= r[i - 1].second) return IMGFILE_MATRIX_LIST;
  } catch (const std::bad_alloc&) {
    return IMGFILE_NO_MEMORY;
  }
  return 0;
}

// Turns the matrix list into a full frame-by-plane grid: out.at[t * planes + z] is the index of
// the entry for that position. On an error out may be partly filled and must not be used.
int place(const std::vector<Entry>& entries, Placement& out) noexcept {
  if (entries.empty()) return IMGFILE_NO_MATRICES;
  try {
    const Entry& first = entries.front();
    std::vector<int> frames;
    out.planes.clear();
    for (const Entry& e : entries) {
      // The grid has only frame and plane axes, so gate, data and bed must be the same in all
      // entries.
      if (e.gate != first.gate || e.data != first.data || e.bed != first.bed)
        return IMGFILE_GATES_BEDS;
      out.planes.push_back(e.plane);
      frames.push_back(e.frame);
    }
    std::sort(out.planes.begin(), out.planes.end());
    out.planes.erase(std::unique(out.planes.begin(), out.planes.end()), out.planes.end());
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    // Frames take positions 1..N in frame-number order, whatever numbers they carry: a frame
    // taken out of a dynamic study, or a study with a frame dropped, reads as it is.
    out.frameNumbers = frames;
    const std::size_t nz = out.planes.size();
    // Every frame must have every plane. This count alone would miss a list with one matrix
    // doubled and another absent, which the slot test below catches.
    if (nz * frames.size() != entries.size()) return IMGFILE_MISSING_MATRIX;
    out.at.assign(entries.size(), kNone);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      const auto z = static_cast<std::size_t>(
          std::lower_bound(out.planes.begin(), out.planes.end(), e.plane) - out.planes.begin());
      const auto t = static_cast<std::size_t>(
          std::lower_bound(frames.begin(), frames.end(), e.frame) - frames.begin());
      // With planes {1, 3} and frames {2, 5}, the entry of frame 5, plane 3 has t=1 and z=1 and
      // lands in slot 1*2 + 1 = 3.
      std::size_t& slot = out.at[t * nz + z];
      if (slot != kNone) return IMGFILE_MISSING_MATRIX;  // listed twice
      slot = i;
    }
  } catch (const std::bad_alloc&) {
    return IMGFILE_NO_MEMORY;
  }
  return 0;
}

// Sizes the record for a reader and resets its header. Dimensions out of range are refused before
// the record is touched.
int prepare(IMG* img, int planes, int rows, int columns, int frames) noexcept {
  if (planes < 1 || rows < 1 || columns < 1 || frames < 1 || planes > IMG_MAX_DIMENSION ||
      rows > IMG_MAX_DIMENSION || columns > IMG_MAX_DIMENSION || frames > IMG_MAX_DIMENSION)
    return IMGFILE_DIMENSION;
  // Blocks of the right shape are reused, so reading frame after frame allocates once. Their old
  // voxels are not cleared; the reader has to overwrite all of them.
  if (img->status >= IMG_STATUS_ALLOCATED && img->dimZ == planes && img->dimY == rows &&
      img->dimX == columns && img->dimT == frames && img->pixel != nullptr) {
    img->status = IMG_STATUS_ALLOCATED;
  } else {
    const int rc = imgAllocate(img, planes, rows, columns, frames);
    if (rc == IMG_ALLOC_TOO_LARGE || rc == IMG_ALLOC_BAD_SIZE) return IMGFILE_DIMENSION;
    if (rc != IMG_ALLOC_OK) return IMGFILE_NO_MEMORY;
  }
  clearHeader(img, planes, frames);
  return 0;
}

// Needs frame arrays of at least `frames` elements and planeNumber of at least `planes`. Decay
// factors start at 1, the neutral value for a multiplier, and planes are numbered from 1 until a
// reader sets the real numbers.
void clearHeader(IMG* img, int planes, int frames) noexcept {
  img->type = 0;
  img->unit = IMG_UNIT_UNKNOWN;
  img->idCode[0] = img->freeText[0] = img->radiopharmaceutical[0] = '\0';
  img->isotopeHalflife = 0.0f;
  img->decayCorrected = 0;
  img->scanStart = 0;
  img->patientOrientation = 0;
  img->zoom = img->axialFov = img->transaxialFov = img->sampleDistance = 0.0f;
  img->sizeX = img->sizeY = img->sizeZ = 0.0f;
  img->savedDataType = img->fileFormat = img->scanner = 0;
  img->isWeighted = 0;
  for (int t = 0; t < frames; ++t) {
    img->frameStart[t] = img->frameEnd[t] = img->frameMid[t] = 0.0f;
    img->frameWeight[t] = img->frameSd[t] = 0.0f;
    img->decayCorrFactor[t] = 1.0f;
  }
  for (int z = 0; z < planes; ++z) img->planeNumber[z] = z + 1;
}

// Builds a header record without voxels for a stream. Its arrays live in the vectors of state, so
// these must not be resized, nor state copied, while the header is in use.
int streamHeader(StreamState& state) noexcept {
  const StudyPlan& plan = state.plan;
  const int frames = plan.t1 - plan.t0;
  if (plan.planes > IMG_MAX_DIMENSION || frames < 1 || frames > IMG_MAX_DIMENSION)
    return IMGFILE_DIMENSION;
  try {
    state.frameInfo.assign(6 * static_cast<std::size_t>(frames), 0.0f);
    state.planeNumbers.assign(static_cast<std::size_t>(plan.planes), 0);
  } catch (const std::bad_alloc&) {
    return IMGFILE_NO_MEMORY;
  }
  IMG* img = &state.header;
  // imgInit zeroes the whole record, so the dimensions and pointers have to be set after it.
  imgInit(img);  // no voxel tables: imgEmpty leaves the record alone
  img->dimZ = static_cast<unsigned short>(plan.planes);
  img->dimY = static_cast<unsigned short>(plan.rows);
  img->dimX = static_cast<unsigned short>(plan.columns);
  img->dimT = static_cast<unsigned short>(frames);
  float* info = state.frameInfo.data();
  const auto n = static_cast<std::size_t>(frames);
  img->frameStart = info;
  img->frameEnd = info + n;
  img->frameMid = info + 2 * n;
  img->frameWeight = info + 3 * n;
  img->frameSd = info + 4 * n;
  img->decayCorrFactor = info + 5 * n;
  img->planeNumber = state.planeNumbers.data();
  clearHeader(img, plan.planes, frames);
  return 0;
}

// Milliseconds in, seconds stored: start 60000 and duration 30000 give start 60, end 90 and middle
// 75. The sums are done in double and narrowed last.
void setFrame(IMG* img, int t, double startMs, double durationMs) noexcept {
  const double start = startMs / 1000.0, end = (startMs + durationMs) / 1000.0;
  img->frameStart[t] = static_cast<float>(start);
  img->frameEnd[t] = static_cast<float>(end);
  img->frameMid[t] = static_cast<float>(0.5 * (start + end));
}

// Copies at most `width` characters from a field that need not be terminated, and always
// terminates dst when dstSize is not 0. With width 10 and dstSize 8, at most 7 characters are
// kept.
void copyText(char* dst, std::size_t dstSize, const char* src, std::size_t width) noexcept {
  if (dstSize == 0) return;
  std::size_t n = 0;
  const std::size_t limit = std::min(width, dstSize - 1);
  while (n < limit && src[n] != '\0') {
    dst[n] = src[n];
    ++n;
  }
  // No trailing blanks: fixed-width fields are often padded with them.
  while (n > 0 && dst[n - 1] == ' ') --n;
  dst[n] = '\0';
}

// The opposite of copyText: fills a fixed-width field and pads it with zeros. A text of `width` or
// more characters fills the field entirely and leaves no terminator.
void putText(char* field, std::size_t width, const char* text) noexcept {
  std::memset(field, 0, width);
  for (std::size_t n = 0; n < width && text[n] != '\0'; ++n) field[n] = text[n];
}

// Rounded, not truncated: 0.7 s stored as a float is slightly below 0.7, and truncation would give
// 699 instead of 700.
int startMs(const IMG* img, int t) noexcept {
  return static_cast<int>(std::lround(1000.0 * img->frameStart[t]));
}

int durationMs(const IMG* img, int t) noexcept {
  return static_cast<int>(
      std::lround(1000.0 * (static_cast<double>(img->frameEnd[t]) - img->frameStart[t])));
}

bool allFinite(const IMG* img) noexcept {
  const std::size_t n = static_cast<std::size_t>(img->dimZ) * img->dimY * img->dimX * img->dimT;
  // On the bits, a run at a time without a branch a voxel, so that it vectorises: a value is
  // infinite or NaN when its exponent bits are all set.
  constexpr std::uint32_t kExponent = 0x7f800000u;
  // The early exit is tested once per chunk, which keeps the inner loop free of branches yet stops
  // soon after a bad value.
  constexpr std::size_t kChunk = 4096;
  for (std::size_t i0 = 0; i0 < n; i0 += kChunk) {
    const std::size_t m = std::min(kChunk, n - i0);
    std::uint32_t bad = 0;
    for (std::size_t i = i0; i < i0 + m; ++i) {
      std::uint32_t u;
      // memcpy reads the float's bits without breaking the aliasing rules; compilers turn it into
      // a plain load.
      std::memcpy(&u, &img->pixel[i], sizeof u);
      bad |= static_cast<std::uint32_t>((u & kExponent) == kExponent);
    }
    if (bad != 0) return false;
  }
  return true;
}

namespace {

// Voxels of one run of curves: its frames of every voxel stay in the first-level cache while
// they are moved.
constexpr std::size_t kRun = 64;
// The tile of one plane of a group of frames: within the second-level cache of most machines.
constexpr std::size_t kTileBytes = 2u << 20;

}  // namespace

// Files deliver whole planes of one frame, while the record keeps all frames of a voxel together.
// Each plane is therefore read for a group of frames into a tile and then transposed into place.
// img must already have the plan's shape.
int fillStudy(std::FILE* fp, const StudyPlan& plan, IMG* img) noexcept {
  const std::size_t pp =
      static_cast<std::size_t>(plan.rows) * static_cast<std::size_t>(plan.columns);
  const std::size_t dimT = img->dimT;
  const auto frames = static_cast<std::size_t>(plan.t1 - plan.t0);
  // Planes of 128 x 128 floats take 64 KiB, so a group is 32 frames. A plane larger than the tile
  // size divides to 0 and is raised to 1; a study with fewer frames lowers the group to its frame
  // count.
  const std::size_t group = std::clamp<std::size_t>(kTileBytes / (pp * sizeof(float)), 1, frames);
  CBuffer<float> tile = mallocBuffer<float>(pp * group);
  if (!tile) return IMGFILE_NO_MEMORY;
  ecat::PixelScratch scratch;
  for (int z = 0; z < plan.planes; ++z)
    for (std::size_t g0 = 0; g0 < frames; g0 += group) {
      const std::size_t n = std::min(group, frames - g0);
      for (std::size_t j = 0; j < n; ++j)
        if (int rc = fillPlanes(fp, plan, plan.t0 + static_cast<int>(g0 + j), z, z + 1, scratch,
                                tile.get() + j * pp, 1);
            rc != 0) {
          // Frame positions are 0-based inside and reported from 1; the plane is given by its
          // number in the file.
          message("frame %d (plane %d) cannot be read", plan.t0 + static_cast<int>(g0 + j) + 1,
                  plan.planeNumbers[static_cast<std::size_t>(z)]);
          return rc;
        }
      // Start of plane z in the record, moved on to the first frame of this group; a step of dimT
      // floats then leads to the next pixel.
      float* dest = img->pixel + static_cast<std::size_t>(z) * pp * dimT + g0;
      for (std::size_t i0 = 0; i0 < pp; i0 += kRun) {
        const std::size_t m = std::min(kRun, pp - i0);
        for (std::size_t i = i0; i < i0 + m; ++i)
          for (std::size_t j = 0; j < n; ++j) dest[i * dimT + j] = tile[j * pp + i];
      }
    }
  return 0;
}

// The reverse of the transposition in fillStudy: out receives one complete volume per frame and
// needs room for n * dimT floats. With n=1000, voxel 7 of frame 2 goes to out[2007].
void framesApart(const IMG* img, float* out) noexcept {
  const std::size_t n = static_cast<std::size_t>(img->dimZ) * img->dimY * img->dimX;
  const std::size_t dimT = img->dimT;
  const float* in = img->pixel;
  for (std::size_t i0 = 0; i0 < n; i0 += kRun) {
    const std::size_t m = std::min(kRun, n - i0);
    for (std::size_t t = 0; t < dimT; ++t)
      for (std::size_t i = i0; i < i0 + m; ++i) out[t * n + i] = in[i * dimT + t];
  }
}

// Memory shortage is told apart from other failures, which are all reported as a file that cannot
// be opened.
int openStudyOutput(const char* fname, ReplaceFile& out) noexcept {
  out = ReplaceFile(fname, ReplaceFile::Mode::backupOnCommit, /*readWrite=*/true);
  if (out) return 0;
  return out.error() == ReplaceFile::Error::noMemory ? IMGFILE_NO_MEMORY : IMGFILE_CANNOT_OPEN;
}

// For failed writes only: whatever differs from the writer's own no-memory code, 0 included,
// becomes IMGFILE_WRITE.
int writerCode(int rc, int noMemory) noexcept {
  return rc == noMemory ? IMGFILE_NO_MEMORY : IMGFILE_WRITE;
}

namespace {

// Seeks to the start first, so the answer does not depend on earlier reads such as the probe byte.
// The explicit length in the comparison is needed because magic has no terminator.
bool isEcat7(std::FILE* fp) noexcept {
  char magic[7] = {};
  return std::fseek(fp, 0, SEEK_SET) == 0 &&
         std::fread(magic, 1, sizeof magic, fp) == sizeof magic &&
         std::string_view(magic, sizeof magic) == "MATRIX7";
}

// The test is simply whether a main header of this format can be read.
bool isEcat63(std::FILE* fp) noexcept {
  Ecat63Mainheader h;
  return ecat63ReadMainheader(fp, &h) == 0;
}

// The calls of a format told by its stream alone, as the table takes them (with the name).
template <bool (*F)(std::FILE*) noexcept>
bool byStream(std::FILE* fp, const char*) noexcept {
  return F(fp);
}
template <int (*F)(std::FILE*, IMG*, int) noexcept>
int readStream(std::FILE* fp, const char*, IMG* img, int frame) noexcept {
  return F(fp, img, frame);
}
template <int (*F)(std::FILE*, std::vector<int>&) noexcept>
int numbersOfStream(std::FILE* fp, const char*, std::vector<int>& out) noexcept {
  return F(fp, out);
}

// The library's formats, in the order their content tests are asked (the file's stream and
// its name: a format of two files looks beside it). A new format is one row here and its
// own file of traits.
struct ImageFormat {
  // The code that imgFormatOfFile and imgFormatForName return and that formatByCode looks up.
  int code;
  const char* name;
  bool (*contents)(std::FILE*, const char*) noexcept;
  std::array<const char*, 2> extensions;  // lower case; null ends the list
  int (*read)(std::FILE*, const char*, IMG*, int) noexcept;
  int (*write)(const char*, const IMG*) noexcept;
  int (*frameNumbers)(std::FILE*, const char*, std::vector<int>&) noexcept;
  int (*stream)(std::FILE*, int, StreamState&) noexcept;  // null: no stream of this format
};

constexpr ImageFormat kFormats[] = {
    {IMG_FORMAT_ECAT7,
     "ECAT 7",
     byStream<isEcat7>,
     {".v", nullptr},
     readStream<readEcat7>,
     writeEcat7,
     numbersOfStream<frameNumbersEcat7>,
     streamEcat7},
    {IMG_FORMAT_ECAT63,
     "ECAT 6.3",
     byStream<isEcat63>,
     {".img", nullptr},
     readStream<readEcat63>,
     writeEcat63,
     numbersOfStream<frameNumbersEcat63>,
     streamEcat63},
    // After ECAT 6.3: a .img that is ECAT 6.3 by its contents stays ECAT 6.3.
    {IMG_FORMAT_ANALYZE,
     "Analyze 7.5",
     isAnalyzePair,
     {".hdr", nullptr},
     readAnalyzePair,
     writeAnalyzePair,
     frameNumbersAnalyze,
     nullptr},
};

// The first row that accepts the contents wins. The extension is not consulted here.
const ImageFormat* formatOfStream(std::FILE* fp, const char* fname) noexcept {
  for (const ImageFormat& f : kFormats)
    if (f.contents(fp, fname)) return &f;
  return nullptr;
}

const ImageFormat* formatByCode(int code) noexcept {
  for (const ImageFormat& f : kFormats)
    if (f.code == code) return &f;
  return nullptr;
}

// The name's extension, any case; a base name that is only the extension (".v") has none.
bool endsWith(const char* name, std::string_view ext) noexcept {
  const std::size_t n = std::strlen(name);
  // For "dir/.v" the character before the extension is '/', so there is no base name and the
  // answer is false; "dir/a.V" matches ".v".
  if (n <= ext.size() || name[n - ext.size() - 1] == '/') return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    char c = name[n - ext.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ext[i]) return false;
  }
  return true;
}

// By name, ".img" means ECAT 6.3 and only ".hdr" selects Analyze, so a name may give another
// format than the contents of an existing file would.
const ImageFormat* formatForName(const char* name) noexcept {
  for (const ImageFormat& f : kFormats)
    for (const char* ext : f.extensions)
      if (ext != nullptr && endsWith(name, ext)) return &f;
  return nullptr;
}

// The stream of a file to read, or null with the code.
struct Input {
  // Closed on every way out of the calls that use it. Do not copy an Input, since both copies
  // would close the same stream.
  std::FILE* fp = nullptr;
  ~Input() {
    if (fp != nullptr) std::fclose(fp);
  }
};

}  // namespace

}  // namespace nuk::imgfile

namespace {

using namespace nuk::imgfile;

// Frame 0 reads the whole study, frames from 1 up a single one. Once the record is known to be
// initialised, failures go through fail, which leaves it empty and with a message.
int readFile(const char* fname, IMG* img, int frame) {
  clearMessage();
  if (fname == nullptr || img == nullptr) return IMGFILE_FAULT;
  // The status must be tested before fail is used; in this state only the message field is
  // written.
  if (img->status < IMG_STATUS_INITIALIZED) {
    img->statusMessage = statusText(IMGFILE_FAULT);
    return IMGFILE_FAULT;
  }
  if (frame < 0) return fail(img, IMGFILE_FAULT);
  // Only a whole read drops the old data at once. For a single frame they stay, so that prepare
  // can reuse the blocks.
  if (frame == 0 && img->status >= IMG_STATUS_ALLOCATED) imgEmpty(img);
  Input in;
  in.fp = std::fopen(fname, "rb");
  if (in.fp == nullptr) return fail(img, IMGFILE_CANNOT_OPEN);
  char probe;
  // Opening a directory for reading can succeed and fail only at the first read. An empty file
  // sets no error flag and goes on to the content tests.
  if (std::fread(&probe, 1, 1, in.fp) == 0 && std::ferror(in.fp))
    return fail(img, IMGFILE_CANNOT_OPEN);  // a directory, say
  const ImageFormat* f = formatOfStream(in.fp, fname);
  if (f == nullptr) return fail(img, IMGFILE_UNSUPPORTED);
  const int rc = f->read(in.fp, fname, img, frame);
  if (rc != 0) return fail(img, rc);
  img->status = IMG_STATUS_ALLOCATED;
  img->statusMessage = statusText(0);
  return 0;
}

}  // namespace

extern "C" {

char imgfilemsg[256] = "";

int imgRead(const char* fname, IMG* img) {
  if (IMG_TEST) std::printf("imgRead(%s, *img)\n", fname != nullptr ? fname : "(null)");
  return readFile(fname, img, 0);
}

int imgReadFrame(const char* fname, int frame, IMG* img) {
  if (IMG_TEST)
    std::printf("imgReadFrame(%s, %d, *img)\n", fname != nullptr ? fname : "(null)", frame);
  // Frame numbers below 1 have to stop here, because readFile would take 0 as a request for the
  // whole study.
  if (img != nullptr && img->status >= IMG_STATUS_INITIALIZED && frame < 1) {
    clearMessage();
    return fail(img, IMGFILE_FAULT);
  }
  if (frame < 1) return IMGFILE_FAULT;
  return readFile(fname, img, frame);
}

// A failed write keeps the voxels in the record and reports through the message and code alone, so
// the caller can try another name.
int imgWrite(const char* fname, IMG* img) {
  if (IMG_TEST) std::printf("imgWrite(%s, *img)\n", fname != nullptr ? fname : "(null)");
  clearMessage();
  if (fname == nullptr || img == nullptr || fname[0] == '\0') return IMGFILE_FAULT;
  if (img->status < IMG_STATUS_ALLOCATED || img->pixel == nullptr || img->dimX < 1 ||
      img->dimY < 1 || img->dimZ < 1 || img->dimT < 1) {
    if (img->status >= IMG_STATUS_INITIALIZED) img->statusMessage = statusText(IMGFILE_FAULT);
    return IMGFILE_FAULT;
  }
  // The extension takes precedence over the record's own format. With an unknown extension, a
  // record marked ECAT 6.3 stays so and every other one is written as ECAT 7.
  const ImageFormat* f = formatForName(fname);
  if (f == nullptr)
    f = formatByCode(img->fileFormat == IMG_FORMAT_ECAT63 ? IMG_FORMAT_ECAT63 : IMG_FORMAT_ECAT7);
  const int rc = f->write(fname, img);
  img->statusMessage = statusText(rc);
  return rc;
}

int imgFormatOfFile(const char* fname) {
  if (fname == nullptr) return IMG_FORMAT_UNKNOWN;
  Input in;
  in.fp = std::fopen(fname, "rb");
  if (in.fp == nullptr) return IMG_FORMAT_UNKNOWN;
  const ImageFormat* f = formatOfStream(in.fp, fname);
  return f != nullptr ? f->code : IMG_FORMAT_UNKNOWN;
}

int imgFormatForName(const char* fname) {
  if (fname == nullptr) return IMG_FORMAT_UNKNOWN;
  const ImageFormat* f = formatForName(fname);
  return f != nullptr ? f->code : IMG_FORMAT_UNKNOWN;
}

// Returns how many frames the file has, or a negated error code. At most `size` numbers are
// stored: for 5 frames and size 3, three are stored and 5 is returned. Null with size 0 just asks
// for the count.
int imgFrameNumbers(const char* fname, int* numbers, int size) {
  clearMessage();
  if (fname == nullptr || (numbers == nullptr && size > 0)) return -IMGFILE_FAULT;
  Input in;
  in.fp = std::fopen(fname, "rb");
  if (in.fp == nullptr) return -IMGFILE_CANNOT_OPEN;
  const ImageFormat* f = formatOfStream(in.fp, fname);
  if (f == nullptr) return -IMGFILE_UNSUPPORTED;
  std::vector<int> got;
  if (int rc = f->frameNumbers(in.fp, fname, got); rc != 0) return -rc;
  for (std::size_t t = 0; t < got.size() && t < static_cast<std::size_t>(std::max(size, 0)); ++t)
    numbers[t] = got[t];
  return static_cast<int>(got.size());
}

}  // extern "C"

// Owns the open file, and through state the plan and the arrays behind the header; deleting it
// ends them all.
struct IMGSTREAM {
  nuk::imgfile::StreamState state;
  ~IMGSTREAM() {
    if (state.fp != nullptr) std::fclose(state.fp);
  }
};

extern "C" {

int imgStreamOpen(const char* fname, int frame, IMGSTREAM** stream) {
  clearMessage();
  if (stream == nullptr) return IMGFILE_FAULT;
  *stream = nullptr;
  if (fname == nullptr || frame < 0) return IMGFILE_FAULT;
  // Held by the unique_ptr until everything has succeeded, so each error return closes the file
  // and frees the stream while the caller's pointer stays null.
  std::unique_ptr<IMGSTREAM> s(new (std::nothrow) IMGSTREAM);
  if (!s) return IMGFILE_NO_MEMORY;
  s->state.fp = std::fopen(fname, "rb");
  if (s->state.fp == nullptr) return IMGFILE_CANNOT_OPEN;
  char probe;
  if (std::fread(&probe, 1, 1, s->state.fp) == 0 && std::ferror(s->state.fp))
    return IMGFILE_CANNOT_OPEN;
  const ImageFormat* f = formatOfStream(s->state.fp, fname);
  // A recognised format without a stream function, such as Analyze, gets the same code as an
  // unknown file.
  if (f == nullptr || f->stream == nullptr) return IMGFILE_UNSUPPORTED;
  if (int rc = f->stream(s->state.fp, frame, s->state); rc != 0) return rc;
  *stream = s.release();
  return 0;
}

const char* imgStatusText(int code) { return statusText(code); }

// The header belongs to the stream and is valid until imgStreamClose. It has dimensions and frame
// arrays but no voxels.
const IMG* imgStreamHeader(const IMGSTREAM* stream) {
  return stream != nullptr ? &stream->state.header : nullptr;
}

int imgStreamMatrixCount(const IMGSTREAM* stream) {
  return stream != nullptr ? static_cast<int>(stream->state.plan.mats.size()) : 0;
}

int imgStreamMatrix(const IMGSTREAM* stream, int index, IMGMATRIXINFO* info) {
  if (stream == nullptr || info == nullptr || index < 0 ||
      static_cast<std::size_t>(index) >= stream->state.plan.mats.size())
    return IMGFILE_FAULT;
  const StudyPlan& plan = stream->state.plan;
  const PlannedMatrix& m = plan.mats[static_cast<std::size_t>(index)];
  info->frame = m.t;
  // Matrix position to plane index: with 1 plane per matrix, m.z = 4 gives plane 4; where a matrix
  // holds 47 planes, m.z = 0 gives plane 0.
  info->firstPlane = m.z * plan.planesPerMatrix;
  info->planes = plan.planesPerMatrix;
  info->scale = m.scale;
  switch (m.src.pixel.kind) {
    case nuk::ecat::PixelKind::int8:
      info->storedKind = IMG_STORED_INT8;
      break;
    case nuk::ecat::PixelKind::int16:
      info->storedKind = IMG_STORED_INT16;
      break;
    case nuk::ecat::PixelKind::int32:
      info->storedKind = IMG_STORED_INT32;
      break;
    // Every kind other than the three integer ones is reported as real.
    default:
      info->storedKind = IMG_STORED_REAL;
      break;
  }
  return 0;
}

// Here t counts from the first frame of the stream and planes run from z0 up to but not including
// z1. In a stream of one frame only t = 0 is valid, whatever plan.t0 is. File position and scratch
// belong to the stream, so calls on one stream must not overlap.
int imgStreamReadPlanes(IMGSTREAM* stream, int t, int z0, int z1, float* dest) {
  if (stream == nullptr || dest == nullptr) return IMGFILE_FAULT;
  StreamState& st = stream->state;
  const StudyPlan& plan = st.plan;
  if (t < 0 || t >= plan.t1 - plan.t0 || z0 < 0 || z0 >= z1 || z1 > plan.planes)
    return IMGFILE_FAULT;
  return fillPlanes(st.fp, plan, plan.t0 + t, z0, z1, st.scratch, dest, 1);
}

// Null is accepted, as delete ignores it. Pointers from imgStreamHeader are invalid afterwards.
void imgStreamClose(IMGSTREAM* stream) { delete stream; }

}  // extern "C"
