// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/ecat7r.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "ecat7_layout.hpp"
#include "ecat_matrix.hpp"
#include "ecat_pixels.hpp"
#include "ecat_types.hpp"
#include "libnukimgio/ecat63r.h"
#include "libnukimgio/ecat7p.h"
#include "libnukmisc/swap.h"
#include "nuk/blockio.hpp"
#include "nuk/memory.hpp"
#include "nuk/text.hpp"

extern "C" {
// Zero is silent. Any other value prints traces to stdout, and from 5 up the matrix readers also
// list each subheader they read.
int ECAT7_TEST = 0;
// The matrix readers below put the text of a failure here. Their success does not clear it, and
// the header and block readers of this file only return codes, so look at it only after a matrix
// reader has returned nonzero.
char ecat7errmsg[128] = "";
}

namespace {

// Codes of ecat7ReadMainheader and of the subheader readers; callers depend on the numbers.
struct HeaderRc {
  enum : int { ok = 0, badArg = 1, seek = 2, shortRead = 3 };
};

// Codes of ecat7ReadMatrixdata.
struct MatdataRc {
  // seek is 9 here but 2 in HeaderRc, so the two sets must not be mixed.
  enum : int { ok = 0, badArg = 1, shortRead = 2, seek = 9 };
};

// Codes of the matrix readers.
struct MatrixRc {
  enum : int {
    ok = 0,
    badArg = 1,
    subheader = 5,
    dimension = 6,
    noBuffer = 8,
    data = 9,
    noFloats = 11
  };
};

void traceLittle() noexcept {
  if (ECAT7_TEST) std::printf("little=%d\n", little_endian());
}

// Turns the outcome of the library reader into the numbers of HeaderRc; whatever is neither ok nor
// a failed seek counts as a short read.
template <class Rec>
int readHeader(std::FILE* fp, std::int64_t blk, Rec* rec) noexcept {
  if (fp == nullptr || rec == nullptr) return HeaderRc::badArg;
  switch (nuk::ecat7::readHeader(fp, blk, *rec)) {
    case nuk::Io::ok:
      return HeaderRc::ok;
    case nuk::Io::seek:
      return HeaderRc::seek;
    default:
      return HeaderRc::shortRead;
  }
}

// Block numbers that reach a trace fit an int: they lie between blocks of the caller's.
void traceMatdata(std::int64_t startBlock, std::int64_t blockNr, int dtype) noexcept {
  if (ECAT7_TEST)
    std::printf("ecat7ReadMatrixdata(fp, %d, %d, data, %d)\n", static_cast<int>(startBlock),
                static_cast<int>(blockNr), dtype);
}

// Reads whole blocks and converts them to host form in place, so data needs room for blockNr times
// kBlockSize bytes even if the pixels end earlier. A null fp gives the seek code, not badArg.
int readMatdata(std::FILE* fp, int startBlock, int blockNr, void* data, int dtype) noexcept {
  if (blockNr < 1 || startBlock < 1 || data == nullptr) return MatdataRc::badArg;
  std::size_t bytes = 0;
  // Guards against a byte count that does not fit a size_t, which would wrap and read less than
  // asked.
  if (!nuk::checkedMul(static_cast<std::size_t>(blockNr), nuk::kBlockSize, bytes))
    return MatdataRc::badArg;
  if (fp == nullptr || nuk::seekBlock(fp, startBlock) != nuk::Io::ok) return MatdataRc::seek;
  if (std::fread(data, 1, bytes, fp) != bytes) return MatdataRc::shortRead;
  const nuk::ecat::PixelForm form = nuk::ecat7::dataType(dtype).pixel;
  // The type is looked at only after the read: one without a pixel form returns 2 with the raw
  // bytes already in data. readMatrix repeats this code in its badType case.
  if (form.kind == nuk::ecat::PixelKind::none) return MatdataRc::shortRead;
  nuk::ecat::pixelsToHost(std::span<std::byte>(static_cast<std::byte*>(data), bytes), form);
  return MatdataRc::ok;
}

// What differs between the three matrix kinds.
int readSubheaderOf(std::FILE* fp, int blk, Ecat7Imageheader* h) noexcept {
  return ecat7ReadImageheader(fp, blk, h);
}
// The overloads let readMatrix choose the reader by the type of its header argument.
int readSubheaderOf(std::FILE* fp, int blk, Ecat7_2DScanheader* h) noexcept {
  return ecat7Read2DScanheader(fp, blk, h);
}
int readSubheaderOf(std::FILE* fp, int blk, Ecat7Scanheader* h) noexcept {
  return ecat7ReadScanheader(fp, blk, h);
}
void listSubheader(const Ecat7Imageheader* h) noexcept { ecat7PrintImageheader(h, stdout); }
void listSubheader(const Ecat7_2DScanheader* h) noexcept { ecat7Print2DScanheader(h, stdout); }
void listSubheader(const Ecat7Scanheader* h) noexcept { ecat7PrintScanheader(h, stdout); }

int fail(int rc, const char* text) noexcept {
  nuk::setMessage(ecat7errmsg, "%s", text);
  return rc;
}
// The reader's own code goes into the message only; the caller gets 9 in each case.
int failData(int readRc) noexcept {
  nuk::setMessage(ecat7errmsg, "cannot read matrix data (%d).\n", readRc);
  return MatrixRc::data;
}

// *fdata becomes null once the arguments pass and gets the array only as the last step, so a later
// failure leaves null behind. It is also null on ok when there is no data, so callers must test
// the pointer as well as the code.
template <class Rec>
int readMatrix(std::FILE* fp, int firstBlock, int lastBlock, Rec* hdr, float** fdata) noexcept {
  // Blocks 1 and 2 hold the main header and the first directory block, so no matrix can start
  // before 3.
  if (fp == nullptr || hdr == nullptr || fdata == nullptr || firstBlock < 3)
    return fail(MatrixRc::badArg, "invalid function parameter.\n");
  *fdata = nullptr;
  if (int rc = readSubheaderOf(fp, firstBlock, hdr)) {
    nuk::setMessage(ecat7errmsg, "cannot read subheader (%d).\n", rc);
    return MatrixRc::subheader;
  }
  if (ECAT7_TEST > 4) listSubheader(hdr);
  const nuk::ecat::SubheaderView sub = nuk::ecat7::view(*hdr);
  const std::int64_t pxlNr = sub.pixels;
  if (pxlNr < 1) return fail(MatrixRc::dimension, "invalid matrix dimension.\n");
  // A reversed entry is damage, not an empty matrix.
  if (lastBlock < firstBlock) return fail(MatrixRc::dimension, "invalid matrix dimension.\n");
  const int subBlocks = sub.blocks;
  // With firstBlock 3 and a subheader of 2 blocks the pixels start at block 5.
  const std::int64_t firstData = std::int64_t{firstBlock} + subBlocks;
  const nuk::ecat::MatrixSource src{firstBlock, lastBlock, subBlocks,
                                    nuk::ecat7::dataType(hdr->data_type).pixel,
                                    static_cast<std::size_t>(pxlNr)};
  nuk::ecat::MatrixPixels pixels;
  // Checks and allocates before the pixels are read; each refusal below maps to the code of its
  // kind.
  switch (pixels.prepare(src, fp, nuk::ecat::MatrixExtent::pixelBytes)) {
    case nuk::ecat::MatrixStep::ok:
      break;
    case nuk::ecat::MatrixStep::noData:
      return MatrixRc::ok;
    case nuk::ecat::MatrixStep::badType: {
      // The whole-block reader refuses the type after reading (2); for a 3D scan the blocks
      // it would be asked for come to none, which it refuses first (1).
      const std::int64_t asked = subBlocks == 2 ? 0 : std::int64_t{lastBlock} - firstBlock;
      // For blocks 3 to 10 and a one-block subheader, asked is 7.
      traceMatdata(firstData, asked, hdr->data_type);
      return failData(subBlocks == 2 ? MatdataRc::badArg : MatdataRc::shortRead);
    }
    case nuk::ecat::MatrixStep::tooFewBlocks:
      return fail(MatrixRc::dimension, "invalid matrix dimension.\n");
    case nuk::ecat::MatrixStep::noBuffer:
      return fail(MatrixRc::noBuffer, "cannot allocate memory.\n");
    default:  // a file too short for a large matrix, told before its buffer is allocated
      return failData(MatdataRc::shortRead);
  }
  traceMatdata(firstData, pixels.blocksToRead(), hdr->data_type);
  // The subheader read has left the stream at the first data block: read on without a seek.
  nuk::BlockCursor cursor(fp, firstData, true);
  if (const auto step = pixels.read(cursor); step != nuk::ecat::MatrixStep::ok)
    return failData(step == nuk::ecat::MatrixStep::seek ? MatdataRc::seek : MatdataRc::shortRead);
  // Allocated after the read, so a failed read costs no second buffer. It comes from malloc, so
  // that a C caller can release it with free.
  auto floats = nuk::mallocBuffer<float>(static_cast<std::size_t>(pxlNr));
  if (!floats) return fail(MatrixRc::noFloats, "cannot allocate memory.\n");
  pixels.toFloats(hdr->scale_factor, floats.get());
  *fdata = floats.release();  // the caller owns the array from here on
  return MatrixRc::ok;
}

}  // namespace

