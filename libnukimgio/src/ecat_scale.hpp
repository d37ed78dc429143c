// SPDX-License-Identifier: LGPL-2.1-or-later
// Floats to the 16-bit integers of ECAT matrices, with the scale rule of the ECAT 6.3 matrix
// writers, shared by the ECAT 6.3 and ECAT 7 writers (which differ only in where the scale
// and the stored range go and in the byte order of the stored integers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nuk::ecat {

// ecat63_is_scaling_needed: 1 when the values cannot be stored unscaled in 16 bits.
int scalingNeeded(float amax, const float* data, int pxlNr) noexcept;

struct Quantised {
  float scale;            // stored integer times scale gives the value back
  std::int16_t min, max;  // the stored range
  float fmin, fmax;       // the range of the finite values (0 to 0 when none is finite)
  float mult;             // what quantiseRun multiplies by (or, when tiny, divides by)
  bool tiny;              // a range too small for a finite 32766 / amax
};

// The scale of the n values (n >= 1, at most INT_MAX): the range of the finite values, the
// multiplier s = 32766 / amax (1 when the values are whole and within +-32766); a range too
// small for a finite s gets the least quantum that keeps +-32767. Where 32766 times the
// quantum 1 / s would pass FLT_MAX (values near the float limit), the quantum is the largest
// that keeps the stored range finite, so no finite value reads back as infinity.
Quantised planScale(const float* data, std::size_t n) noexcept;
// The n values (any run of those the plan was made for) as 16-bit host integers:
// temp_roundf(s * v) for each finite value, 0 for NaN and infinities.
void quantiseRun(const Quantised& plan, const float* data, std::size_t n,
                 std::int16_t* out) noexcept;
// Both over all n values.
Quantised quantise16(const float* data, std::size_t n, std::int16_t* out) noexcept;

// The plans of every frame of a frames-innermost block (frame t of curve i at
// data[i * frames + t]) made in one sweep over it: each is what planScale gives for the
// values of frame t alone.
class FrameScales {
 public:
  explicit FrameScales(std::size_t frames);  // frames >= 1; may throw std::bad_alloc
  // The next voxels curves of the block, in order.
  void add(const float* data, std::size_t voxels) noexcept;
  bool allFinite() const noexcept;
  // The plan of every frame (out: one a frame), once the whole block of voxels curves at
  // data was added; may throw std::bad_alloc.
  void plans(const float* data, std::size_t voxels, std::span<Quantised> out) const;

 private:
  std::size_t frames_;
  std::vector<float> lo_, hi_;           // +inf and -inf while no finite value was seen
  std::vector<std::int32_t> notFinite_;  // lane masks: nonzero once seen
};

// voxels curves of a frames-innermost block (one plan a frame) quantised as quantiseRun
// does, into out[t][2 * i], as the big-endian 16-bit integers ECAT 7 stores.
void quantiseFrames(std::span<const Quantised> plans, const float* data, std::size_t voxels,
                    std::byte* const* out) noexcept;

}  // namespace nuk::ecat
