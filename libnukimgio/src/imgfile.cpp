// SPDX-License-Identifier: LGPL-2.1-or-later
// Image files: the public calls, the format test, and the steps both ECAT formats share.
#include "libnukimgio/imgfile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "imgfile.hpp"
#include "nuk/blockio.hpp"

namespace nuk::imgfile {

namespace {

// The position is the code: statusText indexes this table directly, so the order must follow the
// numbering of the IMGFILE codes. A new code needs its text at the matching place and a larger
// array size.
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

// Marks a slot of Placement::at that has no entry yet. It cannot clash with a real entry index,
// which stays below entries.size().
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

}  // namespace

// A code outside the table, negative or 17 and above, gets the text of entry 1, so callers receive
// a usable string for whatever code they pass.
const char* statusText(int code) noexcept {
  if (code < 0 || static_cast<std::size_t>(code) >= kText.size()) return kText[1];
  return kText[static_cast<std::size_t>(code)];
}

// The text goes in after imgEmpty, so the failure message is the last thing written to the record.
// With a null img there is nowhere to leave a text and only the code comes back, which lets
// callers write "return fail(img, code)" without a test of their own.
int fail(IMG* img, int code) noexcept {
  if (img == nullptr) return code;
  if (img->status >= IMG_STATUS_ALLOCATED) imgEmpty(img);
  img->statusMessage = statusText(code);
  return code;
}

std::int64_t fileBlocks(std::FILE* fp) noexcept {
  const std::int64_t size = streamSize(fp);
  if (size < 0) return -1;
  // Rounds up, so a partly filled last block counts: with blocks of 512 bytes, 1025 bytes give
  // (1025 + 511) / 512 = 3.
  return (size + static_cast<std::int64_t>(kBlockSize) - 1) / static_cast<std::int64_t>(kBlockSize);
}

// Block ranges include both ends. The readers call this before place and before any subheader is
// read, so the block numbers they use later lie in the file and belong to one matrix. With an
// unknown file length (blocks is -1) the end test is skipped and only order and overlap are
// checked.
int checkEntries(const std::vector<Entry>& entries, std::int64_t blocks) noexcept {
  if (entries.empty()) return IMGFILE_NO_MATRICES;
  try {
    std::vector<std::pair<std::int64_t, std::int64_t>> r;
    r.reserve(entries.size());
    for (const Entry& e : entries) {
      if (e.startblk < 3 || e.endblk < e.startblk) return IMGFILE_MATRIX_LIST;
      if (blocks >= 0 && e.endblk > blocks) return IMGFILE_MATRIX_DATA;  // cut short
      r.emplace_back(e.startblk, e.endblk);
    }
    // Once sorted by first block, comparing neighbours is enough: if no range reaches into the
    // next one, no two ranges meet. (3,10) and (11,20) pass, while (3,10) and (10,20) share block
    // 10 and fail.
    std::sort(r.begin(), r.end());
    for (std::size_t i = 1; i < r.size(); ++i)
      if (r[i].first <= r[i - 1].second) return IMGFILE_MATRIX_LIST;
  } catch (const std::bad_alloc&) {
    return IMGFILE_NO_MEMORY;
  }
  return 0;
}

// Builds the table that lets the readers find a matrix by frame and plane whatever the order of
// the directory. It succeeds only for a full grid, each frame with the same planes and each pair
// listed once. After a failure out may be partly filled and must not be used.
int place(const std::vector<Entry>& entries, Placement& out) noexcept {
  if (entries.empty()) return IMGFILE_NO_MATRICES;
  try {
    const Entry& first = entries.front();
    std::vector<int> frames;
    out.planes.clear();
    for (const Entry& e : entries) {
      // Placement has axes for frame and plane only, so entries that differ in gate, data or bed
      // would compete for the same slots.
      if (e.gate != first.gate || e.data != first.data || e.bed != first.bed)
        return IMGFILE_GATES_BEDS;
      out.planes.push_back(e.plane);
      frames.push_back(e.frame);
    }
    std::sort(out.planes.begin(), out.planes.end());
    out.planes.erase(std::unique(out.planes.begin(), out.planes.end()), out.planes.end());
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    // Frames 1..N without a gap.
    if (frames.front() != 1 || frames.back() != static_cast<int>(frames.size()))
      return IMGFILE_MISSING_MATRIX;
    out.frames = static_cast<int>(frames.size());
    const std::size_t nz = out.planes.size();
    // A matching total is not yet proof of a full grid: one pair listed twice can hide another
    // that is absent. The slot test below settles that.
    if (nz * frames.size() != entries.size()) return IMGFILE_MISSING_MATRIX;
    out.at.assign(entries.size(), kNone);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      const auto z = static_cast<std::size_t>(
          std::lower_bound(out.planes.begin(), out.planes.end(), e.plane) - out.planes.begin());
      // Planes {1, 3, 5} and an entry of frame 2, plane 5: z is 2, and the slot is (2 - 1) * 3 + 2
      // = 5. The search always finds the plane, because the list was built from these same
      // entries.
      std::size_t& slot = out.at[static_cast<std::size_t>(e.frame - 1) * nz + z];
      if (slot != kNone) return IMGFILE_MISSING_MATRIX;  // listed twice
      slot = i;
    }
  } catch (const std::bad_alloc&) {
    return IMGFILE_NO_MEMORY;
  }
  return 0;
}

