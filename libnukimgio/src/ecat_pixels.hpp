// SPDX-License-Identifier: LGPL-2.1-or-later
// Pixel runs of ECAT matrices: stored form to host values and back, and host values to
// scaled floats. Shared by the ECAT 6.3 and ECAT 7 readers and writers; each format maps its
// data type codes to a PixelForm.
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
    case PixelKind::int8: return 1;
    case PixelKind::int16: return 2;
    case PixelKind::int32:
    case PixelKind::vaxReal:
    case PixelKind::ieeeReal: return 4;
    case PixelKind::none: break;
  }
  return 0;
}

// ECAT 6.3 codes: integers and IEEE reals little-endian under every code ("SUN" ones too).
constexpr PixelForm ecat63PixelForm(int dataType) noexcept {
  constexpr auto le = std::endian::little;
  switch (static_cast<short>(dataType)) {
    case 1: return {PixelKind::int8, le};
    case 2:
    case 6: return {PixelKind::int16, le};
    case 3:
    case 7: return {PixelKind::int32, le};
    case 4: return {PixelKind::vaxReal, le};
    case 5: return {PixelKind::ieeeReal, le};
    default: return {PixelKind::none, le};
  }
}

// ECAT 7 codes: VAX integers little-endian, SUN integers and IEEE reals big-endian.
constexpr PixelForm ecat7PixelForm(int dataType) noexcept {
  constexpr auto le = std::endian::little, be = std::endian::big;
  switch (static_cast<short>(dataType)) {
    case 1: return {PixelKind::int8, le};
    case 2: return {PixelKind::int16, le};
    case 3: return {PixelKind::int32, le};
    case 4: return {PixelKind::vaxReal, le};
    case 5: return {PixelKind::ieeeReal, be};
    case 6: return {PixelKind::int16, be};
    case 7: return {PixelKind::int32, be};
    default: return {PixelKind::none, le};
  }
}

// In place: every whole stored pixel of buf becomes the host value of the same width
// (VAX reals become IEEE floats). A trailing part of a pixel is left as it is.
void pixelsToHost(std::span<std::byte> buf, PixelForm form) noexcept;
// In place, the other way: host values to their stored form.
void pixelsFromHost(std::span<std::byte> buf, PixelForm form) noexcept;

// out[i] = (float) host pixel i of buf * scale, in single precision. buf holds host values
// (after pixelsToHost) and at least out.size() pixels; returns false, writing nothing, when
// it does not or the kind is none.
bool hostPixelsToFloat(std::span<const std::byte> buf, PixelKind kind, float scale,
                       std::span<float> out) noexcept;

}  // namespace nuk::ecat
