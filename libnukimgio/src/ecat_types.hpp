// SPDX-License-Identifier: LGPL-2.1-or-later
// What a data type code of an ECAT header means, as data: one table per format, in the style
// of the header layout tables. Every module that asks what a code means reads these tables
// (the readers, the writers, the pixel size functions and the listings), so a fact about a
// code has one home.
//
//   const nuk::ecat::DataType& t = nuk::ecat63::dataType(h.data_type);
//   t.pixel            stored pixel kind and byte order, for the pixel module
//   t.bytes()          bytes per pixel (0: pixels not readable)
//   t.readReals        form of the header's real32 fields when read
//   t.writeReals       form of the header's real32 fields when written
//   t.valid            a header with this code passes the readers' and writers' check
//   t.writable         the raw pixel writers store pixels of this code
//   t.name             the listing's name of the code
//   nuk::ecat63::readForm(code), writeForm(code): the NumberForm for the header codec.
// (nuk::ecat7:: the same for ECAT 7.)
//
// Lookups take the code as an int and know only the exact codes of the table: a caller that
// wants the low 16 bits of a wider number (ecat63pxlbytes) narrows it first.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "ecat_codec.hpp"
#include "ecat_pixels.hpp"

namespace nuk::ecat {

struct DataType {
  short code;
  const char* name;
  PixelForm pixel;  // kind none: pixels of this code cannot be read
  RealForm readReals;
  RealForm writeReals;
  bool valid;
  bool writable;
  constexpr std::size_t bytes() const noexcept { return pixelBytes(pixel.kind); }
};

// The codes 1 to N of one format, what stands for the codes below 1 and above N, and the
// byte order of the format's headers.
template <std::size_t N>
struct DataTypeTable {
  std::endian headerOrder;
  std::array<DataType, N> codes;
  DataType below, above;

  constexpr const DataType& operator[](int code) const noexcept {
    if (code < 1) return below;
    if (code > static_cast<int>(N)) return above;
    return codes[static_cast<std::size_t>(code - 1)];
  }
  constexpr NumberForm readForm(int code) const noexcept {
    return {headerOrder, (*this)[code].readReals};
  }
  constexpr NumberForm writeForm(int code) const noexcept {
    return {headerOrder, (*this)[code].writeReals};
  }
  // Entry i holds code i + 1: checked by static_assert beside each table.
  constexpr bool inCodeOrder() const noexcept {
    for (std::size_t i = 0; i < N; ++i)
      if (codes[i].code != static_cast<short>(i + 1)) return false;
    return true;
  }
};

}  // namespace nuk::ecat

namespace nuk::ecat63 {

using ecat::PixelKind;
using ecat::RealForm;

// Headers and pixels are little-endian under every code, the "SUN" ones too. Reals are VAX
// for every code up to 4 and IEEE above; BYTE_TYPE headers are written with VAX reals
// because that is the form the readers take them in, so what the writers store reads back
// as the same values. Codes 0 and below read their reals as VAX (the readers' test is
// "code <= 4"), codes above 7 as IEEE; neither passes a header check.
inline constexpr std::endian kOrder = std::endian::little;
inline constexpr ecat::DataTypeTable<7> kDataTypes{
    kOrder,
    {{
        {1, "BYTE_TYPE", {PixelKind::int8, kOrder}, RealForm::vax, RealForm::vax, true, true},
        {2, "VAX_I2", {PixelKind::int16, kOrder}, RealForm::vax, RealForm::vax, true, true},
        {3, "VAX_I4", {PixelKind::int32, kOrder}, RealForm::vax, RealForm::vax, true, false},
        {4, "VAX_R4", {PixelKind::vaxReal, kOrder}, RealForm::vax, RealForm::vax, true, false},
        {5, "IEEE_R4", {PixelKind::ieeeReal, kOrder}, RealForm::ieee, RealForm::ieee, true, true},
        {6, "SUN_I2", {PixelKind::int16, kOrder}, RealForm::ieee, RealForm::ieee, true, true},
        {7, "SUN_I4", {PixelKind::int32, kOrder}, RealForm::ieee, RealForm::ieee, true, true},
    }},
    {0, "Unknown", {PixelKind::none, kOrder}, RealForm::vax, RealForm::vax, false, false},
    {8, "Unknown", {PixelKind::none, kOrder}, RealForm::ieee, RealForm::ieee, false, false},
};
static_assert(kDataTypes.inCodeOrder());

constexpr const ecat::DataType& dataType(int code) noexcept { return kDataTypes[code]; }
constexpr ecat::NumberForm readForm(int code) noexcept { return kDataTypes.readForm(code); }
constexpr ecat::NumberForm writeForm(int code) noexcept { return kDataTypes.writeForm(code); }

}  // namespace nuk::ecat63

