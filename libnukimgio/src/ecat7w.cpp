// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/ecat7w.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <span>

#include "ecat7_layout.hpp"
#include "ecat7w.hpp"
#include "ecat_directory.hpp"
#include "ecat_matrix.hpp"
#include "ecat_pixels.hpp"
#include "ecat_scale.hpp"
#include "ecat_types.hpp"
#include "libnukimgio/ecat7ml.h"
#include "libnukmisc/petc99.h"
#include "nuk/blockio.hpp"
#include "nuk/memory.hpp"
#include "nuk/replace.hpp"
#include "nuk/text.hpp"

namespace {

// Codes of the main header and subheader writers.
struct HeaderRc {
  // The public header writers return these numbers unchanged. enterMatrix instead puts the number
  // in the text of ecat7errmsg and returns its own code.
  enum : int { ok = 0, badArg = 1, seek = 2, shortWrite = 3, badType = 4 };
};

// Codes of ecat7WriteMatrixdata.
struct MatdataRc {
  // Values 0 to 3 mean the same as in HeaderRc. failData prints seek or shortWrite in its message,
  // while its caller gets MatrixRc::data.
  enum : int { ok = 0, badArg = 1, seek = 2, shortWrite = 3 };
};

// Codes of the float matrix writers.
struct MatrixRc {
  // Codes 10 and 13 tell which part failed, the subheader or the pixels. The reason, a seek or a
  // short write, is only in the message.
  enum : int {
    ok = 0,
    badArg = 1,
    badType = 2,
    dimension = 3,
    noMemory = ECAT7W_NO_MEMORY,
    noBlock = 8,
    subheader = 10,
    data = 13
  };
};

// Block 1 holds the main header and block 2 the first directory block, so a subheader or pixel
// write below block 3 would overwrite one of them.
constexpr std::int64_t kFirstMatrixBlock = 3;
// Signed 64-bit, so that the round-up divisions below do not mix signed counts with size_t.
constexpr std::int64_t kBlock = static_cast<std::int64_t>(nuk::kBlockSize);

// The codes written: the big-endian ones and the byte; never the VAX forms.
bool writableType(int code) noexcept {
  // A one-byte pixel has no byte order, so it passes whatever order its table entry carries.
  const nuk::ecat::DataType& t = nuk::ecat7::dataType(code);
  return t.valid && t.writable &&
         (t.pixel.kind == nuk::ecat::PixelKind::int8 || t.pixel.order == std::endian::big);
}

// Every failure other than a seek becomes shortWrite, including the Io::write that enterMatrix
// sets when a flush fails.
int headerRc(nuk::Io io) noexcept {
  switch (io) {
    case nuk::Io::ok:
      return HeaderRc::ok;
    case nuk::Io::seek:
      return HeaderRc::seek;
    default:
      return HeaderRc::shortWrite;
  }
}

// Written and flushed, so that a full device shows up as a short write.
template <class Rec>
int writeHeaderAt(std::FILE* fp, std::int64_t blk, const Rec& rec) noexcept {
  const auto bytes = nuk::ecat7::encodeHeader(rec);
  const nuk::Io io = nuk::writeBlocks(fp, blk, bytes);
  if (io != nuk::Io::ok) return headerRc(io);
  return std::fflush(fp) == 0 ? HeaderRc::ok : HeaderRc::shortWrite;
}

template <class Rec>
int writeSubheader(std::FILE* fp, int blk, const Rec* rec) noexcept {
  // The null test must come first because data_type is read through rec next. Both checks come
  // before any output, so a refused header leaves the file untouched.
  if (fp == nullptr || rec == nullptr || blk < kFirstMatrixBlock) return HeaderRc::badArg;
  if (!writableType(rec->data_type)) return HeaderRc::badType;
  return writeHeaderAt(fp, blk, *rec);
}

// One overload per record type lets a template print the name of the matching public function.
// enterMatrix uses this to trace a subheader it writes itself. The record pointer is not read, so
// a null one can be traced before the arguments are checked.
void traceSubheader(const Ecat7Imageheader*, int blk) noexcept {
  if (ECAT7_TEST) std::printf("ecat7WriteImageheader(fp, %d, h)\n", blk);
}
void traceSubheader(const Ecat7Scanheader*, int blk) noexcept {
  if (ECAT7_TEST) std::printf("ecat7WriteScanheader(fp, %d, h)\n", blk);
}
void traceSubheader(const Ecat7_2DScanheader*, int blk) noexcept {
  if (ECAT7_TEST) std::printf("ecat7Write2DScanheader(fp, %d, h)\n", blk);
}
void traceSubheader(const Ecat7Attenheader*, int blk) noexcept {
  if (ECAT7_TEST) std::printf("ecat7WriteAttenheader(fp, %d, h)\n", blk);
}
void traceSubheader(const Ecat7Polmapheader*, int blk) noexcept {
  if (ECAT7_TEST) std::printf("ecat7WritePolmapheader(fp, %d, h)\n", blk);
}
void traceSubheader(const Ecat7Normheader*, int blk) noexcept {
  if (ECAT7_TEST) std::printf("ecat7WriteNormheader(fp, %d, h)\n", blk);
}
void traceSubheader(const Ecat7_2DNormheader*, int blk) noexcept {
  if (ECAT7_TEST) std::printf("ecat7Write2DNormheader(fp, %d, h)\n", blk);
}
// Takes 64-bit values because enterMatrix passes its block and pixel numbers in that width.
void traceMatdata(std::int64_t startBlock, std::int64_t pxlNr, int pxlSize) noexcept {
  if (ECAT7_TEST)
    std::printf("ecat7WriteMatrixdata(fp, %lld, data, %lld, %d)\n",
                static_cast<long long>(startBlock), static_cast<long long>(pxlNr), pxlSize);
}
void traceBlockCount(std::int64_t blockNr) noexcept {
  if (ECAT7_TEST > 1) std::printf("    blkNr=%lld\n", static_cast<long long>(blockNr));
}

// count pixels of size bytes (1, 2 or 4) from host order at src to big-endian at out, in one
// pass.
void copyToBigEndian(const std::byte* src, std::byte* out, std::size_t count,
                     std::size_t size) noexcept {
  // When host order is already the stored order, or a pixel is a single byte, the bytes can be
  // copied in one piece.
  if (std::endian::native == std::endian::big || size == 1) {
    std::memcpy(out, src, count * size);
  } else if (size == 4) {
    for (std::size_t i = 0; i < count; ++i) {
      // Going through a local with memcpy works for any alignment of src and out. On a
      // little-endian host the value 0x12345678 lies in memory as 78 56 34 12 and leaves as 12 34
      // 56 78.
      std::uint32_t v;
      std::memcpy(&v, src + 4 * i, 4);
      v = __builtin_bswap32(v);
      std::memcpy(out + 4 * i, &v, 4);
    }
  } else {
    // Only two-byte pixels get here: the callers pass 1, 2 or 4, and writeMatdata refuses other
    // sizes.
    for (std::size_t i = 0; i < count; ++i) {
      std::uint16_t v;
      std::memcpy(&v, src + 2 * i, 2);
      v = __builtin_bswap16(v);
      std::memcpy(out + 2 * i, &v, 2);
    }
  }
}

nuk::ecat::PixelForm storedForm(std::size_t pxlSize) noexcept {
  return {nuk::ecat::integerKindOfSize(pxlSize), std::endian::big};
}

int writeMatdata(std::FILE* fp, int startBlock, const char* data, int pxlNr, int pxlSize) noexcept {
  if (fp == nullptr || data == nullptr || startBlock < kFirstMatrixBlock || pxlNr < 1 ||
      (pxlSize != 1 && pxlSize != 2 && pxlSize != 4))
    return MatdataRc::badArg;
  // The product is formed in 64 bits, since a large int count times 4 would not fit an int.
  const std::int64_t total = std::int64_t{pxlNr} * pxlSize;
  // Rounds up to whole blocks: 1000 pixels of 2 bytes are 2000 bytes, and (2000 + 511) / 512 gives
  // 4 blocks of 512.
  traceBlockCount((total + kBlock - 1) / kBlock);
  const auto size = static_cast<std::size_t>(pxlSize);
  const bool convert = pxlSize != 1 && std::endian::native != std::endian::big;
  const auto* src = reinterpret_cast<const std::byte*>(data);
  nuk::BlockCursor cursor(fp);
  std::int64_t block = startBlock;
  // The number of pixels already written by the direct path. It stays 0 when the bytes have to be
  // swapped.
  std::size_t first = 0;
  if (!convert) {
    // Stored as they are: the whole blocks go straight from the caller's buffer.
    const std::size_t whole = static_cast<std::size_t>(total) / nuk::kBlockSize;
    if (whole > 0) {
      if (nuk::Io io = cursor.write(block, std::span(src, whole * nuk::kBlockSize));
          io != nuk::Io::ok)
        return io == nuk::Io::seek ? MatdataRc::seek : MatdataRc::shortWrite;
      block += static_cast<std::int64_t>(whole);
      // The division is exact because 1, 2 and 4 divide the block size. With 1300 one-byte pixels
      // and 512-byte blocks, two blocks (1024 pixels) go out directly, block moves on by 2, and
      // the remaining 276 pixels go through writePixels.
      first = whole * nuk::kBlockSize / size;
    }
  }
  const nuk::Io io =
      nuk::ecat::writePixels(cursor, block, static_cast<std::size_t>(pxlNr) - first, size,
                             [&](std::size_t at, std::size_t count, std::byte* out) noexcept {
                               // The index at counts from the start of this writePixels call, so
                               // first is added to find the pixel in the caller's buffer.
                               copyToBigEndian(src + (first + at) * size, out, count, size);
                             });
  if (io != nuk::Io::ok) return io == nuk::Io::seek ? MatdataRc::seek : MatdataRc::shortWrite;
  // Data may still sit in the stream's buffer after a successful write, so ok is returned only
  // once the flush has worked too.
  return std::fflush(fp) == 0 ? MatdataRc::ok : MatdataRc::shortWrite;
}

// Pixel counts as the readers take them (the subheader views); a 3D scan with a negative
// segment is refused by the writer alone, which would otherwise store fewer planes than a
// reader that skips the sign counts.
template <class Rec>
std::int64_t pixelCount(const Rec& h) noexcept {
  // A result below 1 makes enterMatrix refuse the matrix as having an invalid dimension.
  return nuk::ecat7::view(h).pixels;
}
std::int64_t pixelCount(const Ecat7Scanheader& h) noexcept {
  for (short z : h.num_z_elements)
    if (z < 0) return 0;
  return nuk::ecat7::view(h).pixels;
}
std::int64_t pixelCount(const Ecat7Polmapheader& h) noexcept {
  // The ring count is checked before it bounds the loop, so sectors_per_ring is not indexed with
  // an unchecked number from the header.
  if (h.num_rings < 1 || h.num_rings > 32) return 0;
  std::int64_t n = 0;
  for (int i = 0; i < h.num_rings; ++i) {
    // One ring without sectors refuses the whole map instead of being skipped. Rings of 1, 6 and
    // 12 sectors give 19 pixels.
    if (h.sectors_per_ring[i] < 1) return 0;
    n += h.sectors_per_ring[i];
  }
  return n;
}

// Where each subheader keeps the scale and the stored range.
struct ScaleFields {
  // These point into the caller's own header, so whatever enterMatrix stores through them is seen
  // by the caller after the write. Images and polar maps use image_min and image_max, the two scan
  // headers scan_min and scan_max.
  float* scale;
  short* min;
  short* max;
};
ScaleFields scaleFields(Ecat7Imageheader& h) noexcept {
  return {&h.scale_factor, &h.image_min, &h.image_max};
}
ScaleFields scaleFields(Ecat7_2DScanheader& h) noexcept {
  return {&h.scale_factor, &h.scan_min, &h.scan_max};
}
ScaleFields scaleFields(Ecat7Scanheader& h) noexcept {
  return {&h.scale_factor, &h.scan_min, &h.scan_max};
}
ScaleFields scaleFields(Ecat7Polmapheader& h) noexcept {
  return {&h.scale_factor, &h.image_min, &h.image_max};
}

// The text is passed as an argument and not as the format, so a percent sign in it would be
// printed as it is. Returning rc lets a check set its message and leave in one statement.
int fail(int rc, const char* text) noexcept {
  nuk::setMessage(ecat7errmsg, "%s", text);
  return rc;
}

// The checks, the scale fields (from plan for 16-bit data), the directory entry and the
// subheader of a matrix of h's pixels: 0 with the first block of its pixels in first, or a
// MatrixRc code (its message in ecat7errmsg).
template <class Rec>
int enterMatrix(std::FILE* fp, int matnum, Rec* h, const nuk::ecat::Quantised* plan,
                std::int64_t& first) noexcept {
  // Float data can be stored only as IEEE floats or as scaled 16-bit integers, a narrower choice
  // than writableType allows for bare subheaders.
  const int dataType = h->data_type;
  if (dataType != ECAT7_IEEE_R4 && dataType != ECAT7_SUN_I2)
    return fail(MatrixRc::badType, "invalid data type.\n");
  // Counted here even though writeMatrix has its own count, because enterPlanned comes in without
  // one.
  const std::int64_t pxlNr = pixelCount(*h);
  if (pxlNr < 1) return fail(MatrixRc::dimension, "invalid matrix dimension.\n");
  const std::size_t pxlSize = nuk::ecat7::dataType(dataType).bytes();
  const std::int64_t dataBlocks =
      (pxlNr * static_cast<std::int64_t>(pxlSize) + kBlock - 1) / kBlock;
  // A subheader can take more than one block. With a 1024-byte header and 3008 data blocks of 512
  // bytes, the entry is asked for 2 - 1 + 3008 = 3009 blocks.
  constexpr std::int64_t headerBlocks = nuk::ecat7::kHeaderBytes<Rec> / nuk::kBlockSize;

  // The scale fields must be set before the header is encoded below. plan is read only for 16-bit
  // data; floats are stored unscaled, hence a factor of 1 and an empty range. The caller's header
  // keeps these values even if a later step fails.
  const ScaleFields f = scaleFields(*h);
  if (dataType == ECAT7_SUN_I2) {
    *f.scale = plan->scale;
    *f.min = plan->min;
    *f.max = plan->max;
  } else {
    *f.scale = 1.0f;
    *f.min = 0;
    *f.max = 0;
  }

  // The entry counts the blocks after the first subheader block.
  const int block = ecat7Matenter(fp, matnum, static_cast<int>(headerBlocks - 1 + dataBlocks));
  // Block numbers start at 1, so anything lower means that no place was found, and neither
  // subheader nor pixels are written.
  if (block < 1) return fail(MatrixRc::noBlock, "cannot determine matrix block (0).\n");
  if (ECAT7_TEST > 1) std::printf("  block=%d\n", block);
  if (ECAT7_TEST > 2 && dataType == ECAT7_SUN_I2)
    std::printf("  block=%d fmin=%g fmax=%g\n", block, static_cast<double>(plan->fmin),
                static_cast<double>(plan->fmax));
  traceSubheader(h, block);
  const auto header = nuk::ecat7::encodeHeader(*h);
  nuk::BlockCursor cursor(fp);
  // Flushed on its own, so that a full device shows which part did not fit.
  nuk::Io hio = cursor.write(block, header);
  if (hio == nuk::Io::ok && std::fflush(fp) != 0) hio = nuk::Io::write;
  if (hio != nuk::Io::ok) {
    nuk::setMessage(ecat7errmsg, "cannot write subheader (%d).\n", headerRc(hio));
    return MatrixRc::subheader;
  }
  // The pixels follow the subheader directly: a two-block subheader at block 3 puts them at block
  // 5.
  first = block + headerBlocks;
  // Traced here because the caller writes the pixels itself, without going through
  // ecat7WriteMatrixdata.
  traceMatdata(first, pxlNr, static_cast<int>(pxlSize));
  traceBlockCount(dataBlocks);
  return MatrixRc::ok;
}

int failData(nuk::Io io) noexcept {
  nuk::setMessage(ecat7errmsg, "cannot write matrix data (%d).\n",
                  io == nuk::Io::seek ? MatdataRc::seek : MatdataRc::shortWrite);
  return MatrixRc::data;
}

template <class Rec>
int writeMatrix(std::FILE* fp, int matnum, Rec* h, const float* data) noexcept {
  // A matrix number of 0 marks a free slot in the directory, so it cannot name a matrix.
  if (fp == nullptr || matnum == 0 || h == nullptr || data == nullptr)
    return fail(MatrixRc::badArg, "invalid function parameter.\n");
  const std::int64_t pxlNr = pixelCount(*h);
  // A count below 1 is raised to 1 only to keep the unsigned conversion harmless. enterMatrix
  // counts again and refuses such a header before n is used to write pixels.
  const auto n = static_cast<std::size_t>(std::max<std::int64_t>(pxlNr, 1));
  const bool ints = h->data_type == ECAT7_SUN_I2;
  nuk::ecat::Quantised plan{};
  // The plan has to exist before enterMatrix, which stores its scale and range in the subheader.
  // With an invalid dimension the data is not read at all.
  if (ints && pxlNr > 0) plan = nuk::ecat::planScale(data, n);
  std::int64_t first = 0;
  if (int rc = enterMatrix(fp, matnum, h, &plan, first); rc != MatrixRc::ok) return rc;
  nuk::BlockCursor cursor(fp);
  nuk::Io io;
  if (ints) {
    // Pixels are quantised run by run into the writer's buffer, so no 16-bit copy of the whole
    // matrix is needed.
    io = nuk::ecat::writePixels(
        cursor, first, n, 2, [&](std::size_t at, std::size_t count, std::byte* out) {
          auto* stored = reinterpret_cast<std::int16_t*>(out);  // the run buffer is aligned
          // Quantised values are first put into the run buffer in host order, then the same bytes
          // are turned into the stored big-endian form in place. The plan is the one whose scale
          // went into the subheader, so readers can undo it.
          nuk::ecat::quantiseRun(plan, data + at, count, stored);
          nuk::ecat::pixelsFromHost(std::span(out, count * 2), storedForm(2));
        });
  } else {
    // Floats only change byte order, which agrees with the scale factor of 1 in their subheader.
    io = nuk::ecat::writePixels(
        cursor, first, n, 4, [&](std::size_t at, std::size_t count, std::byte* out) {
          copyToBigEndian(reinterpret_cast<const std::byte*>(data + at), out, count, 4);
        });
  }
  if (io != nuk::Io::ok) return failData(io);
  if (std::fflush(fp) != 0) return failData(nuk::Io::write);
  return MatrixRc::ok;
}

template <class Rec>
int enterPlanned(std::FILE* fp, int matnum, Rec& h, const nuk::ecat::Quantised& plan,
                 std::int64_t& first) noexcept {
  // The header and plan are references, so only the stream and the matrix number need checking
  // here.
  if (fp == nullptr || matnum == 0) return fail(MatrixRc::badArg, "invalid function parameter.\n");
  // enterMatrix would accept floats as well and then ignore the plan, so the type is narrowed to
  // 16-bit first.
  if (h.data_type != ECAT7_SUN_I2) return fail(MatrixRc::badType, "invalid data type.\n");
  return enterMatrix(fp, matnum, &h, &plan, first);
}

std::FILE* create(const char* fname, const Ecat7Mainheader& h) noexcept {
  if (std::strlen(fname) > nuk::ecat::kMaxFileName) return nullptr;
  // The old file goes to fname% (a device or FIFO is written in place instead); any failure
  // below removes the new file and puts the old one and its older backup back.
  nuk::ReplaceFile out(fname, nuk::ReplaceFile::Mode::backup, /*readWrite=*/true);
  if (!out) return nullptr;
  if (ECAT7_TEST && out.backedUp()) std::printf("Renaming %s -> %s\n", fname, out.backupName());
  // Each early return from here on destroys out before it is released, which is what brings the
  // old file back.
  if (ecat7WriteMainheader(out.get(), &h) != HeaderRc::ok) return nullptr;
  nuk::BlockCursor cursor(out.get());
  // An empty directory must be in place before the first matrix is entered, because entering one
  // starts by walking the chain. Its next-block word names the first directory block itself, which
  // closes the chain.
  if (nuk::ecat::writeDirBlock(cursor, nuk::ecat::kFirstDirBlock, nuk::ecat7::kDirFormat.order,
                               nuk::ecat::emptyDirectory()) != nuk::Io::ok)
    return nullptr;
  return out.release();  // flushed and checked; null (rolled back) when that fails
}

}  // namespace

