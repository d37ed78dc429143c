// SPDX-License-Identifier: LGPL-2.1-or-later
// Which kind of PET file a name holds, from its contents, with the reason when none.
#pragma once

#include <string>

#include "libnukimgio/img.h"

namespace nukcmd {

enum class FileFormat { none, ecat63, ecat7, analyze, nifti };

// Whether name ends in tail (lower case), in any case, after something that is not a "/":
// the test of the format rules below and of nuk tac's output names.
bool nameEndsWith(const std::string& name, const char* tail);

// Names nuk reads itself come first: a name ending in ".nii" or ".nii.gz" (any case) is
// NIfTI-1 (niftiin.hpp reads and checks it). Then the library's test of the contents
// (imgFormatOfFile, imgfile.h: ECAT 7, ECAT 6.3, then Analyze 7.5 for a ".hdr", or a ".img"
// that is not ECAT 6.3 and has a valid Analyze ".hdr" beside it). Otherwise none with why
// set ("no such file", "is a folder", "not a PET image file (...)", ...).
FileFormat detectFormat(const std::string& name, std::string& why);

// Why imgRead or imgReadFrame failed on img: its status text, and the library's detail
// (imgfilemsg) when there is one. The same words for a file in info and convert.
std::string readFailure(const IMG& img);
// The same for a code of imgfile.h (a stream's).
std::string readFailure(int code);

// The output format a name asks for: ".nii" and ".nii.gz" (any case), which nuk writes
// itself, then the library's name rule (imgFormatForName: ".v" ECAT 7, ".img" ECAT 6.3,
// ".hdr" an Analyze 7.5 pair); none for any other name.
enum class OutFormat { none, ecat7, ecat63, analyze, nii, niigz };
OutFormat outputFormat(const std::string& name);

// The files of an Analyze pair that name names, as analyze.h names them: the part before a
// ".hdr" or ".img" ending (any case) plus ".hdr", ".img" and ".sif" (the frame times).
struct AnalyzeNames {
  std::string hdr, img, sif;
};
AnalyzeNames analyzeNames(const std::string& name);

}  // namespace nukcmd
