// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/ecat63r.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

#include "ecat63_layout.hpp"
#include "ecat_matrix.hpp"
#include "ecat_pixels.hpp"
#include "ecat_types.hpp"
#include "libnukimgio/ecat63p.h"
#include "nuk/blockio.hpp"
#include "nuk/byteorder.hpp"
#include "nuk/memory.hpp"
#include "nuk/text.hpp"

extern "C" {
// Reads ECAT 6.3 files: headers are decoded and checked for plausible values, and pixel data are
// fetched either as raw blocks in host byte order or as a whole matrix of scaled floats. The
// matrix readers combine the steps: subheader first, then the data blocks right behind it, then
// the scale from the subheader. Each family of functions has its own return codes, so a number has
// a meaning only together with the function that gave it. ECAT63_TEST and ecat63errmsg are plain
// globals shared by all calls and threads without locking; a higher ECAT63_TEST prints more to
// stdout.
int ECAT63_TEST = 0;
// Of the readers here only the two matrix readers write to it, and only when they fail. A
// successful call leaves the earlier text in place, so it is worth reading only straight after a
// non-zero result.
char ecat63errmsg[128] = "";
}

namespace {

// Codes of ecat63ReadMainheader; callers depend on the numbers.
struct MainRc {
  // An unscoped enum inside a struct: the names need the MainRc prefix, yet convert to the int the
  // C functions return. The same name can carry another number elsewhere; shortRead is 2 here and
  // 3 in SubRc.
  enum : int {
    ok = 0,
    badArg = 1,
    shortRead = 2,
    badFormat = 3,
    badDataType = 5,
    badCalibration = 6,
    badFileType = 7
  };
};

// Codes of the four subheader readers.
struct SubRc {
  // badScale also reports a calibration factor out of range in an image subheader.
  enum : int {
    ok = 0,
    badArg = 1,
    seek = 2,
    shortRead = 3,
    badDataType = 4,
    badScale = 5,
    badDuration = 6
  };
};

// Codes of ecat63ReadMatdata.
struct MatdataRc {
  enum : int { ok = 0, badArg = 1, shortRead = 2, seek = 9 };
};

// Codes of ecat63ReadImageMatrix and ecat63ReadScanMatrix.
struct MatrixRc {
  enum : int {
    ok = 0,
    badArg = 1,
    subheader = 5,
    dimension = 6,
    noBuffer = 8,
    data = 9,
    noFloats = 11,
    tooFewPixels = 12
  };
};

// Goes to stdout and only while tracing; the caller learns of the failure through the return code,
// not through ecat63errmsg.
void message(const char* text) noexcept {
  if (ECAT63_TEST) std::puts(text);
}

bool validDataType(int dataType) noexcept { return nuk::ecat63::dataType(dataType).valid; }

// The record is filled before it is checked, so after a code of 3 or higher h holds what the file
// contained. The first failing check decides the code.
int readMainheader(std::FILE* fp, Ecat63Mainheader& h) noexcept {
  switch (nuk::ecat63::readHeader(fp, 1, h)) {
    case nuk::Io::ok:
      break;
    case nuk::Io::seek:
      // The main header codes have no number for a failed seek, so it is reported as a bad
      // argument.
      return MainRc::badArg;
    default:
      return MainRc::shortRead;
  }
  if (ECAT63_TEST) std::printf("ecat_format='%.14s'\n", h.ecat_format);
  // The writers of this library (ecat63WriteMainheader) leave the identification empty.
  if (h.ecat_format[0] == '\0') {
    // Seven bytes: the six letters and the closing NUL. Only the record in memory is completed;
    // the file is not touched.
    std::memcpy(h.ecat_format, "ECAT63", 7);
    if (ECAT63_TEST) std::printf("ecat_format='%.14s'\n", h.ecat_format);
  }
  // Only six characters are compared, so an identification that goes on after "ECAT63" is accepted
  // too.
  if (std::memcmp(h.ecat_format, "ECAT63", 6) != 0) return MainRc::badFormat;
  if (!validDataType(h.data_type)) {
    message("Invalid data types; probable conversion error.");
    return MainRc::badDataType;
  }
  const double calibration = h.calibration_factor;
  if (calibration < 0.0 || calibration > 1.0E12) {
    message("Invalid calibration factor; possible conversion error.");
    return MainRc::badCalibration;
  }
  if (h.file_type < 1 || h.file_type > 4) {
    message("Invalid file types; probable conversion error.");
    return MainRc::badFileType;
  }
  return MainRc::ok;
}

// Brings the outcome of the block read into the subheader codes; whatever is neither success nor a
// failed seek counts as a short read.
template <class Rec>
int readSubheaderBlock(std::FILE* fp, int blk, Rec& rec) noexcept {
  switch (nuk::ecat63::readHeader(fp, blk, rec)) {
    case nuk::Io::ok:
      return SubRc::ok;
    case nuk::Io::seek:
      return SubRc::seek;
    default:
      return SubRc::shortRead;
  }
}

int checkDataType(short dataType) noexcept {
  if (validDataType(dataType)) return SubRc::ok;
  message("Invalid data types; probable conversion error.");
  return SubRc::badDataType;
}

// Comparisons in double; a NaN scale passes (it compares false with both limits), as the
// documented checks name only values out of range.
int checkScale(float scale) noexcept {
  const double s = scale;
  // Zero and negative scales are refused, while the upper limit itself is accepted.
  if (s > 0.0 && s <= 1.0E8) return SubRc::ok;
  // True only for NaN. It relies on IEEE comparisons, so compiler options that assume there are no
  // NaNs could remove it.
  if (s != s) return SubRc::ok;
  message("Invalid scale factor; probable conversion error.");
  return SubRc::badScale;
}

// A duration of zero passes; a negative one is refused.
int checkDuration(int duration) noexcept {
  const double d = duration;
  if (d < 0.0 || d > 1.0E12) {
    message("Invalid frame duration; probable conversion error.");
    return SubRc::badDuration;
  }
  return SubRc::ok;
}

// Unlike the scale of the other subheaders, a calibration factor of zero is accepted: matrixScale
// applies the factor only when it is positive.
int checkHeader(const Ecat63Imageheader& h) noexcept {
  if (int rc = checkDataType(h.data_type)) return rc;
  const double calibration = h.ecat_calibration_fctr;
  if (calibration < 0.0 || calibration > 1.0E10) {
    message("Invalid calibration factor; probable conversion error.");
    return SubRc::badScale;
  }
  return checkDuration(h.frame_duration);
}

int checkHeader(const Ecat63Scanheader& h) noexcept {
  if (int rc = checkDataType(h.data_type)) return rc;
  if (int rc = checkScale(h.scale_factor)) return rc;
  return checkDuration(h.frame_duration);
}

// This record is not checked for a duration, so code 6 cannot come from an attenuation subheader.
int checkHeader(const Ecat63Attnheader& h) noexcept {
  if (int rc = checkDataType(h.data_type)) return rc;
  return checkScale(h.scale_factor);
}

// The data type is not tested here, so reading a normalization subheader never gives code 4, and a
// caller that needs a known type has to test it.
int checkHeader(const Ecat63Normheader& h) noexcept { return checkScale(h.scale_factor); }

template <class Rec>
int readSubheader(std::FILE* fp, int blk, Rec* rec) noexcept {
  // Block 1 is the main header, so 2 is the lowest block accepted here; readMatrix asks for at
  // least 3.
  if (fp == nullptr || blk < 2 || rec == nullptr) return SubRc::badArg;
  if (int rc = readSubheaderBlock(fp, blk, *rec)) return rc;
  return checkHeader(*rec);
}

// Shared by ecat63ReadMatdata and readMatrix, so that a matrix read leaves the same trace line
// although it does not call that function.
void traceMatdata(int startBlock, int blockNr, int dtype) noexcept {
  if (ECAT63_TEST)
    std::printf("ecat63ReadMatdata(fp, %d, %d, data, %d)\n", startBlock, blockNr, dtype);
}

// Reads buf.size() bytes from the stream's position and converts them to host order.
int readHostBlocks(std::FILE* fp, std::span<std::byte> buf, int dtype) noexcept {
  if (std::fread(buf.data(), 1, buf.size(), fp) != buf.size()) return MatdataRc::shortRead;
  // The type is looked up after the read, so a type without a pixel form gives shortRead with the
  // unconverted bytes already in the buffer.
  const nuk::ecat::PixelForm form = nuk::ecat63::dataType(dtype).pixel;
  if (form.kind == nuk::ecat::PixelKind::none) return MatdataRc::shortRead;
  nuk::ecat::pixelsToHost(buf, form);
  return MatdataRc::ok;
}

// Works in whole blocks, not pixels: data must have room for blockNr * 512 bytes. A matrix of 100
// two-byte pixels needs only 200 bytes but still fills 512.
int readMatdata(std::FILE* fp, int startBlock, int blockNr, void* data, int dtype) noexcept {
  if (blockNr < 1 || startBlock < 1 || data == nullptr) return MatdataRc::badArg;
  std::size_t bytes = 0;
  // A product that wrapped around would describe a buffer smaller than the one asked for; it is
  // refused as a bad argument.
  if (!nuk::checkedMul(static_cast<std::size_t>(blockNr), nuk::kBlockSize, bytes))
    return MatdataRc::badArg;
  const std::span<std::byte> buf(static_cast<std::byte*>(data), bytes);
  if (nuk::seekBlock(fp, startBlock) != nuk::Io::ok) return MatdataRc::seek;
  return readHostBlocks(fp, buf, dtype);
}

void listSubheader(Ecat63Imageheader* h) noexcept { ecat63PrintImageheader(h); }
void listSubheader(Ecat63Scanheader* h) noexcept { ecat63PrintScanheader(h); }

// Through the public readers, so that a traced matrix read shows their lines too.
int readSubheaderOf(std::FILE* fp, int blk, Ecat63Imageheader* h) noexcept {
  return ecat63ReadImageheader(fp, blk, h);
}
int readSubheaderOf(std::FILE* fp, int blk, Ecat63Scanheader* h) noexcept {
  return ecat63ReadScanheader(fp, blk, h);
}

// The image scale takes the calibration factor into the caller's record first.
float matrixScale(Ecat63Imageheader& h) noexcept {
  // This changes the caller's record: with quant_scale 0.5 and a calibration factor of 4,
  // quant_scale becomes 2 while the factor stays 4. Code that later multiplies the two again would
  // apply the calibration twice.
  if (static_cast<double>(h.ecat_calibration_fctr) > 0.0)
    h.quant_scale = h.quant_scale * h.ecat_calibration_fctr;
  return h.quant_scale;
}
float matrixScale(const Ecat63Scanheader& h) noexcept { return h.scale_factor; }

// Common body of the image and scan matrix readers; the overloads above supply what differs by
// record type. Once the arguments have passed, *fdata is null on every return except the one at
// the end.
template <class Rec>
int readMatrix(std::FILE* fp, int firstBlock, int lastBlock, Rec* hdr, float** fdata) noexcept {
  // fdata may itself be null here, so this exit leaves *fdata as the caller had it.
  if (fp == nullptr || hdr == nullptr || fdata == nullptr || firstBlock < 3) {
    nuk::setMessage(ecat63errmsg, "invalid function parameter.\n");
    return MatrixRc::badArg;
  }
  *fdata = nullptr;
  if (int rc = readSubheaderOf(fp, firstBlock, hdr)) {
    nuk::setMessage(ecat63errmsg, "cannot read subheader (%d).\n", rc);
    return MatrixRc::subheader;
  }
  // Runs before matrixScale, so the listing shows the scale as it is in the file.
  if (ECAT63_TEST > 4) listSubheader(hdr);
  // Two negative dimensions would multiply to a positive count: the view counts none.
  const nuk::ecat::SubheaderView sub = nuk::ecat63::view(*hdr);
  // Has to come before the cast below, which would turn a negative count into a huge one.
  if (sub.pixels < 1) {
    nuk::setMessage(ecat63errmsg, "invalid matrix dimension.\n");
    return MatrixRc::dimension;
  }
  const auto pxlNr = static_cast<std::size_t>(sub.pixels);
  const nuk::ecat::MatrixSource src{firstBlock, lastBlock, sub.blocks,
                                    nuk::ecat63::dataType(hdr->data_type).pixel, pxlNr};
  nuk::ecat::MatrixPixels pixels;
  switch (pixels.prepare(src, fp)) {
    case nuk::ecat::MatrixStep::ok:
      break;
    case nuk::ecat::MatrixStep::noData:
      // Success without pixels: *fdata stays null, so callers must test the pointer even when the
      // result is 0.
      return MatrixRc::ok;
    case nuk::ecat::MatrixStep::tooFewBlocks:
      nuk::setMessage(ecat63errmsg, "invalid matrix dimension.\n");
      return MatrixRc::tooFewPixels;
    case nuk::ecat::MatrixStep::noBuffer:
      nuk::setMessage(ecat63errmsg, "cannot allocate memory.\n");
      return MatrixRc::noBuffer;
    default:  // a file too short for the pixels, reported as ecat63ReadMatdata would
      nuk::setMessage(ecat63errmsg, "cannot read matrix data (%d).\n", MatdataRc::shortRead);
      return MatrixRc::data;
  }
  // The data blocks follow the subheader, whose read has left the stream at the first of
  // them: the cursor reads on without another seek.
  traceMatdata(firstBlock + 1, static_cast<int>(pixels.blocksToRead()), hdr->data_type);
  // With the subheader in block 40 the data start at block 41, where the stream already stands.
  // Any stream access put between the subheader read and this line would make the cursor read from
  // the wrong place.
  nuk::BlockCursor cursor(fp, firstBlock + 1, true);
  if (const auto step = pixels.read(cursor); step != nuk::ecat::MatrixStep::ok) {
    // The number in the text tells a failed seek (9) from a short read (2); the returned code is 9
    // for both.
    nuk::setMessage(ecat63errmsg, "cannot read matrix data (%d).\n",
                    step == nuk::ecat::MatrixStep::seek ? MatdataRc::seek : MatdataRc::shortRead);
    return MatrixRc::data;
  }
  // Allocated only after the pixels have been read, so a damaged file does not cost this memory.
  // It comes from malloc, so a C caller can release it with free.
  auto floats = nuk::mallocBuffer<float>(pxlNr);
  if (!floats) {
    nuk::setMessage(ecat63errmsg, "cannot allocate memory.\n");
    return MatrixRc::noFloats;
  }
  // matrixScale is called only now, when nothing can fail any more, so a failed read never leaves
  // a calibrated quant_scale in the caller's record.
  pixels.toFloats(matrixScale(*hdr), floats.get());
  *fdata = floats.release();  // the caller owns the array from here on
  return MatrixRc::ok;
}

}  // namespace

