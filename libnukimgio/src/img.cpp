// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/img.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "hugepages.hpp"
#include "nuk/memory.hpp"
#include "nuk/text.hpp"

extern "C" {
// Keeps the life cycle of an image record: imgInit zeroes it, imgAllocate gives it six heap
// blocks, and imgEmpty frees those and brings it back to the state after imgInit. The status field
// steers this, since imgAllocate refuses an uninitialised record and imgEmpty ignores one that
// holds no data. Voxels lie in one block with the frames of a voxel side by side, and pointer
// tables over it allow m[z][y][x][t]. Header copy, range extraction and printing build on that
// layout. Outcomes go out as return codes, and allocation and extraction also set statusMessage.
int IMG_TEST = 0;
}

namespace {

// The only texts statusMessage takes here.
constexpr const char* kMsgOk = "ok";
constexpr const char* kMsgFault = "fault in calling routine";
constexpr const char* kMsgNoMemory = "out of memory";

// Codes of imgAllocate; callers depend on the numbers.
struct AllocRc {
  // Codes 3 to 8 tell which block could not be had, in the order in which allocate asks for them.
  enum : int {
    ok = IMG_ALLOC_OK,
    notInitialised = IMG_ALLOC_NOT_INITIALISED,
    badSize = IMG_ALLOC_BAD_SIZE,
    noFrameInfo = 3,
    noPlaneNumbers = 4,
    noPlaneTable = 5,
    noRowTable = 6,
    noColumnTable = 7,
    noVoxels = 8,
    tooLarge = IMG_ALLOC_TOO_LARGE,
  };
};

struct CopyRc {
  enum : int { ok = 0, nullRecord = 1, sameRecord = 2 };
};

// After badInput the target still has its old voxels; after noMemory it is empty, because the old
// blocks go before new ones are requested.
struct ExtractRc {
  enum : int { ok = 0, badInput = 1, noMemory = 2 };
};

// Per-frame arrays that share the one allocFrameInfo block. The from/to lists in copyHeader and
// extractRange must have this many entries.
constexpr int kFrameArrays = 6;

// Names of the data unit codes, indexed by code.
constexpr const char* kUnitNames[] = {
    "unknown", "cnts/sec",    "counts",      "kBq/mL",   "sec*kBq/mL", "1/sec",  "1/min", "mL/mL",
    "mL/dL",   "mL/(mL*min)", "mL/(dL*min)", "unitless", "nCi/mL",     "MBq/mL", "Bq/cc", "uCi/cc",
};
// Taken from the table itself, so a unit added there widens the range imgUnitName accepts.
constexpr int kUnitCount = static_cast<int>(sizeof kUnitNames / sizeof kUnitNames[0]);

// Expects a record past the initialised state; imgInfo filters the others. Missing plane or frame
// arrays are skipped rather than read.
void printInfo(const IMG& img) {
  std::printf("Image status: %s\n", img.statusMessage ? img.statusMessage : "");
  std::printf("Image type: %d  Saved data type: %d file format: %d Scanner: %d\n", img.type,
              img.savedDataType, img.fileFormat, img.scanner);
  // The precision stops the output after 10 characters, even if the field has no terminator within
  // them.
  std::printf("Identification code: %.*s\n", 10, img.idCode);
  std::printf("Data unit: %s\n", imgUnitName(img.unit));
  std::printf("Image zoom: %g\n", static_cast<double>(img.zoom));
  std::printf("Radiopharmaceutical: %.32s\n", img.radiopharmaceutical);
  std::printf("Isotope half-life %e sec\n", static_cast<double>(img.isotopeHalflife));
  char when[64] = "";
  const time_t t = img.scanStart;
  // localtime gives null for a time it cannot convert, and the text then stays empty. When
  // strftime returns 0 the buffer contents are unspecified, hence the reset.
  if (const std::tm* lt = std::localtime(&t)) {
    if (std::strftime(when, sizeof when, "%Y-%m-%d %T", lt) == 0) when[0] = '\0';
  }
  std::printf("Scan start: %s\n", when);
  std::printf("Patient orientation: %d\n", img.patientOrientation);
  std::printf("FOV axial: %g mm transaxial: %g Sample distance: %g\n",
              static_cast<double>(img.axialFov), static_cast<double>(img.transaxialFov),
              static_cast<double>(img.sampleDistance));
  std::printf("Pixel sizes (x, y, z): %g %g %g mm\n", static_cast<double>(img.sizeX),
              static_cast<double>(img.sizeY), static_cast<double>(img.sizeZ));
  std::printf("Dimensions (x, y, z, t): %d  %d %d %d\n", img.dimX, img.dimY, img.dimZ, img.dimT);
  std::printf("Actual plane number(s):");
  if (img.planeNumber != nullptr && img.dimZ > 0) {
    std::printf(" %d", img.planeNumber[0]);
    for (int z = 1; z < img.dimZ; ++z) std::printf(", %d", img.planeNumber[z]);
  }
  std::printf("\n");
  // One missing array suppresses the lines of both frame loops below, as they index these arrays
  // without further tests.
  const bool frames = img.frameStart && img.frameEnd && img.frameMid && img.frameWeight &&
                      img.frameSd && img.decayCorrFactor;
  std::printf("Frame times (sec)        Weights and SD:\n");
  for (int i = 0; frames && i < img.dimT; ++i)
    std::printf("  %e %e %e    %e %e\n", static_cast<double>(img.frameStart[i]),
                static_cast<double>(img.frameEnd[i]), static_cast<double>(img.frameMid[i]),
                static_cast<double>(img.frameWeight[i]), static_cast<double>(img.frameSd[i]));
  std::printf(img.isWeighted ? "Frames are weighted.\n" : "Frames are not weighted.\n");
  if (img.decayCorrected == 1) {
    std::printf("Decay correction factors for each frame:\n");
    for (int i = 0; frames && i < img.dimT; ++i)
      std::printf("%03i  %e\n", i + 1, static_cast<double>(img.decayCorrFactor[i]));
  } else {
    std::printf("Image is not decay corrected.\n");
  }
}

// The six blocks of a record, owned until they are handed over.
struct Blocks {
  // An early return from allocate frees whatever was obtained so far through these members.
  nuk::CBuffer<float> frameInfo;
  nuk::CBuffer<int> planeNumbers;
  nuk::CBuffer<float***> planes;
  nuk::CBuffer<float**> rows;
  nuk::CBuffer<float*> columns;
  nuk::CBuffer<float> voxels;
};

// A count of 0 gives a null buffer, which callers see as a failed allocation. calloc is used
// because imgEmpty releases the blocks with std::free.
template <class T>
nuk::CBuffer<T> zeroed(std::size_t n) noexcept {
  return nuk::CBuffer<T>(static_cast<T*>(n ? std::calloc(n, sizeof(T)) : nullptr));
}

// The voxel block: one calloc, so that imgEmpty's free releases it; offered 2 MiB pages
// (filling a study touches every page once, and the faults of 4 KiB pages cost as much as
// the conversion).
nuk::CBuffer<float> voxelBlock(std::size_t n) noexcept {
  nuk::CBuffer<float> b = zeroed<float>(n);
  // The advice has to come before the pages are first written. A failed allocation needs no test
  // here: adviseHugePages returns on null, and also for blocks under 4 MiB.
  nuk::imgio::adviseHugePages(b.get(), n * sizeof(float));
  return b;
}

// Gets all six blocks first and only then writes to the record, so a failure leaves img's fields
// untouched. Any blocks img already had must be gone by now, since their pointers are overwritten.
int allocate(IMG& img, std::size_t z, std::size_t y, std::size_t x, std::size_t t) noexcept {
  // The counts fit: imgAllocate checked every product against the address space.
  Blocks b;
  if (!(b.frameInfo = zeroed<float>(kFrameArrays * t))) return AllocRc::noFrameInfo;
  if (!(b.planeNumbers = zeroed<int>(z))) return AllocRc::noPlaneNumbers;
  // The three pointer tables need no zeroing, as the loops below set every entry.
  if (!(b.planes = nuk::mallocBuffer<float***>(z))) return AllocRc::noPlaneTable;
  if (!(b.rows = nuk::mallocBuffer<float**>(z * y))) return AllocRc::noRowTable;
  if (!(b.columns = nuk::mallocBuffer<float*>(z * y * x))) return AllocRc::noColumnTable;
  if (!(b.voxels = voxelBlock(z * y * x * t))) return AllocRc::noVoxels;

  float*** nextRow = b.rows.get();
  float** nextColumn = b.columns.get();
  float* nextVoxel = b.voxels.get();
  // Lays the tables over the voxel block in one pass. With z=2, y=3, x=4, t=5 there are 6 row
  // entries, 24 column entries and 120 voxels; m[1][2][3] is column entry 1*12 + 2*4 + 3 = 23 and
  // points at voxel 23*5 = 115.
  for (std::size_t iz = 0; iz < z; ++iz) {
    b.planes[iz] = nextRow;
    for (std::size_t iy = 0; iy < y; ++iy) {
      *nextRow++ = nextColumn;
      for (std::size_t ix = 0; ix < x; ++ix) {
        *nextColumn++ = nextVoxel;
        nextVoxel += t;
      }
    }
  }

  // From here on nothing can fail; each release passes ownership to the record, and imgEmpty
  // becomes responsible for the block.
  img.allocFrameInfo = b.frameInfo.release();
  // The six arrays are slices of t floats each: with t=5, frameStart covers elements 0 to 4 and
  // decayCorrFactor 25 to 29. Only allocFrameInfo may be freed.
  img.frameStart = img.allocFrameInfo;
  img.frameEnd = img.allocFrameInfo + t;
  img.frameMid = img.allocFrameInfo + 2 * t;
  img.frameWeight = img.allocFrameInfo + 3 * t;
  img.frameSd = img.allocFrameInfo + 4 * t;
  img.decayCorrFactor = img.allocFrameInfo + 5 * t;
  img.planeNumber = b.planeNumbers.release();
  img.allocPlanes = b.planes.release();
  img.allocRows = b.rows.release();
  img.allocColumns = b.columns.release();
  img.allocVoxels = b.voxels.release();
  img.m = img.plane = img.allocPlanes;
  img.row = img.allocRows;
  img.column = img.allocColumns;
  img.pixel = img.allocVoxels;
  img.dimZ = static_cast<unsigned short>(z);
  img.dimY = static_cast<unsigned short>(y);
  img.dimX = static_cast<unsigned short>(x);
  img.dimT = static_cast<unsigned short>(t);
  return AllocRc::ok;
}

// Every block of the request, in bytes, fits in size_t.
bool blocksFit(std::size_t z, std::size_t y, std::size_t x, std::size_t t) noexcept {
  // bytes is a throwaway result; only success counts. The row and plane tables need no check,
  // because with x and y at least 1 they are no longer than the column table.
  std::size_t zy = 0, zyx = 0, voxels = 0, bytes = 0;
  return nuk::checkedMul(z, y, zy) && nuk::checkedMul(zy, x, zyx) &&
         nuk::checkedMul(zyx, t, voxels) && nuk::checkedMul(voxels, sizeof(float), bytes) &&
         nuk::checkedMul(zyx, sizeof(float*), bytes) &&
         nuk::checkedMul(t, kFrameArrays * sizeof(float), bytes);
}

// One N for both arrays makes fields of different sizes a compile error.
template <std::size_t N>
void copyText(char (&dst)[N], const char (&src)[N]) noexcept {
  nuk::copyField(dst, src, N);
}

// Copies descriptive fields only: status, dimensions, block pointers and voxels of d stay its own.
void copyHeader(const IMG& s, IMG& d) noexcept {
  d.type = s.type;
  d.unit = s.unit;
  copyText(d.idCode, s.idCode);
  copyText(d.freeText, s.freeText);
  copyText(d.radiopharmaceutical, s.radiopharmaceutical);
  d.zoom = s.zoom;
  d.isotopeHalflife = s.isotopeHalflife;
  d.decayCorrected = s.decayCorrected;
  d.scanStart = s.scanStart;
  d.axialFov = s.axialFov;
  d.transaxialFov = s.transaxialFov;
  d.sampleDistance = s.sampleDistance;
  d.sizeX = s.sizeX;
  d.sizeY = s.sizeY;
  d.sizeZ = s.sizeZ;
  d.savedDataType = s.savedDataType;
  d.fileFormat = s.fileFormat;
  d.patientOrientation = s.patientOrientation;
  d.scanner = s.scanner;
  // Plane numbers are copied only between records with equally many planes, and frame values below
  // only for equal frame counts; otherwise d keeps what it had.
  if (s.dimZ == d.dimZ && s.planeNumber && d.planeNumber)
    std::memcpy(d.planeNumber, s.planeNumber, s.dimZ * sizeof(int));
  if (s.dimT == d.dimT) {
    const std::size_t n = s.dimT;
    const float* const from[] = {s.frameStart,  s.frameEnd, s.frameMid,
                                 s.frameWeight, s.frameSd,  s.decayCorrFactor};
    float* const to[] = {d.frameStart,  d.frameEnd, d.frameMid,
                         d.frameWeight, d.frameSd,  d.decayCorrFactor};
    for (int i = 0; i < kFrameArrays; ++i)
      if (n && from[i] && to[i]) std::memmove(to[i], from[i], n * sizeof(float));
  }
  d.isWeighted = s.isWeighted;
}

// Bounds are 1-based and inclusive. With dimZ = 10, planes 3 to 10 pass, while 0 to 4, 5 to 11 and
// 6 to 5 fail.
bool rangeInside(const IMG_RANGE& r, const IMG& s) noexcept {
  const struct {
    int lo, hi, dim;
  } axes[] = {
      {r.z1, r.z2, s.dimZ}, {r.y1, r.y2, s.dimY}, {r.x1, r.x2, s.dimX}, {r.f1, r.f2, s.dimT}};
  for (const auto& a : axes)
    if (a.lo < 1 || a.hi > a.dim || a.lo > a.hi) return false;
  return true;
}

// The message is set to the failure that the next steps could meet and becomes "ok" only at the
// end, so each early return already carries a text.
int extractRange(IMG& s, const IMG_RANGE& r, IMG& d) noexcept {
  d.statusMessage = kMsgFault;
  if (s.status != IMG_STATUS_ALLOCATED || d.status == IMG_STATUS_UNINITIALIZED)
    return ExtractRc::badInput;
  if (!rangeInside(r, s)) return ExtractRc::badInput;
  d.statusMessage = kMsgNoMemory;
  const int zn = r.z2 - r.z1 + 1, yn = r.y2 - r.y1 + 1, xn = r.x2 - r.x1 + 1, tn = r.f2 - r.f1 + 1;
  // A target of exactly the wanted shape keeps its blocks, which spares an allocation when ranges
  // of one size are extracted repeatedly.
  const bool reuse = d.status == IMG_STATUS_ALLOCATED && d.dimZ == zn && d.dimY == yn &&
                     d.dimX == xn && d.dimT == tn;
  if (!reuse) {
    if (d.status > IMG_STATUS_INITIALIZED) imgEmpty(&d);
    if (imgAllocate(&d, zn, yn, xn, tn) != 0) return ExtractRc::noMemory;
  }
  // Must precede the copies below: if s and d have equal frame or plane counts, it fills those
  // arrays too, and the range's own values then replace them.
  imgCopyhdr(&s, &d);
  // 1-based first frame to 0-based offset: frames 3 to 6 give t0 = 2 and tn = 4, so elements 2 to
  // 5 of each array are taken.
  const auto t0 = static_cast<std::size_t>(r.f1 - 1);
  const auto tc = static_cast<std::size_t>(tn);
  const float* const from[] = {s.frameStart,  s.frameEnd, s.frameMid,
                               s.frameWeight, s.frameSd,  s.decayCorrFactor};
  float* const to[] = {d.frameStart,  d.frameEnd, d.frameMid,
                       d.frameWeight, d.frameSd,  d.decayCorrFactor};
  for (int i = 0; i < kFrameArrays; ++i) std::memcpy(to[i], from[i] + t0, tc * sizeof(float));
  for (int z = 0; z < zn; ++z) d.planeNumber[z] = s.planeNumber[r.z1 - 1 + z];
  // The frames of a voxel are contiguous, so each voxel's time range moves with a single memcpy.
  for (int z = 0; z < zn; ++z)
    for (int y = 0; y < yn; ++y)
      for (int x = 0; x < xn; ++x)
        std::memcpy(d.m[z][y][x], s.m[r.z1 - 1 + z][r.y1 - 1 + y][r.x1 - 1 + x] + t0,
                    tc * sizeof(float));
  d.statusMessage = kMsgOk;
  return ExtractRc::ok;
}

}  // namespace