namespace nuk::ecat7 {

using ecat::PixelKind;
using ecat::RealForm;

// Headers are big-endian with IEEE reals under every code. Pixels: the VAX codes are
// little-endian (VAX reals in VAX word order), the SUN codes and IEEE reals big-endian.
// Every code outside 1 to 7, 0 and negative ones included, is the entry "unknown". The
// writers are to store the same codes as the ECAT 6.3 ones (no VAX_I4, no VAX reals).
inline constexpr auto kLe = std::endian::little, kBe = std::endian::big;
inline constexpr ecat::DataType kUnknown{
    0, "unknown", {PixelKind::none, kBe}, RealForm::ieee, RealForm::ieee, false, false};
inline constexpr ecat::DataTypeTable<7> kDataTypes{
    kBe,
    {{
        {1, "byte", {PixelKind::int8, kLe}, RealForm::ieee, RealForm::ieee, true, true},
        {2,
         "VAX 2 byte integer",
         {PixelKind::int16, kLe},
         RealForm::ieee,
         RealForm::ieee,
         true,
         true},
        {3,
         "VAX 4 byte integer",
         {PixelKind::int32, kLe},
         RealForm::ieee,
         RealForm::ieee,
         true,
         false},
        {4,
         "VAX 4 byte float",
         {PixelKind::vaxReal, kLe},
         RealForm::ieee,
         RealForm::ieee,
         true,
         false},
        {5,
         "IEEE 4 byte float",
         {PixelKind::ieeeReal, kBe},
         RealForm::ieee,
         RealForm::ieee,
         true,
         true},
        {6,
         "SUN 2 byte integer",
         {PixelKind::int16, kBe},
         RealForm::ieee,
         RealForm::ieee,
         true,
         true},
        {7,
         "SUN 4 byte integer",
         {PixelKind::int32, kBe},
         RealForm::ieee,
         RealForm::ieee,
         true,
         true},
    }},
    kUnknown,
    kUnknown,
};
static_assert(kDataTypes.inCodeOrder());

constexpr const ecat::DataType& dataType(int code) noexcept { return kDataTypes[code]; }
constexpr ecat::NumberForm readForm(int code) noexcept { return kDataTypes.readForm(code); }
constexpr ecat::NumberForm writeForm(int code) noexcept { return kDataTypes.writeForm(code); }

}  // namespace nuk::ecat7

// What a file type code of a main header means, as data, beside the data types: the
// listings take their names from here, the study layer (imgfile) which files it reads and
// with which subheader, nuk info and the fuzz targets which subheader a matrix has.
//
//   const nuk::ecat::FileType& f = nuk::ecat7::fileType(mh.file_type);
//   f.name       the listing's name of the code
//   f.sub        the subheader record of its matrices
//   f.blocks     subheader blocks before the pixels of a matrix
//   f.study      imgRead reads such files (images and sinograms)
//   f.raw        sinograms: the study becomes IMG_TYPE_RAW
//   f.writable   imgWrite writes files of this type
namespace nuk::ecat {

enum class SubKind : unsigned char {
  none,
  image,
  scan,
  scan2d,
  attenuation,
  norm,
  norm2d,
  polarMap
};

struct FileType {
  short code;
  const char* name;
  SubKind sub;
  int blocks;
  bool study, raw, writable;
};

// The codes 0 to N - 1 of one format; any other code (negative ones too) is entry 0.
template <std::size_t N>
struct FileTypeTable {
  std::array<FileType, N> codes;
  constexpr const FileType& operator[](int code) const noexcept {
    return code >= 0 && code < static_cast<int>(N) ? codes[static_cast<std::size_t>(code)]
                                                   : codes[0];
  }
  constexpr bool inCodeOrder() const noexcept {
    for (std::size_t i = 0; i < N; ++i)
      if (codes[i].code != static_cast<short>(i)) return false;
    return true;
  }
};

}  // namespace nuk::ecat

namespace nuk::ecat63 {

using ecat::SubKind;
inline constexpr ecat::FileTypeTable<5> kFileTypes{{{
    {0, "unknown", SubKind::none, 1, false, false, false},
    {1, "sinogram", SubKind::scan, 1, true, true, true},
    {2, "image", SubKind::image, 1, true, false, true},
    {3, "attenuation", SubKind::attenuation, 1, false, false, false},
    {4, "normalization", SubKind::norm, 1, false, false, false},
}}};
static_assert(kFileTypes.inCodeOrder());
constexpr const ecat::FileType& fileType(int code) noexcept { return kFileTypes[code]; }

}  // namespace nuk::ecat63

namespace nuk::ecat7 {

using ecat::SubKind;
// imgWrite stores images as volume 16 and sinograms as 3D sinogram 16.
inline constexpr ecat::FileTypeTable<15> kFileTypes{{{
    {0, "unknown", SubKind::none, 1, false, false, false},
    {1, "2D sinogram", SubKind::scan2d, 1, true, true, false},
    {2, "image-16", SubKind::image, 1, true, false, false},
    {3, "attenuation correction", SubKind::attenuation, 1, false, false, false},
    {4, "2D normalization", SubKind::norm2d, 1, false, false, false},
    {5, "polar map", SubKind::polarMap, 1, false, false, false},
    {6, "volume 8", SubKind::image, 1, true, false, false},
    {7, "volume 16", SubKind::image, 1, true, false, true},
    {8, "projection 8", SubKind::none, 1, false, false, false},
    {9, "projection 16", SubKind::none, 1, false, false, false},
    {10, "image 8", SubKind::image, 1, true, false, false},
    {11, "3D sinogram 16", SubKind::scan, 2, true, true, true},
    {12, "3D sinogram 8", SubKind::scan, 2, true, true, false},
    {13, "3D normalization", SubKind::norm, 1, false, false, false},
    {14, "3D sinogram fit", SubKind::scan, 2, true, true, false},
}}};
static_assert(kFileTypes.inCodeOrder());
// Codes are taken as unsigned 16-bit numbers by the listings, so a negative code is unknown.
constexpr const ecat::FileType& fileType(int code) noexcept { return kFileTypes[code]; }

}  // namespace nuk::ecat7
