// SPDX-License-Identifier: LGPL-2.1-or-later
// Which kind of PET file a name holds, from its contents, with the reason when none.
#pragma once

#include <string>

#include "libnukimgio/img.h"

namespace nukcmd {

enum class FileFormat { none, ecat63, ecat7 };

// ECAT 7 when block 1 starts with "MATRIX7", ECAT 6.3 when ecat63ReadMainheader accepts
// block 1; otherwise none with why set ("no such file", "is a folder", "not a PET image
// file (neither ECAT 7 nor ECAT 6.3)", ...).
FileFormat detectFormat(const std::string& name, std::string& why);

// Why imgRead or imgReadFrame failed on img: its status text, and the library's detail
// (imgfilemsg) when there is one. The same words for a file in info and convert.
std::string readFailure(const IMG& img);
// The same for a code of imgfile.h (a stream's).
std::string readFailure(int code);

// The output format a name asks for, by its ending (".v", ".img", ".nii", ".nii.gz", any
// case); none for any other name.
enum class OutFormat { none, ecat7, ecat63, nii, niigz };
OutFormat outputFormat(const std::string& name);

}  // namespace nukcmd