// Overwrites the record without reading it, so it suits raw memory. On a record that holds data it
// would lose the block pointers; imgEmpty is the call for that.
extern "C" void imgInit(IMG* image) {
  if (IMG_TEST) std::printf("imgInit()\n");
  if (image == nullptr) return;
  std::memset(static_cast<void*>(image), 0, sizeof *image);
  image->status = IMG_STATUS_INITIALIZED;
  image->statusMessage = kMsgOk;
}

extern "C" void imgEmpty(IMG* image) {
  if (IMG_TEST) std::printf("imgEmpty()\n");
  if (image == nullptr || image->status <= IMG_STATUS_INITIALIZED) return;
  // Only the owning pointers are freed; m, plane, row, column, pixel and the frame arrays point
  // into these blocks.
  std::free(image->allocVoxels);
  std::free(image->allocColumns);
  std::free(image->allocRows);
  std::free(image->allocPlanes);
  std::free(image->planeNumber);
  std::free(image->allocFrameInfo);
  // Every header field, count and pointer goes back to its state after imgInit.
  std::memset(static_cast<void*>(image), 0, sizeof *image);
  image->statusMessage = kMsgOk;
  image->status = IMG_STATUS_INITIALIZED;
}

// Every argument is checked before the old data are released, so a refused request leaves existing
// blocks in place and changes only statusMessage.
extern "C" int imgAllocate(IMG* image, int planes, int rows, int columns, int frames) {
  if (IMG_TEST) std::printf("imgAllocate(*image, %d, %d, %d, %d)\n", planes, rows, columns, frames);
  if (image == nullptr) return AllocRc::notInitialised;
  image->statusMessage = kMsgFault;
  if (image->status == IMG_STATUS_UNINITIALIZED) return AllocRc::notInitialised;
  if (planes < 1 || rows < 1 || columns < 1 || frames < 1) return AllocRc::badSize;
  // The dimensions are 16-bit fields; a product that does not fit is never allocated short.
  if (planes > IMG_MAX_DIMENSION || rows > IMG_MAX_DIMENSION || columns > IMG_MAX_DIMENSION ||
      frames > IMG_MAX_DIMENSION)
    return AllocRc::tooLarge;
  const auto z = static_cast<std::size_t>(planes), y = static_cast<std::size_t>(rows),
             x = static_cast<std::size_t>(columns), t = static_cast<std::size_t>(frames);
  if (!blocksFit(z, y, x, t)) return AllocRc::tooLarge;
  if (image->status >= IMG_STATUS_ALLOCATED) imgEmpty(image);
  // imgEmpty has just set the message to "ok", so the failure text must be set after it.
  image->statusMessage = kMsgNoMemory;
  const int rc = allocate(*image, z, y, x, t);
  if (rc != AllocRc::ok) {
    image->status = IMG_STATUS_INITIALIZED;
    return rc;
  }
  image->statusMessage = kMsgOk;
  image->status = IMG_STATUS_ALLOCATED;
  return AllocRc::ok;
}

