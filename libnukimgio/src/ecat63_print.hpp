// SPDX-License-Identifier: LGPL-2.1-or-later
// The ECAT 6.3 header listings to any stream: the public ecat63Print* functions print them
// to stdout; code of the library that lists into another stream calls these.
#pragma once

#include <cstdio>

#include "libnukimgio/ecat63.h"

namespace nuk::ecat63 {

void print(std::FILE* out, const Ecat63Mainheader& h) noexcept;
void print(std::FILE* out, const Ecat63Imageheader& h) noexcept;
void print(std::FILE* out, const Ecat63Scanheader& h) noexcept;
void print(std::FILE* out, const Ecat63Attnheader& h) noexcept;
void print(std::FILE* out, const Ecat63Normheader& h) noexcept;

}  // namespace nuk::ecat63
