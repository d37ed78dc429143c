// SPDX-License-Identifier: LGPL-2.1-or-later
#include "fileformat.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "libnukimgio/imgfile.h"

namespace nukcmd {

// Maps file names to formats for reading and for writing, and words the reasons when reading
// fails. Input is judged by its NIfTI ending first and otherwise by its contents, while output is
// judged by the name alone. Both paths share this suffix test, which lowers the case of the name
// but not of the tail.
bool nameEndsWith(const std::string& name, const char* tail) {
  std::string n = name;
  std::transform(n.begin(), n.end(), n.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  const std::size_t k = std::strlen(tail);
  // The size test comes first so that the index of the preceding character is valid. "x.nii"
  // passes; ".nii" and "dir/.nii" do not.
  return n.size() > k && n.compare(n.size() - k, k, tail) == 0 && n[n.size() - k - 1] != '/';
}

FileFormat detectFormat(const std::string& name, std::string& why) {
  // Decided without touching the disk, so a missing NIfTI file still returns nifti with why unset.
  if (nameEndsWith(name, ".nii") || nameEndsWith(name, ".nii.gz")) return FileFormat::nifti;
  struct stat st {};
  if (stat(name.c_str(), &st) != 0) {
    why =
        errno == ENOENT ? "no such file" : std::string("cannot open file: ") + std::strerror(errno);
    return FileFormat::none;
  }
  // Tested before fopen, which on Linux can open a folder for reading.
  if (S_ISDIR(st.st_mode)) {
    why = "is a folder, not a file";
    return FileFormat::none;
  }
  // Opened just to learn whether reading is permitted; it is closed again before the library opens
  // the file by name.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> fp(std::fopen(name.c_str(), "rb"), std::fclose);
  if (!fp) {
    why = std::string("cannot open file: ") + std::strerror(errno);
    return FileFormat::none;
  }
  fp.reset();
  // The library decides formats; this only words the reasons.
  switch (imgFormatOfFile(name.c_str())) {
    case IMG_FORMAT_ECAT7:
      return FileFormat::ecat7;
    case IMG_FORMAT_ECAT63:
      return FileFormat::ecat63;
    case IMG_FORMAT_ANALYZE:
      return FileFormat::analyze;
    default:
      break;
  }
  why = "not a PET image file (neither ECAT 7, ECAT 6.3 nor Analyze 7.5)";
  return FileFormat::none;
}

namespace {
// Reads a global of the library, so call it before another library call can change the detail.
std::string withDetail(std::string why) {
  if (imgfilemsg[0] != '\0') why += std::string(": ") + imgfilemsg;
  return why;
}
}  // namespace

std::string readFailure(const IMG& img) {
  return withDetail(img.statusMessage != nullptr ? img.statusMessage : "failed");
}

std::string readFailure(int code) { return withDetail(imgStatusText(code)); }

OutFormat outputFormat(const std::string& name) {
  // The names this command writes itself first; then the library's.
  if (nameEndsWith(name, ".nii.gz")) return OutFormat::niigz;
  if (nameEndsWith(name, ".nii")) return OutFormat::nii;
  switch (imgFormatForName(name.c_str())) {
    case IMG_FORMAT_ECAT7:
      return OutFormat::ecat7;
    case IMG_FORMAT_ECAT63:
      return OutFormat::ecat63;
    case IMG_FORMAT_ANALYZE:
      return OutFormat::analyze;
    default:
      return OutFormat::none;
  }
}

AnalyzeNames analyzeNames(const std::string& name) {
  // "a.IMG" gives the base "a" and then "a.hdr", "a.img" and "a.sif"; a name without either ending
  // is the base as it stands.
  const std::string base = nameEndsWith(name, ".hdr") || nameEndsWith(name, ".img")
                               ? name.substr(0, name.size() - 4)
                               : name;
  return {base + ".hdr", base + ".img", base + ".sif"};
}

}  // namespace nukcmd
