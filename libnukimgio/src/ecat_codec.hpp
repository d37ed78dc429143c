// SPDX-License-Identifier: LGPL-2.1-or-later
// Header blocks of ECAT files as data: each layout is a table of fields (byte offset in the
// block, encoding, place in the record), and one codec decodes a block into a record and
// encodes a record into a block from that table. The byte order and the form of the reals
// (VAX F-floating or IEEE single) are parameters, so ECAT 6.3 (little-endian, VAX or IEEE by
// data type) and ECAT 7 (big-endian IEEE) headers share it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "nuk/blockio.hpp"

namespace nuk::ecat {

enum class Enc : std::uint8_t {
  int16,     // short in the record
  int32,     // int in the record
  real32,    // float in the record; VAX or IEEE per NumberForm
  text,      // char or char[n], bytes copied as they are, no terminator added
  stored16,  // short or short[n] copied as stored, without byte order (reserved fields
             // that a format carries as opaque 16-bit words, such as ECAT 7's fill_cti)
};

enum class RealForm : std::uint8_t { ieee, vax };

// How the numbers of one header are stored. VAX reals are always in VAX word order (two
// little-endian 16-bit words), whatever the integer byte order.
struct NumberForm {
  std::endian order;
  RealForm reals;
};

struct Field {
  std::uint16_t fileOffset;    // first byte in the block
  std::uint16_t count;         // elements; bytes for text
  std::uint32_t recordOffset;  // offsetof the member in the record
  Enc enc;
};

constexpr std::size_t encodedSize(Enc e) noexcept {
  return e == Enc::int16 || e == Enc::stored16 ? 2 : e == Enc::text ? 1 : 4;
}

// A field whose record member has type M (a scalar or an array of it), checked against the
// encoding at compile time.
template <class M, Enc E>
constexpr Field makeField(std::size_t recordOffset, std::size_t fileOffset) noexcept {
  using Elem = std::remove_all_extents_t<M>;
  static_assert(std::rank_v<M> <= 1, "one-dimensional arrays only");
  if constexpr (E == Enc::int16 || E == Enc::stored16) static_assert(std::is_same_v<Elem, short>);
  if constexpr (E == Enc::int32) static_assert(std::is_same_v<Elem, int> && sizeof(int) == 4);
  if constexpr (E == Enc::real32) static_assert(std::is_same_v<Elem, float> && sizeof(float) == 4);
  if constexpr (E == Enc::text) static_assert(std::is_same_v<Elem, char>);
  return Field{static_cast<std::uint16_t>(fileOffset),
               static_cast<std::uint16_t>(std::rank_v<M> == 1 ? std::extent_v<M> : 1),
               static_cast<std::uint32_t>(recordOffset), E};
}

// NUK_ECAT_FIELD(Ecat63Mainheader, isotope_halflife, 86, real32)
#define NUK_ECAT_FIELD(Rec, member, fileOffset, enc)                                          \
  ::nuk::ecat::makeField<decltype(Rec::member), ::nuk::ecat::Enc::enc>(offsetof(Rec, member), \
                                                                       (fileOffset))

// The layout of one record kind in a block of BlockSize bytes.
template <class Rec, std::size_t BlockSize = 512>
struct Layout {
  std::span<const Field> fields;
};

// True when every field lies inside the block, the fields are in file order without overlap,
// and each record member is inside the record: checked by static_assert beside each table.
template <class Rec>
constexpr bool validLayout(std::span<const Field> fields, std::size_t blockSize) noexcept {
  std::size_t end = 0;
  for (const Field& f : fields) {
    const std::size_t bytes = f.count * encodedSize(f.enc);
    if (f.count == 0 || f.fileOffset < end || f.fileOffset + bytes > blockSize) return false;
    // Record members have the width of their encoding (short, int, float, char).
    if (f.recordOffset + bytes > sizeof(Rec)) return false;
    end = f.fileOffset + bytes;
  }
  return true;
}

// VAX F-floating has an exponent bias two higher than IEEE single: once the two 16-bit words
// are in IEEE order (sign, exponent and high fraction bits in the first word), taking
// kVaxBias off the pattern gives the same value, and adding it gives the VAX pattern. Values
// near the ends of the range borrow or carry into the sign bit and are not checked: the
// conversion is defined on the bit pattern alone, so every pattern converts and converts
// back. The all-zero pattern is 0.0 in both forms.
inline constexpr std::uint32_t kVaxBias = 0x01000000u;
constexpr float fromVaxPattern(std::uint32_t pattern) noexcept {
  return pattern == 0 ? 0.0f : std::bit_cast<float>(pattern - kVaxBias);
}
// From the IEEE pattern of a float: positive zero only stays the zero pattern; -0.0 is
// converted like any other value.
constexpr std::uint32_t toVaxPattern(std::uint32_t ieeePattern) noexcept {
  return ieeePattern == 0 ? 0u : ieeePattern + kVaxBias;
}

// One real between its 4 stored bytes and a host float.
float decodeReal(const std::byte* p, NumberForm form) noexcept;
void encodeReal(float v, std::byte* p, NumberForm form) noexcept;

// Fills the record's fields from the block; members not in the table are left as they were.
void decodeFields(std::span<const Field> fields, std::span<const std::byte> block, void* record,
                  NumberForm form) noexcept;
// Stores the record's fields into the block; bytes not in the table are left as they were
// (headers are written from a zeroed block).
void encodeFields(std::span<const Field> fields, const void* record, std::span<std::byte> block,
                  NumberForm form) noexcept;

template <class Rec, std::size_t N>
void decode(const Layout<Rec, N>& layout, std::span<const std::byte, N> block, Rec& rec,
            NumberForm form) noexcept {
  static_assert(std::is_trivially_copyable_v<Rec> && std::is_standard_layout_v<Rec>);
  decodeFields(layout.fields, block, &rec, form);
}

template <class Rec, std::size_t N>
void encode(const Layout<Rec, N>& layout, const Rec& rec, std::span<std::byte, N> block,
            NumberForm form) noexcept {
  static_assert(std::is_trivially_copyable_v<Rec> && std::is_standard_layout_v<Rec>);
  encodeFields(layout.fields, &rec, block, form);
}

// Reads the header block (N bytes) at block and decodes it into rec with the form that
// formOf gives for the raw block (formOf(std::span<const std::byte, N>) -> NumberForm). The
// record is changed only when the whole block was read: on Io::seek or Io::shortRead it is
// left as it was.
template <class Rec, std::size_t N, class FormOf>
Io readHeader(std::FILE* fp, std::int64_t block, const Layout<Rec, N>& layout, Rec& rec,
              FormOf&& formOf) noexcept {
  std::array<std::byte, N> raw;
  if (Io io = readBlocks(fp, block, raw); io != Io::ok) return io;
  const std::span<const std::byte, N> view(raw);
  decode(layout, view, rec, formOf(view));
  return Io::ok;
}

// A whole header block as written: zero bytes with the record's fields stored into them.
template <class Rec, std::size_t N>
std::array<std::byte, N> encodeBlock(const Layout<Rec, N>& layout, const Rec& rec,
                                     NumberForm form) noexcept {
  std::array<std::byte, N> block{};
  encode(layout, rec, std::span<std::byte, N>(block), form);
  return block;
}

}  // namespace nuk::ecat
