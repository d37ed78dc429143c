// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/ecat63w.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>

#include "ecat63_layout.hpp"
#include "ecat_directory.hpp"
#include "ecat_matrix.hpp"
#include "ecat_pixels.hpp"
#include "ecat_scale.hpp"
#include "ecat_types.hpp"
#include "libnukimgio/ecat63ml.h"
#include "libnukimgio/ecat63r.h"
#include "libnukmisc/petc99.h"
#include "nuk/blockio.hpp"
#include "nuk/byteorder.hpp"
#include "nuk/memory.hpp"
#include "nuk/replace.hpp"
#include "nuk/text.hpp"

namespace {

using Block = std::array<std::byte, nuk::kBlockSize>;
constexpr auto kBlock = static_cast<std::int64_t>(nuk::kBlockSize);

// Codes of the main header and subheader writers.
struct HeaderRc {
  enum : int { ok = 0, badArg = 1, seek = 2, shortWrite = 3 };
};

// Codes of ecat63WriteMatdata.
struct MatdataRc {
  enum : int { ok = 0, badArg = 1, seek = 2, shortWrite = 3 };
};

// Codes of the raw matrix writers.
struct RawRc {
  enum : int {
    ok = 0,
    badArg = 1,
    badDataType = 2,
    unwritableType = 3,
    noBlock = 4,
    subheader = 40,
    data = 50
  };
};

// Codes of ecat63WriteImageMatrix and ecat63WriteScanMatrix.
struct MatrixRc {
  enum : int {
    ok = 0,
    badArg = 1,
    dimension = 3,
    blockCount = 4,
    noMemory = ECAT63W_NO_MEMORY,
    noBlock = 8,
    subheader = 10,
    data = 13
  };
};

bool validDataType(int dataType) noexcept { return nuk::ecat63::dataType(dataType).valid; }

// A stdio write can succeed into the stream's buffer and fail only when the buffer goes out;
// flushing before success is reported lets a full device show up as a short write.
// Writes through the cursor, which seeks only when the stream is not already at the block.
nuk::Io writeFlushed(nuk::BlockCursor& out, std::int64_t block,
                     std::span<const std::byte> bytes) noexcept {
  const nuk::Io io = out.write(block, bytes);
  if (io != nuk::Io::ok) return io;
  return std::fflush(out.stream()) == 0 ? nuk::Io::ok : nuk::Io::write;
}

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

template <class Rec>
int writeHeaderBlock(nuk::BlockCursor& out, std::int64_t blk, const Rec& rec) noexcept {
  const Block block = nuk::ecat63::encodeHeader(rec);
  return headerRc(writeFlushed(out, blk, block));
}

int writeMainheader(std::FILE* fp, const Ecat63Mainheader* h) noexcept {
  if (fp == nullptr || h == nullptr || !validDataType(h->data_type)) return HeaderRc::badArg;
  // The identification stays empty on disk; the reader supplies "ECAT63".
  Ecat63Mainheader copy = *h;
  std::memset(copy.ecat_format, 0, sizeof copy.ecat_format);
  nuk::BlockCursor out(fp);
  return writeHeaderBlock(out, 1, copy);
}

template <class Rec>
int writeSubheader(nuk::BlockCursor& out, int blk, const Rec* rec) noexcept {
  if (out.stream() == nullptr || blk < 3 || rec == nullptr || !validDataType(rec->data_type))
    return HeaderRc::badArg;
  return writeHeaderBlock(out, blk, *rec);
}

void traceMatdata(int startBlock, int pxlNr, int pxlSize) noexcept {
  if (ECAT63_TEST)
    std::printf("ecat63WriteMatdata(fp, %d, data, %d, %d)\n", startBlock, pxlNr, pxlSize);
}
void traceBlockCount(std::int64_t blockNr) noexcept {
  if (ECAT63_TEST > 1) std::printf("    blkNr=%lld\n", static_cast<long long>(blockNr));
}

void traceSubheaderWrite(const Ecat63Imageheader*, int blk) noexcept {
  if (ECAT63_TEST) std::printf("ecat63WriteImageheader(fp, %d, ih)\n", blk);
}
void traceSubheaderWrite(const Ecat63Scanheader*, int blk) noexcept {
  if (ECAT63_TEST) std::printf("ecat63WriteScanheader(fp, %d, ih)\n", blk);
}
void traceSubheaderWrite(const Ecat63Attnheader*, int blk) noexcept {
  if (ECAT63_TEST) std::printf("ecat63WriteAttnheader(fp, %d, ah)\n", blk);
}
void traceSubheaderWrite(const Ecat63Normheader*, int blk) noexcept {
  if (ECAT63_TEST) std::printf("ecat63WriteNormheader(fp, %d, nh)\n", blk);
}

int writeMatdata(nuk::BlockCursor& out, int startBlock, const void* data, int pxlNr,
                 int pxlSize) noexcept {
  std::FILE* fp = out.stream();
  if (fp == nullptr || startBlock < 1 || data == nullptr || pxlNr < 1 || pxlSize < 1)
    return MatdataRc::badArg;
  // Both factors are ints, so the product fits 64 bits.
  const std::int64_t total = static_cast<std::int64_t>(pxlNr) * pxlSize;
  const std::int64_t blockNr = (total + kBlock - 1) / kBlock;
  traceBlockCount(blockNr);
  const auto* src = static_cast<const std::byte*>(data);
  const std::size_t bytes = static_cast<std::size_t>(total);
  const auto rc = [](nuk::Io io) {
    return io == nuk::Io::seek ? MatdataRc::seek : MatdataRc::shortWrite;
  };
  // Pixels of 2 and 4 bytes go to the file little-endian; other sizes as they are.
  const nuk::ecat::PixelForm form{nuk::ecat::integerKindOfSize(static_cast<std::size_t>(pxlSize)),
                                  nuk::ecat63::kOrder};
  const bool convert =
      form.kind != nuk::ecat::PixelKind::none && form.order != std::endian::native && pxlSize != 1;
  std::size_t done = 0;
  std::int64_t block = startBlock;
  if (!convert) {
    // Stored as they are: the whole blocks go straight from the caller's buffer.
    const std::size_t whole = bytes / nuk::kBlockSize * nuk::kBlockSize;
    if (whole > 0) {
      if (nuk::Io io = out.write(block, std::span(src, whole)); io != nuk::Io::ok) return rc(io);
      // Out now, so that a full device shows as a short write, not as a failed seek below.
      if (std::fflush(fp) != 0) return MatdataRc::shortWrite;
      done = whole;
      block += static_cast<std::int64_t>(whole / nuk::kBlockSize);
    }
  }
  // The rest through the shared run buffer, where the bytes of each pixel are put in file
  // order and the last block is filled up with zeros; the caller's pixels stay as they are.
  // Unconverted pixels (of any size) go as bytes.
  const std::size_t unit = convert ? static_cast<std::size_t>(pxlSize) : 1;
  if (done < bytes) {
    const nuk::Io io = nuk::ecat::writePixels(
        out, block, (bytes - done) / unit, unit,
        [&](std::size_t at, std::size_t count, std::byte* run) noexcept {
          std::memcpy(run, src + done + at * unit, count * unit);
          if (convert) nuk::ecat::pixelsFromHost(std::span<std::byte>(run, count * unit), form);
        });
    if (io != nuk::Io::ok) return rc(io);
  }
  return std::fflush(fp) == 0 ? MatdataRc::ok : MatdataRc::shortWrite;
}

// Two negative dimensions would multiply to a count that passes; neither names a matrix.
template <class Rec>
int pixelCount(const Rec& rec) noexcept {
  if (rec.dimension_1 < 1 || rec.dimension_2 < 1) return 0;
  return static_cast<int>(rec.dimension_1) * static_cast<int>(rec.dimension_2);
}

// Bytes per pixel of what the raw writers store, or the failure code for the data type.
struct RawPixel {
  int bytes;
  int rc;
};
RawPixel rawPixel(int dataType) noexcept {
  const nuk::ecat::DataType& t = nuk::ecat63::dataType(dataType);
  if (!t.valid) return {0, RawRc::badDataType};
  if (!t.writable) return {0, RawRc::unwritableType};
  return {static_cast<int>(t.bytes()), RawRc::ok};
}

template <class Rec>
int writeRaw(std::FILE* fp, int matnum, const Rec* rec, const void* data) noexcept {
  if (fp == nullptr || matnum < 1 || rec == nullptr || data == nullptr) return RawRc::badArg;
  const int pxlNr = pixelCount(*rec);
  if (pxlNr < 1) return RawRc::badArg;
  const RawPixel px = rawPixel(rec->data_type);
  if (px.rc != RawRc::ok) return px.rc;
  // At most 32767 * 32767 pixels of 4 bytes: the block count fits an int.
  const std::int64_t blockNr = (static_cast<std::int64_t>(pxlNr) * px.bytes + kBlock - 1) / kBlock;
  if (blockNr < 1) return RawRc::unwritableType;
  const int block = ecat63Matenter(fp, matnum, static_cast<int>(blockNr));
  if (block < 1) return RawRc::noBlock;
  if (ECAT63_TEST) std::printf("  block=%d\n", block);
  // The data follow the subheader: one cursor for both writes, so no seek between them.
  nuk::BlockCursor out(fp);
  traceSubheaderWrite(rec, block);
  if (int rc = writeSubheader(out, block, rec)) return RawRc::subheader + rc;
  traceMatdata(block + 1, pxlNr, px.bytes);
  if (int rc = writeMatdata(out, block + 1, data, pxlNr, px.bytes)) return RawRc::data + rc;
  return RawRc::ok;
}

// Where the image and scan subheaders keep the scale and the stored range.
struct ScaleFields {
  float* scale;
  short* min;
  short* max;
};
ScaleFields scaleFields(Ecat63Imageheader& h) noexcept {
  return {&h.quant_scale, &h.image_min, &h.image_max};
}
ScaleFields scaleFields(Ecat63Scanheader& h) noexcept {
  return {&h.scale_factor, &h.scan_min, &h.scan_max};
}

template <class Rec>
int writeMatrix(std::FILE* fp, int matnum, Rec* h, const float* data) noexcept {
  // The stored integers are 16-bit, so only a 2-byte code describes them.
  if (fp == nullptr || matnum < 1 || h == nullptr || data == nullptr ||
      nuk::ecat63::dataType(h->data_type).bytes() != 2) {
    nuk::setMessage(ecat63errmsg, "invalid function parameter.\n");
    return MatrixRc::badArg;
  }
  const int pxlNr = pixelCount(*h);
  if (pxlNr < 1) {
    nuk::setMessage(ecat63errmsg, "invalid matrix dimension.\n");
    return MatrixRc::dimension;
  }
  const int pxlBytes = static_cast<int>(nuk::ecat63::dataType(h->data_type).bytes());
  const std::int64_t bytes = static_cast<std::int64_t>(pxlNr) * pxlBytes;
  const std::int64_t blockNr = (bytes + kBlock - 1) / kBlock;
  if (blockNr < 1) {
    nuk::setMessage(ecat63errmsg, "invalid block number.\n");
    return MatrixRc::blockCount;
  }
  // One buffer for the whole matrix, written in one call: the subheader block, then the data
  // blocks, whose last one is filled up with zeros.
  const std::size_t dataBytes = static_cast<std::size_t>(blockNr) * nuk::kBlockSize;
  auto buffer = nuk::mallocBuffer<std::byte>(nuk::kBlockSize + dataBytes);
  if (!buffer) {
    nuk::setMessage(ecat63errmsg, "out of memory.\n");
    return MatrixRc::noMemory;
  }
  // malloc's alignment holds for 16-bit integers 512 bytes on.
  auto* pixels = reinterpret_cast<std::int16_t*>(buffer.get() + nuk::kBlockSize);
  std::memset(buffer.get() + nuk::kBlockSize + bytes, 0,
              dataBytes - static_cast<std::size_t>(bytes));

  const std::size_t n = static_cast<std::size_t>(pxlNr);
  const nuk::ecat::Quantised q = nuk::ecat::quantise16(data, n, pixels);
  const float fmin = q.fmin, fmax = q.fmax;
  const ScaleFields f = scaleFields(*h);
  *f.scale = q.scale;
  *f.min = q.min;
  *f.max = q.max;

  const int block = ecat63Matenter(fp, matnum, static_cast<int>(blockNr));
  if (block < 1) {
    nuk::setMessage(ecat63errmsg, "cannot determine matrix block (%d).\n", -block);
    return MatrixRc::noBlock;
  }
  if (ECAT63_TEST > 2)
    std::printf("  block=%d fmin=%g fmax=%g\n", block, static_cast<double>(fmin),
                static_cast<double>(fmax));
  const Block header = nuk::ecat63::encodeHeader(*h);
  std::memcpy(buffer.get(), header.data(), header.size());
  const nuk::ecat::PixelForm stored{nuk::ecat::PixelKind::int16, nuk::ecat63::kOrder};
  nuk::ecat::pixelsFromHost(
      std::span<std::byte>(buffer.get() + nuk::kBlockSize, static_cast<std::size_t>(bytes)),
      stored);
  // What the subheader writer and ecat63WriteMatdata trace for the same two writes.
  traceSubheaderWrite(h, block);
  traceMatdata(block + 1, pxlNr, pxlBytes);
  traceBlockCount(blockNr);
  const std::span<const std::byte> all(buffer.get(), nuk::kBlockSize + dataBytes);
  if (nuk::seekBlock(fp, block) != nuk::Io::ok) {
    nuk::setMessage(ecat63errmsg, "cannot write subheader (%d).\n", HeaderRc::seek);
    return MatrixRc::subheader;
  }
  const std::size_t written = std::fwrite(all.data(), 1, all.size(), fp);
  if (written < nuk::kBlockSize) {
    nuk::setMessage(ecat63errmsg, "cannot write subheader (%d).\n", HeaderRc::shortWrite);
    return MatrixRc::subheader;
  }
  // Flushed before success is reported, so that a full device shows as a short write.
  if (written < all.size() || std::fflush(fp) != 0) {
    nuk::setMessage(ecat63errmsg, "cannot write matrix data (%d).\n", MatdataRc::shortWrite);
    return MatrixRc::data;
  }
  return MatrixRc::ok;
}

std::FILE* create(const char* fname, const Ecat63Mainheader& h) noexcept {
  // Refused before anything is touched: a header that cannot be written must not cost the
  // caller the file of that name.
  if (!validDataType(h.data_type)) return nullptr;
  if (std::strlen(fname) > nuk::ecat::kMaxFileName) return nullptr;
  // The old file goes to fname% (a device or FIFO is written in place instead); any failure
  // below removes the new file and puts the old one and its older backup back.
  nuk::ReplaceFile out(fname, nuk::ReplaceFile::Mode::backup, /*readWrite=*/true);
  if (!out) return nullptr;
  if (ECAT63_TEST && out.backedUp()) std::printf("Renaming %s -> %s\n", fname, out.backupName());
  if (ecat63WriteMainheader(out.get(), &h) != HeaderRc::ok) return nullptr;
  nuk::BlockCursor cursor(out.get());
  if (nuk::ecat::writeDirBlock(cursor, nuk::ecat::kFirstDirBlock, nuk::ecat63::kOrder,
                               nuk::ecat::emptyDirectory()) != nuk::Io::ok)
    return nullptr;
  return out.release();  // flushed and checked; null (rolled back) when that fails
}

}  // namespace

