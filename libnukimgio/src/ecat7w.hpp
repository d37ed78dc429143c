// SPDX-License-Identifier: LGPL-2.1-or-later
// The ECAT 7 matrix writer in two steps, for a writer that quantises the pixels itself: the
// subheader and directory entry exactly as ecat7WriteImageMatrix / ecat7WriteScanMatrix write
// them for 16-bit data with the plan planScale gives, and then the pixels are the caller's to
// write (big-endian 16-bit integers from first on, the last block padded with zeros).
#pragma once

#include <cstdint>
#include <cstdio>

#include "ecat_scale.hpp"
#include "libnukimgio/ecat7.h"

namespace nuk::ecat7 {

// 0 with the first block of the pixels in first, or the matrix writer's code (its message in
// ecat7errmsg). h's data type must be ECAT7_SUN_I2 (else the writer's "invalid data type").
int enterPlannedMatrix(std::FILE* fp, int matnum, Ecat7Imageheader& h, const ecat::Quantised& plan,
                       std::int64_t& first) noexcept;
int enterPlannedMatrix(std::FILE* fp, int matnum, Ecat7Scanheader& h, const ecat::Quantised& plan,
                       std::int64_t& first) noexcept;

}  // namespace nuk::ecat7
