// SPDX-License-Identifier: LGPL-2.1-or-later
#include "ecat_pixels.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ecat_codec.hpp"
#include "nuk/byteorder.hpp"

namespace nuk::ecat {

namespace {

// The conversion loop is most of a matrix read; on x86-64 it also gets an AVX2 build, chosen
// at load time where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define NUK_PIXEL_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define NUK_PIXEL_CLONES
#endif

template <class T>
NUK_PIXEL_CLONES void scaleRun(const std::byte* in, float scale, std::span<float> out) noexcept {
  // A malloc'd array is only 16-byte aligned, so every other 32-byte store of the vector
  // loop would straddle two cache lines; the first few floats alone bring it to 32 bytes.
  const auto misalign = reinterpret_cast<std::uintptr_t>(out.data()) % 32;
  const std::size_t head = std::min(out.size(), (32 - misalign) % 32 / sizeof(float));
  const auto value = [in](std::size_t i) {
    T v;
    std::memcpy(&v, in + i * sizeof(T), sizeof(T));
    return static_cast<float>(v);
  };
  std::size_t i = 0;
  for (; i < head; ++i) out[i] = value(i) * scale;
  for (; i < out.size(); ++i) out[i] = value(i) * scale;
}

void vaxRun(std::span<std::byte> buf, bool toHost) noexcept {
  const NumberForm vax{std::endian::little, RealForm::vax};
  for (std::size_t i = 0; i + 4 <= buf.size(); i += 4) {
    std::byte* p = buf.data() + i;
    if (toHost) {
      const float v = decodeReal(p, vax);
      std::memcpy(p, &v, 4);
    } else {
      float v;
      std::memcpy(&v, p, 4);
      encodeReal(v, p, vax);
    }
  }
}

void swapRun(std::span<std::byte> buf, PixelForm form) noexcept {
  if (form.order == std::endian::native) return;
  switch (form.kind) {
    case PixelKind::int16: swapUnits<2>(buf.data(), buf.size()); break;
    case PixelKind::int32:
    case PixelKind::ieeeReal: swapUnits<4>(buf.data(), buf.size()); break;
    default: break;
  }
}

}  // namespace

void pixelsToHost(std::span<std::byte> buf, PixelForm form) noexcept {
  if (form.kind == PixelKind::vaxReal)
    vaxRun(buf, true);
  else
    swapRun(buf, form);
}

void pixelsFromHost(std::span<std::byte> buf, PixelForm form) noexcept {
  if (form.kind == PixelKind::vaxReal)
    vaxRun(buf, false);
  else
    swapRun(buf, form);
}

bool hostPixelsToFloat(std::span<const std::byte> buf, PixelKind kind, float scale,
                       std::span<float> out) noexcept {
  const std::size_t width = pixelBytes(kind);
  if (width == 0 || out.size() > buf.size() / width) return false;
  switch (kind) {
    case PixelKind::int8: scaleRun<std::int8_t>(buf.data(), scale, out); break;
    case PixelKind::int16: scaleRun<std::int16_t>(buf.data(), scale, out); break;
    case PixelKind::int32: scaleRun<std::int32_t>(buf.data(), scale, out); break;
    case PixelKind::vaxReal:
    case PixelKind::ieeeReal: scaleRun<float>(buf.data(), scale, out); break;
    case PixelKind::none: return false;
  }
  return true;
}

}  // namespace nuk::ecat
