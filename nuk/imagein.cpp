// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading any image nuk reads; the rules are in imagein.hpp.
#include "imagein.hpp"

#include <utility>

#include "convert.hpp"
#include "libnukimgio/ecat63p.h"
#include "libnukimgio/ecat7p.h"
#include "libnukimgio/imgfile.h"
#include "libnukimgio/imggeom.h"
#include "nifti1_io.h"
#include "niftiin.hpp"

namespace nukcmd {

namespace {

// Copies frame from (0-based) of src into frame to of dst (allocated alike).
void copyFrame(const IMG& src, int from, IMG& dst, int to) {
  dst.frameStart[to] = src.frameStart[from];
  dst.frameEnd[to] = src.frameEnd[from];
  dst.frameMid[to] = src.frameMid[from];
  dst.frameWeight[to] = src.frameWeight[from];
  dst.frameSd[to] = src.frameSd[from];
  dst.decayCorrFactor[to] = src.decayCorrFactor[from];
  for (int z = 0; z < src.dimZ; ++z)
    for (int y = 0; y < src.dimY; ++y)
      for (int x = 0; x < src.dimX; ++x) dst.m[z][y][x][to] = src.m[z][y][x][from];
}

// dst: the header of src with n frames.
std::string allocateLike(const IMG& src, int n, IMG& dst) {
  if (imgAllocate(&dst, src.dimZ, src.dimY, src.dimX, n) != 0) return "out of memory";
  imgCopyhdr(const_cast<IMG*>(&src), &dst);
  for (int z = 0; z < src.dimZ; ++z) dst.planeNumber[z] = src.planeNumber[z];
  return "";
}

// The frames that expr chooses (by position) of a file of the library's formats, each frame
// read on its own, so that the complete frames of a file cut short still convert.
std::string readFrames(const std::string& in, const std::string& expr, IMG& dst) {
  const int count = imgFrameNumbers(in.c_str(), nullptr, 0);
  std::vector<int> frames;
  if (count > 0)
    if (const auto w = selectFrames(expr, count, frames); !w.empty()) return w;
  if (count <= 0) frames.push_back(1);  // the read below tells why
  Image one;
  const int n = int(frames.size());
  for (int i = 0; i < n; ++i) {
    if (imgReadFrame(in.c_str(), frames[std::size_t(i)], &one.img) != 0)
      return readFailure(one.img);
    if (i == 0) {
      if (const auto w = allocateLike(one.img, n, dst); !w.empty()) return w;
    } else if (one.img.dimX != dst.dimX || one.img.dimY != dst.dimY || one.img.dimZ != dst.dimZ) {
      // Each frame planned on its own: nothing else compared them.
      return "frame " + std::to_string(frames[std::size_t(i)]) +
             " has other dimensions than frame " + std::to_string(frames[0]);
    }
    copyFrame(one.img, 0, dst, i);
  }
  return "";
}

// Keeps the frames that expr chooses of the whole study in img.
std::string keepFrames(IMG& img, const std::string& expr) {
  std::vector<int> frames;
  if (const auto w = selectFrames(expr, img.dimT, frames); !w.empty()) return w;
  Image part;
  const int n = int(frames.size());
  if (const auto w = allocateLike(img, n, part.img); !w.empty()) return w;
  for (int i = 0; i < n; ++i) copyFrame(img, frames[std::size_t(i)] - 1, part.img, i);
  std::swap(img, part.img);
  return "";
}

std::string readLibraryFormat(const std::string& name, IMG& img, ImageInput& input,
                              const std::string& frames) {
  if (!frames.empty()) {
    if (const auto w = readFrames(name, frames, img); !w.empty()) return w;
  } else if (imgRead(name.c_str(), &img) != 0) {
    return readFailure(img);
  }
  if (imgfilemsg[0] != '\0') input.warnings.push_back(imgfilemsg);
  if (input.format == FileFormat::ecat7 && imgReadOffsets(name.c_str(), input.offsetMm.data()) != 0)
    input.warnings.push_back("volume offsets not readable; taken as 0");
  return "";
}

}  // namespace

std::string readImage(const std::string& name, IMG& img, ImageInput& input,
                      const std::string& frames) {
  input = ImageInput{};
  std::string why;
  input.format = detectFormat(name, why);
  if (input.format == FileFormat::none) return why;
  if (input.format != FileFormat::nifti) return readLibraryFormat(name, img, input, frames);
  NiftiInput info;
  why = readNifti(name, img, info);
  input.offsetMm = info.offsetMm;
  input.sidecar = info.sidecar;
  input.warnings = std::move(info.warnings);
  if (why.empty() && !frames.empty()) why = keepFrames(img, frames);
  if (!why.empty()) imgEmpty(&img);
  return why;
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
