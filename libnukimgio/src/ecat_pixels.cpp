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

// The value of stored pixel i: T in the byte order Swap says, or a VAX real.
template <class T, bool Swap, bool Vax>
float storedValue(const std::byte* in, std::size_t i) noexcept {
  if constexpr (Vax) {
    const std::byte* p = in + 4 * i;
    // A VAX real is two little-endian 16-bit words with the high half first, so neither a plain
    // load nor a full byte swap gives its pattern: bytes 80 40 00 00 give hi 0x4080 and lo 0,
    // hence 0x40800000, which is VAX 1.0.
    const std::uint32_t hi = load<std::uint16_t, std::endian::little>(p);
    const std::uint32_t lo = load<std::uint16_t, std::endian::little>(p + 2);
    return fromVaxPattern((hi << 16) | lo);
  } else {
    using U = UintOf<sizeof(T)>;
    U u;
    // Copied rather than read through a cast pointer, since the byte buffer need not be aligned
    // for T.
    std::memcpy(&u, in + i * sizeof(T), sizeof(T));
    if constexpr (Swap) u = byteswap(u);
    // The bits become T before the conversion, so int16 0xFFFF gives -1 and not 65535. An int32
    // beyond 2^24 may round: 16777217 becomes 16777216.
    return static_cast<float>(std::bit_cast<T>(u));
  }
}

template <class T, bool Swap, bool Vax>
NUK_PIXEL_CLONES void scaleRun(const std::byte* in, float scale, float* out, std::size_t n,
                               std::size_t stride) noexcept {
  if (stride != 1) {
    for (std::size_t i = 0; i < n; ++i) out[i * stride] = storedValue<T, Swap, Vax>(in, i) * scale;
    return;
  }
  // A malloc'd array is only 16-byte aligned, so every other 32-byte store of the vector
  // loop would straddle two cache lines; the first few floats alone bring it to 32 bytes.
  const auto misalign = reinterpret_cast<std::uintptr_t>(out) % 32;
  // With out 16 bytes past a boundary, (32 - 16) % 32 / 4 gives 4 single floats; the outer % 32
  // turns an already aligned out into 0 rather than 8. The min keeps a run shorter than that
  // within n.
  const std::size_t head = std::min(n, (32 - misalign) % 32 / sizeof(float));
  std::size_t i = 0;
  for (; i < head; ++i) out[i] = storedValue<T, Swap, Vax>(in, i) * scale;
  for (; i < n; ++i) out[i] = storedValue<T, Swap, Vax>(in, i) * scale;
}

template <class T>
void scaleOrdered(const std::byte* in, std::endian order, float scale, float* out, std::size_t n,
                  std::size_t stride) noexcept {
  if (order == std::endian::native || sizeof(T) == 1)
    scaleRun<T, false, false>(in, scale, out, n, stride);
  else
    scaleRun<T, true, false>(in, scale, out, n, stride);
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

// Swapping is its own inverse, so one function serves both directions. Kinds without a case, such
// as int8, stay untouched.
void swapRun(std::span<std::byte> buf, PixelForm form) noexcept {
  if (form.order == std::endian::native) return;
  switch (form.kind) {
    case PixelKind::int16:
      swapUnits<2>(buf.data(), buf.size());
      break;
    case PixelKind::int32:
    case PixelKind::ieeeReal:
      swapUnits<4>(buf.data(), buf.size());
      break;
    default:
      break;
  }
}

}  // namespace

void pixelsToHost(std::span<std::byte> buf, PixelForm form) noexcept {
  // VAX reals are converted whatever form.order says, even where it equals the host's order.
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

bool storedPixelsToFloat(std::span<const std::byte> stored, PixelForm form, float scale,
                         float* dest, std::size_t count, std::size_t stride) noexcept {
  const std::size_t width = pixelBytes(form.kind);
  // The zero width is tested first because the last test divides by it. Dividing the size, rather
  // than multiplying count, cannot overflow; 11 bytes of int16 hold 5 pixels, the odd byte not
  // counting.
  if (width == 0 || stride == 0 || count > stored.size() / width) return false;
  // An empty run succeeds only after the checks above, so kind none or stride 0 still gives false.
  if (count == 0) return true;
  const std::byte* in = stored.data();
  switch (form.kind) {
    case PixelKind::int8:
      scaleOrdered<std::int8_t>(in, form.order, scale, dest, count, stride);
      break;
    case PixelKind::int16:
      scaleOrdered<std::int16_t>(in, form.order, scale, dest, count, stride);
      break;
    case PixelKind::int32:
      scaleOrdered<std::int32_t>(in, form.order, scale, dest, count, stride);
      break;
    case PixelKind::ieeeReal:
      scaleOrdered<float>(in, form.order, scale, dest, count, stride);
      break;
    case PixelKind::vaxReal:
      // Swap is false because the VAX branch of storedValue assembles the bytes itself and ignores
      // both T and Swap.
      scaleRun<float, false, true>(in, scale, dest, count, stride);
      break;
    case PixelKind::none:
      return false;
  }
  return true;
}

}  // namespace nuk::ecat