// On success the caller owns the open stream and must close it. It can be read as well as written,
// since adding a matrix reads the directory back.
extern "C" FILE* ecat7Create(const char* fname, const Ecat7Mainheader* h) {
  // The name is replaced when null because printing a null string with %s is undefined.
  if (ECAT7_TEST) std::printf("ecat7Create(%s, h)\n", fname != nullptr ? fname : "(null)");
  if (fname == nullptr || h == nullptr) return nullptr;
  return create(fname, *h);
}

extern "C" int ecat7WriteMainheader(FILE* fp, const Ecat7Mainheader* h) {
  if (ECAT7_TEST) std::printf("ecat7WriteMainheader(fp, h)\n");
  if (fp == nullptr || h == nullptr) return HeaderRc::badArg;
  // The main header has a fixed place, block 1, and its data type is not checked, unlike in the
  // subheader writers.
  return writeHeaderAt(fp, 1, *h);
}

// This and the subheader writers below touch only the header blocks. They make no directory entry,
// so blk should be a block already obtained for the matrix. The trace comes before the checks, so
// refused calls are shown too.
extern "C" int ecat7WriteImageheader(FILE* fp, int blk, const Ecat7Imageheader* h) {
  traceSubheader(h, blk);
  return writeSubheader(fp, blk, h);
}

