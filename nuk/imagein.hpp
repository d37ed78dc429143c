// SPDX-License-Identifier: LGPL-2.1-or-later
// Any image nuk reads, into an IMG record: the format by detectFormat (fileformat.hpp), then
// NIfTI-1 by nuk's own reader (niftiin.hpp), Analyze 7.5 pairs by imgReadAnalyze and ECAT
// files by imgRead. Every command that reads images (convert, info, tac) reads them here.
//
// Volume offsets (imggeom.h): where the volume's centre lies in the world, in mm. ECAT 7
// files give them from their first image subheader (imgReadOffsets); a NIfTI-1 file gives
// the world position of its volume's centre, so that imgGeometryAffine with these offsets
// gives every voxel of the record the position it had in the NIfTI; ECAT 6.3 and Analyze
// files have none (zeros).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "fileformat.hpp"
#include "libnukimgio/img.h"

namespace nukcmd {

// An IMG record that is initialised and emptied with its scope.
struct Image {
  IMG img;
  Image() { imgInit(&img); }
  ~Image() { imgEmpty(&img); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
};

struct ImageInput {
  FileFormat format = FileFormat::none;
  std::array<double, 3> offsetMm{};   // volume offsets, above
  std::string sidecar;                // the NIfTI's BIDS sidecar read, or empty
  std::vector<std::string> warnings;  // for "nuk: warning: FILE: ..."
};

// Reads name into img (initialised; emptied first when occupied). frames: an integer list of
// frame positions as --frames takes it, or "" for all; files of the library's formats are
// then read frame by frame (imgReadFrame: the complete frames of a file cut short still
// read), NIfTI files whole with the chosen frames kept. The library's detail of a read
// (imgfilemsg) becomes a warning. Returns "" or the reason it cannot be read (img then
// empty).
std::string readImage(const std::string& name, IMG& img, ImageInput& input,
                      const std::string& frames = "");

// Every file an input of that format is read from (the name, a NIfTI's sidecar, the three
// files of an Analyze pair), for the checks that no output replaces an input.
std::vector<std::string> inputFiles(const std::string& name, FileFormat format);

// The name of the stored data type code of a record read from a file of that format.
std::string dataTypeName(FileFormat format, int code);

// The format's name as nuk shows it ("ECAT 7", "ECAT 6.3", "Analyze 7.5", "NIfTI-1").
const char* formatName(FileFormat format);

}  // namespace nukcmd