extern "C" void ecat63wFloat(const float* bufi, void* bufo, int isvax, int islittle) {
  std::uint32_t word;
  std::memcpy(&word, bufi, 4);
  if (isvax) {
    // The two 16-bit words to VAX order: a word swap on a little-endian host, a byte swap
    // within the words on a big-endian one.
    word = nuk::ecat::toVaxPattern(word);
    if (islittle)
      nuk::swapHalfWords(&word, 4);
    else
      nuk::swapUnits<2>(&word, 4);
  } else if (!islittle) {
    nuk::swapUnits<4>(&word, 4);
  }
  std::memcpy(bufo, &word, 4);
}

extern "C" void ecat63wInt(const int* bufi, void* bufo, int /*isvax*/, int islittle) {
  std::uint32_t word;
  std::memcpy(&word, bufi, 4);
  if (!islittle) nuk::swapUnits<4>(&word, 4);
  std::memcpy(bufo, &word, 4);
}

extern "C" FILE* ecat63Create(const char* fname, const Ecat63Mainheader* h) {
  if (ECAT63_TEST) std::puts("ecat63Create()");
  if (fname == nullptr || h == nullptr) return nullptr;
  return create(fname, *h);
}

extern "C" int ecat63WriteMainheader(FILE* fp, const Ecat63Mainheader* h) {
  if (ECAT63_TEST) std::puts("ecat63WriteMainheader()");
  return writeMainheader(fp, h);
}