int prepare(IMG* img, int planes, int rows, int columns, int frames) noexcept {
  if (planes < 1 || rows < 1 || columns < 1 || frames < 1 || planes > IMG_MAX_DIMENSION ||
      rows > IMG_MAX_DIMENSION || columns > IMG_MAX_DIMENSION || frames > IMG_MAX_DIMENSION)
    return IMGFILE_DIMENSION;
  // Reading frame after frame into one record takes this branch and saves an allocation each time.
  // The old voxels are not cleared here; the readers overwrite all of them before they report
  // success.
  if (img->status >= IMG_STATUS_ALLOCATED && img->dimZ == planes && img->dimY == rows &&
      img->dimX == columns && img->dimT == frames && img->pixel != nullptr) {
    img->status = IMG_STATUS_ALLOCATED;
  } else {
    const int rc = imgAllocate(img, planes, rows, columns, frames);
    if (rc == 9 || rc == 2) return IMGFILE_DIMENSION;
    if (rc != 0) return IMGFILE_NO_MEMORY;
  }
  // The header of this read only: nothing of an earlier content survives.
  img->type = 0;
  img->unit = 0;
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
    // 1 is the neutral factor. The readers replace it with the value of the subheader when that is
    // above 0.
    img->decayCorrFactor[t] = 1.0f;
  }
  // Default numbering from 1. It stays for ECAT 7 volumes; the other layouts write the plane
  // numbers of the directory over it.
  for (int z = 0; z < planes; ++z) img->planeNumber[z] = z + 1;
  return 0;
}

void put(IMG* img, int z, int t, const float* values, std::size_t n) noexcept {
  const std::size_t dimT = img->dimT;
  float* dest = img->pixel + (static_cast<std::size_t>(z) * img->dimY * img->dimX) * dimT +
                static_cast<std::size_t>(t);
  for (std::size_t i = 0; i < n; ++i) dest[i * dimT] = values[i];
}

// The arithmetic stays in double until the values are stored. A start of 60000 ms and a duration
// of 30000 ms give 60, 90 and a middle of 75 seconds.
void setFrame(IMG* img, int t, double startMs, double durationMs) noexcept {
  const double start = startMs / 1000.0, end = (startMs + durationMs) / 1000.0;
  img->frameStart[t] = static_cast<float>(start);
  img->frameEnd[t] = static_cast<float>(end);
  img->frameMid[t] = static_cast<float>(0.5 * (start + end));
}

void copyText(char* dst, std::size_t dstSize, const char* src, std::size_t width) noexcept {
  if (dstSize == 0) return;
  std::size_t n = 0;
  // One byte of dst is kept for the NUL. The width bound matters as well, since a header field
  // filled to its end has no NUL of its own.
  const std::size_t limit = std::min(width, dstSize - 1);
  while (n < limit && src[n] != '\0') {
    dst[n] = src[n];
    ++n;
  }
  // No trailing blanks: fixed-width fields are often padded with them.
  while (n > 0 && dst[n - 1] == ' ') --n;
  dst[n] = '\0';
}