extern "C" int imgCopyhdr(IMG* image1, IMG* image2) {
  if (IMG_TEST) std::printf("imgCopyhdr()\n");
  if (image1 == nullptr || image2 == nullptr) return CopyRc::nullRecord;
  if (image1 == image2) return CopyRc::sameRecord;
  copyHeader(*image1, *image2);
  return CopyRc::ok;
}

// Codes outside the table give "unknown", so the result is never null.
extern "C" const char* imgUnitName(int unit) {
  return unit >= 0 && unit < kUnitCount ? kUnitNames[unit] : kUnitNames[0];
}

extern "C" void imgInfo(IMG* image) {
  if (IMG_TEST) std::printf("imgInfo()\n");
  if (image == nullptr || image->status <= IMG_STATUS_UNINITIALIZED) {
    std::printf("Image data is not initialized.\n");
    return;
  }
  if (image->status == IMG_STATUS_INITIALIZED) {
    std::printf("Image data is initialized but empty.\n");
    return;
  }
  if (image->status == IMG_STATUS_ERROR) std::printf("Image data has errors.\n");
  printInfo(*image);
}

extern "C" int imgExtractRange(IMG* img1, IMG_RANGE r, IMG* img2) {
  if (IMG_TEST) {
    std::printf("imgExtractRange(*img1, r, *img2)\n");
    std::printf("  z=[%d,%d] y=[%d,%d] x=[%d,%d] f=[%d,%d]\n", r.z1, r.z2, r.y1, r.y2, r.x1, r.x2,
                r.f1, r.f2);
  }
  if (img2 == nullptr) return ExtractRc::badInput;
  // The target is emptied before it is filled: one record cannot be both.
  if (img1 == nullptr || img1 == img2) return ExtractRc::badInput;
  return extractRange(*img1, r, *img2);
}
