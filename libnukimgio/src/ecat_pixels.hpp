// SPDX-License-Identifier: LGPL-2.1-or-later
// Pixel runs of ECAT matrices: stored form to host values and back, and host values to
// scaled floats. The one pixel conversion module of the ECAT 6.3 and ECAT 7 readers and
// writers; each format's data type table (ecat_types.hpp) gives the PixelForm of a code.
#pragma once

#include <bit>
#include <cstddef>
#include <span>

namespace nuk::ecat {

enum class PixelKind : unsigned char { none, int8, int16, int32, vaxReal, ieeeReal };

struct PixelForm {
  PixelKind kind;
  std::endian order;  // of the stored integers and IEEE reals; VAX reals have their own
};

constexpr std::size_t pixelBytes(PixelKind k) noexcept {
  switch (k) {
    case PixelKind::int8:
      return 1;
    case PixelKind::int16:
      return 2;
    case PixelKind::int32:
    case PixelKind::vaxReal:
    case PixelKind::ieeeReal:
      return 4;
    case PixelKind::none:
      break;
  }
  return 0;
}

// The pixel form of a data type code comes from the format's table (ecat_types.hpp).

// The integer kind of a pixel size, for writers that know only the size: 1, 2 or 4 bytes;
// none for any other size (such pixels are stored as they are).
constexpr PixelKind integerKindOfSize(std::size_t bytes) noexcept {
  return bytes == 1   ? PixelKind::int8
         : bytes == 2 ? PixelKind::int16
         : bytes == 4 ? PixelKind::int32
                      : PixelKind::none;
}

// In place: every whole stored pixel of buf becomes the host value of the same width
// (VAX reals become IEEE floats). A trailing part of a pixel is left as it is.
void pixelsToHost(std::span<std::byte> buf, PixelForm form) noexcept;
// In place, the other way: host values to their stored form.
void pixelsFromHost(std::span<std::byte> buf, PixelForm form) noexcept;

// dest[i * stride] = (float) stored pixel i of stored * scale, for i < count, in single
// precision: the integer is converted to float, then multiplied. The byte order (and the VAX
// form of VAX reals) is undone in the same pass. stored holds at least count pixels; returns
// false, writing nothing, when it does not, when the kind is none, or when stride is 0.
bool storedPixelsToFloat(std::span<const std::byte> stored, PixelForm form, float scale,
                         float* dest, std::size_t count, std::size_t stride = 1) noexcept;

}  // namespace nuk::ecat