extern "C" int ecat7WriteScanheader(FILE* fp, int blk, const Ecat7Scanheader* h) {
  traceSubheader(h, blk);
  return writeSubheader(fp, blk, h);
}

extern "C" int ecat7Write2DScanheader(FILE* fp, int blk, const Ecat7_2DScanheader* h) {
  traceSubheader(h, blk);
  return writeSubheader(fp, blk, h);
}

// Attenuation and normalisation data have no float matrix writer here; their pixels go through
// ecat7WriteMatrixdata, after the subheader.
extern "C" int ecat7WriteAttenheader(FILE* fp, int blk, const Ecat7Attenheader* h) {
  traceSubheader(h, blk);
  return writeSubheader(fp, blk, h);
}

extern "C" int ecat7WritePolmapheader(FILE* fp, int blk, const Ecat7Polmapheader* h) {
  traceSubheader(h, blk);
  return writeSubheader(fp, blk, h);
}

extern "C" int ecat7WriteNormheader(FILE* fp, int blk, const Ecat7Normheader* h) {
  traceSubheader(h, blk);
  return writeSubheader(fp, blk, h);
}

extern "C" int ecat7Write2DNormheader(FILE* fp, int blk, const Ecat7_2DNormheader* h) {
  traceSubheader(h, blk);
  return writeSubheader(fp, blk, h);
}

