// SPDX-License-Identifier: LGPL-2.1-or-later
#include "ecat_codec.hpp"

#include <cstring>

#include "nuk/byteorder.hpp"

namespace nuk::ecat {

// With VAX reals form.order is ignored, since the two words are little-endian in either case.
// Bytes 80 40 00 00 give hi 0x4080 and lo 0, so the pattern is 0x40800000; less kVaxBias that is
// 0x3F800000, or 1.0f.
float decodeReal(const std::byte* p, NumberForm form) noexcept {
  if (form.reals == RealForm::vax) {
    // Words (b1 b0) and (b3 b2): the first holds sign, exponent and high fraction bits.
    const std::uint32_t hi = load<std::uint16_t, std::endian::little>(p);
    const std::uint32_t lo = load<std::uint16_t, std::endian::little>(p + 2);
    return fromVaxPattern((hi << 16) | lo);
  }
  return std::bit_cast<float>(load<std::uint32_t>(p, form.order));
}

void encodeReal(float v, std::byte* p, NumberForm form) noexcept {
  if (form.reals == RealForm::vax) {
    const std::uint32_t pattern = toVaxPattern(std::bit_cast<std::uint32_t>(v));
    // The high word goes first, mirroring decodeReal: 1.0f becomes pattern 0x40800000 and is
    // stored as 80 40 00 00.
    store<std::uint16_t, std::endian::little>(p, static_cast<std::uint16_t>(pattern >> 16));
    store<std::uint16_t, std::endian::little>(p + 2, static_cast<std::uint16_t>(pattern));
    return;
  }
  store<std::uint32_t>(p, std::bit_cast<std::uint32_t>(v), form.order);
}

// The record is untyped here, so the table must have been built for its type: recordOffset is
// applied to the raw bytes unchecked.
void decodeFields(std::span<const Field> fields, std::span<const std::byte> block, void* record,
                  NumberForm form) noexcept {
  auto* rec = static_cast<unsigned char*>(record);
  for (const Field& f : fields) {
    const std::size_t width = encodedSize(f.enc);
    if (f.fileOffset + f.count * width > block.size()) continue;  // not reachable for valid tables
    const std::byte* src = block.data() + f.fileOffset;
    unsigned char* dst = rec + f.recordOffset;
    // Neither encoding depends on byte order, so the whole run is copied at once and never reaches
    // the switch.
    if (f.enc == Enc::text || f.enc == Enc::stored16) {
      std::memcpy(dst, src, f.count * width);
      continue;
    }
    // One width advances both pointers, because a record element is as wide as its stored form.
    for (std::size_t i = 0; i < f.count; ++i, src += width, dst += width) {
      switch (f.enc) {
        case Enc::int16: {
          // Loaded unsigned, then cast to restore the sign: 0xFFFE becomes -2.
          const auto v = static_cast<std::int16_t>(load<std::uint16_t>(src, form.order));
          std::memcpy(dst, &v, 2);
          break;
        }
        case Enc::int32: {
          const auto v = static_cast<std::int32_t>(load<std::uint32_t>(src, form.order));
          std::memcpy(dst, &v, 4);
          break;
        }
        case Enc::real32: {
          const float v = decodeReal(src, form);
          std::memcpy(dst, &v, 4);
          break;
        }
        case Enc::text:
        case Enc::stored16:
          break;
      }
    }
  }
}

void encodeFields(std::span<const Field> fields, const void* record, std::span<std::byte> block,
                  NumberForm form) noexcept {
  const auto* rec = static_cast<const unsigned char*>(record);
  for (const Field& f : fields) {
    const std::size_t width = encodedSize(f.enc);
    // A field that would pass the end of the block is skipped whole: a real32 at offset 510 of 512
    // would need 514 bytes.
    if (f.fileOffset + f.count * width > block.size()) continue;
    std::byte* dst = block.data() + f.fileOffset;
    const unsigned char* src = rec + f.recordOffset;
    if (f.enc == Enc::text || f.enc == Enc::stored16) {
      std::memcpy(dst, src, f.count * width);
      continue;
    }
    for (std::size_t i = 0; i < f.count; ++i, src += width, dst += width) {
      switch (f.enc) {
        case Enc::int16: {
          std::int16_t v;
          // memcpy reads the member through a byte pointer without breaking aliasing or alignment
          // rules.
          std::memcpy(&v, src, 2);
          store<std::uint16_t>(dst, static_cast<std::uint16_t>(v), form.order);
          break;
        }
        case Enc::int32: {
          std::int32_t v;
          std::memcpy(&v, src, 4);
          store<std::uint32_t>(dst, static_cast<std::uint32_t>(v), form.order);
          break;
        }
        case Enc::real32: {
          float v;
          std::memcpy(&v, src, 4);
          encodeReal(v, dst, form);
          break;
        }
        // Handled before the loop; listed so that the switch names every Enc value.
        case Enc::text:
        case Enc::stored16:
          break;
      }
    }
  }
}

}  // namespace nuk::ecat