extern "C" float ecat7rFloat(const void* bufi, int isvax, int islittle) {
  // The same stored forms as in ECAT 6.3 files.
  return ecat63rFloat(bufi, isvax, islittle);
}

extern "C" int ecat7rInt(const void* bufi, int isvax, int islittle) {
  return ecat63rInt(bufi, isvax, islittle);
}

extern "C" int ecat7pxlbytes(short int data_type) {
  return static_cast<int>(nuk::ecat7::dataType(data_type).bytes());
}

extern "C" int ecat7ReadMainheader(FILE* fp, Ecat7Mainheader* h) {
  if (ECAT7_TEST) std::printf("ecat7ReadMainheader()\n");
  // Checked here as well as in readHeader, so that bad arguments leave before the byte-order
  // trace.
  if (fp == nullptr || h == nullptr) return HeaderRc::badArg;
  traceLittle();
  // The main header is the first block of the file, counted from 1.
  return readHeader(fp, 1, h);
}

extern "C" int ecat7ReadImageheader(FILE* fp, int blk, Ecat7Imageheader* h) {
  if (ECAT7_TEST) std::printf("ecat7ReadImageheader()\n");
  if (fp == nullptr || h == nullptr) return HeaderRc::badArg;
  traceLittle();
  return readHeader(fp, blk, h);
}