extern "C" int ecat63WriteImageheader(FILE* fp, int blk, const Ecat63Imageheader* ih) {
  traceSubheaderWrite(ih, blk);
  nuk::BlockCursor out(fp);
  return writeSubheader(out, blk, ih);
}

extern "C" int ecat63WriteScanheader(FILE* fp, int blk, const Ecat63Scanheader* sh) {
  traceSubheaderWrite(sh, blk);
  nuk::BlockCursor out(fp);
  return writeSubheader(out, blk, sh);
}

extern "C" int ecat63WriteAttnheader(FILE* fp, int blk, const Ecat63Attnheader* ah) {
  traceSubheaderWrite(ah, blk);
  nuk::BlockCursor out(fp);
  return writeSubheader(out, blk, ah);
}

extern "C" int ecat63WriteNormheader(FILE* fp, int blk, const Ecat63Normheader* nh) {
  traceSubheaderWrite(nh, blk);
  nuk::BlockCursor out(fp);
  return writeSubheader(out, blk, nh);
}

extern "C" int ecat63WriteMatdata(FILE* fp, int start_block, const void* data, int pxlNr,
                                  int pxl_size) {
  traceMatdata(start_block, pxlNr, pxl_size);
  nuk::BlockCursor out(fp);
  return writeMatdata(out, start_block, data, pxlNr, pxl_size);
}

