// SPDX-License-Identifier: LGPL-2.1-or-later
// Which kind of PET file a name holds, from its contents, with the reason when none.
#pragma once

#include <string>

namespace nukcmd {

enum class FileFormat { none, ecat63, ecat7, analyze, nifti };

// Names nuk reads itself come first: a name ending in ".nii" or ".nii.gz" (any case) is
// NIfTI-1 (niftiin.hpp reads and checks it). Then the contents: ECAT 7 when block 1 starts
// with "MATRIX7", ECAT 6.3 when ecat63ReadMainheader accepts block 1; a ".hdr" name is
// Analyze 7.5 when anaIsAnalyze accepts it, and so is a ".img" that is not ECAT 6.3 by its
// contents when its ".hdr" sibling is a valid Analyze header. Otherwise none with why set
// ("no such file", "is a folder", "not a PET image file (...)", ...).
FileFormat detectFormat(const std::string& name, std::string& why);

// The output format a name asks for, by its ending (".v", ".img", ".hdr", ".nii", ".nii.gz",
// any case); none for any other name. ".hdr" writes an Analyze 7.5 pair, ".img" ECAT 6.3.
enum class OutFormat { none, ecat7, ecat63, analyze, nii, niigz };
OutFormat outputFormat(const std::string& name);

// The files of an Analyze pair that name names, as analyze.h names them: the part before a
// ".hdr" or ".img" ending (any case) plus ".hdr", ".img" and ".sif" (the frame times).
struct AnalyzeNames {
  std::string hdr, img, sif;
};
AnalyzeNames analyzeNames(const std::string& name);

}  // namespace nukcmd
