// SPDX-License-Identifier: LGPL-2.1-or-later
// ECAT 7 files to and from IMG records.
#include "imgfile.hpp"

namespace nuk::imgfile {

int readEcat7(std::FILE*, IMG*, int) noexcept { return IMGFILE_UNSUPPORTED; }
int writeEcat7(const char*, const IMG*) noexcept { return IMGFILE_UNSUPPORTED; }

}  // namespace nuk::imgfile
