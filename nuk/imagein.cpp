// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading any image nuk reads; the rules are in imagein.hpp.
#include "imagein.hpp"

#include "libnukimgio/analyze.h"
#include "libnukimgio/ecat63p.h"
#include "libnukimgio/ecat7p.h"
#include "libnukimgio/imgfile.h"
#include "libnukimgio/imggeom.h"
#include "nifti1_io.h"
#include "niftiin.hpp"

namespace nukcmd {

std::string readImage(const std::string& name, IMG& img, ImageInput& input) {
  input = ImageInput{};
  std::string why;
  input.format = detectFormat(name, why);
  switch (input.format) {
    case FileFormat::none:
      return why;
    case FileFormat::nifti: {
      NiftiInput info;
      why = readNifti(name, img, info);
      input.offsetMm = info.offsetMm;
      input.sidecar = info.sidecar;
      input.warnings = std::move(info.warnings);
      return why;
    }
    case FileFormat::analyze:
      return imgReadAnalyze(name.c_str(), &img) == 0 ? "" : img.statusMessage;
    case FileFormat::ecat63:
    case FileFormat::ecat7:
      break;
  }
  if (imgRead(name.c_str(), &img) != 0) return img.statusMessage;
  if (imgReadOffsets(name.c_str(), input.offsetMm.data()) != 0)
    input.warnings.push_back("volume offsets not readable; taken as 0");
  return "";
}

std::vector<std::string> inputFiles(const std::string& name, FileFormat format) {
  if (format == FileFormat::nifti) return {name, niftiSidecarName(name)};
  if (format == FileFormat::analyze) {
    const AnalyzeNames n = analyzeNames(name);
    return {n.hdr, n.img, n.sif};
  }
  return {name};
}

std::string dataTypeName(FileFormat format, int code) {
  switch (format) {
    case FileFormat::ecat7:
      return ecat7datatype(short(code));
    case FileFormat::ecat63:
      return ecat63Datatype(short(code));
    case FileFormat::nifti:
    case FileFormat::analyze:  // NIfTI-1 took the Analyze codes over
      return nifti_datatype_string(code);
    case FileFormat::none:
      break;
  }
  return "unknown";
}

const char* formatName(FileFormat format) {
  switch (format) {
    case FileFormat::ecat7:
      return "ECAT 7";
    case FileFormat::ecat63:
      return "ECAT 6.3";
    case FileFormat::analyze:
      return "Analyze 7.5";
    case FileFormat::nifti:
      return "NIfTI-1";
    case FileFormat::none:
      break;
  }
  return "unknown";
}

}  // namespace nukcmd
