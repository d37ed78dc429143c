// SPDX-License-Identifier: LGPL-2.1-or-later
// The voxel type of a NIfTI output, decided from what the source matrices store, before any
// voxel is converted.
//
// The library's readers give each voxel as float(stored) * scale in single precision (the
// stored integer converted to float, then multiplied by the matrix's scale, itself a float:
// the scale factor times the calibration factor where the format applies one). A matrix is
// described by the range of its stored integers and that scale.
//
// The exact rule. One scl_slope S (scl_inter 0) represents a study exactly as int16 when every
// matrix's scale s is an integer multiple k * S of it and k * stored fits in int16 for every
// stored integer of the matrix; the output integer is then k * stored. Why that is exact: for
// |stored| <= 32767 float(stored) is the integer itself, so the reader's voxel is the real
// product stored * s rounded once to float; the NIfTI value S * (k * stored) is the same real
// number, so rounded to float32 it is the same float. It stays so whatever arithmetic the
// NIfTI reader uses: in float, k * stored is exact and S times it is rounded once; in double,
// the product of a 24-bit and a 16-bit significand is exact. scl_inter is always 0: an offset
// would make the result depend on the reader's arithmetic (in float it is rounded twice).
// S is the greatest such slope: with each scale written as M * 2^E (M an odd integer), S is
// gcd(M) * 2^min(E), so every k is as small as it can be; scales that are not multiples of
// one slope within a factor of 32767 (ECAT 6.3 planes with scales of their own, usually) are
// not exact. The rule looks at scales and ranges only: voxel values that happen to be whole
// numbers from unrelated scales are not searched for.
// Equality is as floats: a stored negative integer times a scale of 0 reads as -0 and is
// written as 0. A matrix whose range holds only 0, or none at all, takes any slope (k 0); one
// with a scale that is not finite, or whose extreme voxel values are not, is never exact.
// S must be a normal float (greater than zero): some readers take a slope of 0 as "no
// scaling", and denormal arithmetic may be flushed to zero.
//
// The default output is int16 with the exact slope when there is one, else float32 (the
// reader's floats as they are, always exact). Forced float32 is float32. Forced int16 takes the
// exact slope when there is one, else requantizes: slope = largest voxel magnitude / 32767
// (found from each matrix's extreme stored integers, since a voxel grows with its stored
// integer; no pass over the voxels), each voxel rounded to the nearest multiple of it. A
// study with non-finite voxel values, or one so small that its slope would not be a normal
// float, is refused for int16 with a reason.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nukcmd {

// The stored integers of one matrix (at most 32-bit: min and max within int32) and the scale
// the reader multiplies their floats by; min > max for a matrix without voxels.
struct MatrixScale {
  std::int64_t min = 0, max = -1;
  float scale = 1.0f;
};

enum class VoxelChoice { automatic, float32, int16 };

struct VoxelPlan {
  bool int16 = false;  // else float32 (the reader's floats)
  bool exact = true;   // every voxel reads back as the reader's float
  float slope = 1.0f;  // int16: scl_slope; scl_inter is 0
  // int16 and exact: output integer = factor[m] * stored integer of matrix m.
  // int16, not exact: empty; the output integer is requantize(value, slope).
  std::vector<std::int32_t> factor;
};

// The plan for the matrices (of integer pixels; a matrix of stored reals makes the default
// float32 and is not described here). Returns "" or, for forced int16, why the study cannot
// be stored so (plan then float32).
std::string planVoxels(std::span<const MatrixScale> matrices, VoxelChoice choice, VoxelPlan& plan);

// A voxel value as the int16 of a requantized plan.
std::int16_t requantize(float value, float slope) noexcept;

}  // namespace nukcmd