extern "C" float ecat63rFloat(const void* bufi, int isvax, int islittle) {
  std::uint32_t word;
  // Copied bytewise, so bufi needs no alignment, but it must point to four readable bytes.
  std::memcpy(&word, bufi, 4);
  if (isvax) {
    // The two 16-bit words to IEEE order: a word swap on a little-endian host, a byte swap
    // within the words on a big-endian one.
    if (islittle)
      nuk::swapHalfWords(&word, 4);
    else
      nuk::swapUnits<2>(&word, 4);
    // VAX 1.0 is stored as the bytes 80 40 00 00. A little-endian host loads 0x00004080, and the
    // word swap gives 0x40800000, which as plain IEEE bits would be 4.0; hence the separate
    // conversion.
    return nuk::ecat::fromVaxPattern(word);
  }
  if (!islittle) nuk::swapUnits<4>(&word, 4);
  return std::bit_cast<float>(word);
}

// The VAX flag is ignored because VAX integers are ordinary little-endian ones; only a big-endian
// host has to swap. There the bytes 01 00 00 00 load as 0x01000000 and become 1.
extern "C" int ecat63rInt(const void* bufi, int /*isvax*/, int islittle) {
  std::uint32_t word;
  std::memcpy(&word, bufi, 4);
  if (!islittle) nuk::swapUnits<4>(&word, 4);
  return static_cast<int>(word);
}