// The pixels must be in host byte order, and only their size matters: four-byte floats and
// integers are swapped alike. No scaling is done and no header is changed.
extern "C" int ecat7WriteMatrixdata(FILE* fp, int start_block, const char* data, int pxl_nr,
                                    int pxl_size) {
  traceMatdata(start_block, pxl_nr, pxl_size);
  return writeMatdata(fp, start_block, data, pxl_nr, pxl_size);
}

// The header is not const because its scale factor and stored range are overwritten to match the
// data. The other three float matrix writers do the same.
extern "C" int ecat7WriteImageMatrix(FILE* fp, int matnum, Ecat7Imageheader* h,
                                     const float* fdata) {
  if (ECAT7_TEST) std::printf("ecat7WriteImageMatrix(fp, %d, h, data)\n", matnum);
  return writeMatrix(fp, matnum, h, fdata);
}

extern "C" int ecat7Write2DScanMatrix(FILE* fp, int matnum, Ecat7_2DScanheader* h,
                                      const float* fdata) {
  if (ECAT7_TEST) std::printf("ecat7Write2DScanMatrix(fp, %d, h, data)\n", matnum);
  return writeMatrix(fp, matnum, h, fdata);
}

extern "C" int ecat7WriteScanMatrix(FILE* fp, int matnum, Ecat7Scanheader* h, const float* fdata) {
  if (ECAT7_TEST) std::printf("ecat7WriteScanMatrix(fp, %d, h, data)\n", matnum);
  return writeMatrix(fp, matnum, h, fdata);
}

// The pixel count is the sum of the sectors over all rings, so fdata must hold that many values.
extern "C" int ecat7WritePolarmapMatrix(FILE* fp, int matnum, Ecat7Polmapheader* h,
                                        const float* fdata) {
  if (ECAT7_TEST) std::printf("ecat7WritePolarmapMatrix(fp, %d, h, data)\n", matnum);
  return writeMatrix(fp, matnum, h, fdata);
}

namespace nuk::ecat7 {

// These overloads give other source files access to enterPlanned, a template local to this one,
// for the image and 3D scan headers. After a return of 0 the caller still has to write the pixels
// from first on.
int enterPlannedMatrix(std::FILE* fp, int matnum, Ecat7Imageheader& h, const ecat::Quantised& plan,
                       std::int64_t& first) noexcept {
  return enterPlanned(fp, matnum, h, plan, first);
}
int enterPlannedMatrix(std::FILE* fp, int matnum, Ecat7Scanheader& h, const ecat::Quantised& plan,
                       std::int64_t& first) noexcept {
  return enterPlanned(fp, matnum, h, plan, first);
}

}  // namespace nuk::ecat7