int readStream(std::FILE* fp, IMG* img, int frame) noexcept {
  char magic[14] = {};
  if (std::fseek(fp, 0, SEEK_SET) != 0) return IMGFILE_CANNOT_OPEN;
  const std::size_t got = std::fread(magic, 1, sizeof magic, fp);
  if (got == 0 && std::ferror(fp)) return IMGFILE_CANNOT_OPEN;  // a directory, say
  // ECAT 7 is known by its first seven bytes. Everything else, an empty file included, goes to the
  // ECAT 6.3 reader, which refuses it if the main header or its file type does not fit.
  if (got >= 7 && std::string_view(magic, 7) == "MATRIX7") return readEcat7(fp, img, frame);
  return readEcat63(fp, img, frame);
}

}  // namespace nuk::imgfile

namespace {

using namespace nuk::imgfile;

// The common path of both public reads: frame 0 means the whole study, 1 and above a single frame.
// After the argument checks, each failure passes through fail, so an occupied record ends up empty
// and not half filled.
int readFile(const char* fname, IMG* img, int frame) {
  if (fname == nullptr || img == nullptr) return IMGFILE_FAULT;
  if (img->status < IMG_STATUS_INITIALIZED) {
    img->statusMessage = statusText(IMGFILE_FAULT);
    return IMGFILE_FAULT;
  }
  if (frame < 0) return fail(img, IMGFILE_FAULT);
  // A whole study gives up the old content before the new one is allocated, so both need not fit
  // in memory together. A single frame keeps it, because prepare may use the same storage again.
  if (frame == 0 && img->status >= IMG_STATUS_ALLOCATED) imgEmpty(img);
  std::FILE* fp = std::fopen(fname, "rb");
  if (fp == nullptr) return fail(img, IMGFILE_CANNOT_OPEN);
  const int rc = readStream(fp, img, frame);
  std::fclose(fp);
  if (rc != 0) return fail(img, rc);
  // Set only after the reader has finished, so a record marked as allocated by this call holds
  // complete data.
  img->status = IMG_STATUS_ALLOCATED;
  img->statusMessage = statusText(0);
  return 0;
}

// Only the name is turned to lower case, so ext must be given in lower case: "SCAN.V" ends with
// ".v". The conversion covers A to Z and does not depend on the locale.
bool endsWith(const char* name, std::string_view ext) {
  const std::size_t n = std::strlen(name);
  if (n < ext.size()) return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    char c = name[n - ext.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ext[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" {

int imgRead(const char* fname, IMG* img) {
  if (IMG_TEST) std::printf("imgRead(%s, *img)\n", fname != nullptr ? fname : "(null)");
  return readFile(fname, img, 0);
}

int imgReadFrame(const char* fname, int frame, IMG* img) {
  if (IMG_TEST)
    std::printf("imgReadFrame(%s, %d, *img)\n", fname != nullptr ? fname : "(null)", frame);
  // Frame 0 has to be stopped here, since readFile would take it as a request for the whole study.
  if (img != nullptr && img->status >= IMG_STATUS_INITIALIZED && frame < 1)
    return fail(img, IMGFILE_FAULT);
  if (frame < 1) return IMGFILE_FAULT;
  return readFile(fname, img, frame);
}

int imgWrite(const char* fname, IMG* img) {
  if (IMG_TEST) std::printf("imgWrite(%s, *img)\n", fname != nullptr ? fname : "(null)");
  if (fname == nullptr || img == nullptr || fname[0] == '\0') return IMGFILE_FAULT;
  if (img->status < IMG_STATUS_ALLOCATED || img->pixel == nullptr || img->dimX < 1 ||
      img->dimY < 1 || img->dimZ < 1 || img->dimT < 1) {
    // The text is set directly and not through fail, which would empty an occupied record. A
    // failed write leaves the caller's data in place.
    if (img->status >= IMG_STATUS_INITIALIZED) img->statusMessage = statusText(IMGFILE_FAULT);
    return IMGFILE_FAULT;
  }
  // The extension wins over the format the record came from: a record read from ECAT 7 and named
  // "a.img" goes to the ECAT 6.3 writer. Only a name with neither extension falls back on
  // fileFormat.
  bool ecat63;
  if (endsWith(fname, ".v"))
    ecat63 = false;
  else if (endsWith(fname, ".img"))
    ecat63 = true;
  else
    ecat63 = img->fileFormat == IMG_FORMAT_ECAT63;
  const int rc = ecat63 ? writeEcat63(fname, img) : writeEcat7(fname, img);
  img->statusMessage = statusText(rc);
  return rc;
}

}  // extern "C"