extern "C" int ecat63pxlbytes(int data_type) {
  // The low 16 bits, taken as a signed number, name the code.
  return static_cast<int>(nuk::ecat63::dataType(static_cast<short>(data_type)).bytes());
}

extern "C" int ecat63ReadMainheader(FILE* fp, Ecat63Mainheader* h) {
  // Traced before the arguments are checked, here and in the readers below, so that a refused call
  // shows up as well.
  if (ECAT63_TEST) std::printf("ecat63ReadMainheader()\n");
  if (fp == nullptr || h == nullptr) return MainRc::badArg;
  return readMainheader(fp, *h);
}

extern "C" int ecat63ReadImageheader(FILE* fp, int blk, Ecat63Imageheader* ih) {
  if (ECAT63_TEST) std::printf("ecat63ReadImageheader(fp, %d ih)\n", blk);
  return readSubheader(fp, blk, ih);
}

extern "C" int ecat63ReadScanheader(FILE* fp, int blk, Ecat63Scanheader* sh) {
  if (ECAT63_TEST) std::printf("ecat63ReadScanheader(fp, %d, sh)\n", blk);
  return readSubheader(fp, blk, sh);
}

extern "C" int ecat63ReadAttnheader(FILE* fp, int blk, Ecat63Attnheader* ah) {
  if (ECAT63_TEST) std::printf("ecat63ReadAttnheader(fp, %d, ah)\n", blk);
  return readSubheader(fp, blk, ah);
}