extern "C" int ecat7ReadScanheader(FILE* fp, int blk, Ecat7Scanheader* h) {
  if (ECAT7_TEST) std::printf("ecat7ReadScanheader()\n");
  if (fp == nullptr || h == nullptr) return HeaderRc::badArg;
  traceLittle();
  return readHeader(fp, blk, h);
}

extern "C" int ecat7Read2DScanheader(FILE* fp, int blk, Ecat7_2DScanheader* h) {
  if (ECAT7_TEST) std::printf("ecat7Read2DScanheader()\n");
  // Null arguments are left to readHeader, which answers 1.
  return readHeader(fp, blk, h);
}

extern "C" int ecat7ReadAttenheader(FILE* fp, int blk, Ecat7Attenheader* h) {
  if (ECAT7_TEST) std::printf("ecat7ReadAttenheader()\n");
  return readHeader(fp, blk, h);
}

extern "C" int ecat7ReadPolmapheader(FILE* fp, int blk, Ecat7Polmapheader* h) {
  if (ECAT7_TEST) std::printf("ecat7ReadPolarmapheader()\n");
  return readHeader(fp, blk, h);
}

extern "C" int ecat7ReadNormheader(FILE* fp, int blk, Ecat7Normheader* h) {
  if (ECAT7_TEST) std::printf("ecat7ReadNormheader()\n");
  return readHeader(fp, blk, h);
}

extern "C" int ecat7Read2DNormheader(FILE* fp, int blk, Ecat7_2DNormheader* h) {
  if (ECAT7_TEST) std::printf("ecat7Read2Dnormheader()\n");
  return readHeader(fp, blk, h);
}

extern "C" int ecat7ReadMatrixdata(FILE* fp, int start_block, int block_nr, void* data, int dtype) {
  // Traced before the arguments are checked, so a refused call shows up too.
  traceMatdata(start_block, block_nr, dtype);
  return readMatdata(fp, start_block, block_nr, data, dtype);
}

// This and the two scan readers differ only in the header type, which selects the subheader reader
// and the view used in readMatrix.
extern "C" int ecat7ReadImageMatrix(FILE* fp, int first_block, int last_block,
                                    Ecat7Imageheader* hdr, float** fdata) {
  if (ECAT7_TEST)
    std::printf("ecat7ReadImagematrix(fp, %d, %d, hdr, fdata)\n", first_block, last_block);
  return readMatrix(fp, first_block, last_block, hdr, fdata);
}

extern "C" int ecat7Read2DScanMatrix(FILE* fp, int first_block, int last_block,
                                     Ecat7_2DScanheader* hdr, float** fdata) {
  if (ECAT7_TEST)
    std::printf("ecat7Read2DScanMatrix(fp, %d, %d, hdr, fdata)\n", first_block, last_block);
  return readMatrix(fp, first_block, last_block, hdr, fdata);
}

// On success hdr holds the subheader and *fdata the pixels, which the caller frees. A failure
// after the subheader leaves hdr filled already, so a filled hdr proves nothing about the pixels.
extern "C" int ecat7ReadScanMatrix(FILE* fp, int first_block, int last_block, Ecat7Scanheader* hdr,
                                   float** fdata) {
  if (ECAT7_TEST)
    std::printf("ecat7ReadScanMatrix(fp, %d, %d, hdr, fdata)\n", first_block, last_block);
  return readMatrix(fp, first_block, last_block, hdr, fdata);
}