extern "C" int ecat63WriteImage(FILE* fp, int matnum, const Ecat63Imageheader* ih,
                                const void* data) {
  if (ECAT63_TEST) std::printf("ecat63WriteImage(fp, %d, ih, data)\n", matnum);
  return writeRaw(fp, matnum, ih, data);
}

extern "C" int ecat63WriteScan(FILE* fp, int matnum, const Ecat63Scanheader* sh, const void* data) {
  if (ECAT63_TEST) std::printf("ecat63WriteScan(fp, %d, sh, data)\n", matnum);
  return writeRaw(fp, matnum, sh, data);
}

extern "C" int ecat63WriteNorm(FILE* fp, int matnum, const Ecat63Normheader* nh, const void* data) {
  if (ECAT63_TEST) std::printf("ecat63WriteNorm(fp, %d, nh, data)\n", matnum);
  return writeRaw(fp, matnum, nh, data);
}

extern "C" int ecat63WriteAttn(FILE* fp, int matnum, const Ecat63Attnheader* ah, const void* data) {
  if (ECAT63_TEST) std::printf("ecat63WriteAttn(fp, %d, ah, data)\n", matnum);
  return writeRaw(fp, matnum, ah, data);
}

extern "C" int ecat63_is_scaling_needed(float amax, const float* data, int pxlNr) {
  return nuk::ecat::scalingNeeded(amax, data, pxlNr);
}

extern "C" int ecat63WriteImageMatrix(FILE* fp, int matnum, Ecat63Imageheader* h,
                                      const float* data) {
  if (ECAT63_TEST) std::printf("ecat63WriteImageMatrix(fp, %d, h, data)\n", matnum);
  return writeMatrix(fp, matnum, h, data);
}

extern "C" int ecat63WriteScanMatrix(FILE* fp, int matnum, Ecat63Scanheader* h, const float* data) {
  if (ECAT63_TEST) std::printf("ecat63WriteScanMatrix(fp, %d, h, data)\n", matnum);
  return writeMatrix(fp, matnum, h, data);
}