extern "C" int ecat63ReadNormheader(FILE* fp, int blk, Ecat63Normheader* nh) {
  if (ECAT63_TEST) std::printf("ecat63ReadNormheader(fp, %d, nh)\n", blk);
  return readSubheader(fp, blk, nh);
}

extern "C" int ecat63ReadMatdata(FILE* fp, int start_block, int block_nr, void* data, int dtype) {
  traceMatdata(start_block, block_nr, dtype);
  return readMatdata(fp, start_block, block_nr, data, dtype);
}

// On success the caller owns *fdata and frees it. hdr is an output: it is filled from the file,
// and its quant_scale then includes a positive calibration factor.
extern "C" int ecat63ReadImageMatrix(FILE* fp, int first_block, int last_block,
                                     Ecat63Imageheader* hdr, float** fdata) {
  if (ECAT63_TEST)
    std::printf("ecat63ReadImageMatrix(fp, %d, %d, hdr, fdata)\n", first_block, last_block);
  return readMatrix(fp, first_block, last_block, hdr, fdata);
}

// The same contract as for images, except that the pixels are scaled by scale_factor alone and the
// record stays as it was read.
extern "C" int ecat63ReadScanMatrix(FILE* fp, int first_block, int last_block,
                                    Ecat63Scanheader* hdr, float** fdata) {
  if (ECAT63_TEST)
    std::printf("ecat63ReadScanMatrix(fp, %d, %d, hdr, fdata)\n", first_block, last_block);
  return readMatrix(fp, first_block, last_block, hdr, fdata);
}
