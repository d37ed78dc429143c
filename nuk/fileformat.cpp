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

FileFormat detectFormat(const std::string& name, std::string& why) {
  struct stat st {};
  if (stat(name.c_str(), &st) != 0) {
    why =
        errno == ENOENT ? "no such file" : std::string("cannot open file: ") + std::strerror(errno);
    return FileFormat::none;
  }
  if (S_ISDIR(st.st_mode)) {
    why = "is a folder, not a file";
    return FileFormat::none;
  }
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
    default:
      break;
  }
  why = "not a PET image file (neither ECAT 7 nor ECAT 6.3)";
  return FileFormat::none;
}

namespace {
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
  std::string n = name;
  std::transform(n.begin(), n.end(), n.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  auto ends = [&](const char* t) {
    const std::size_t k = std::strlen(t);
    return n.size() > k && n.compare(n.size() - k, k, t) == 0 && n[n.size() - k - 1] != '/';
  };
  // The names this command writes itself first; then the library's.
  if (ends(".nii.gz")) return OutFormat::niigz;
  if (ends(".nii")) return OutFormat::nii;
  switch (imgFormatForName(name.c_str())) {
    case IMG_FORMAT_ECAT7:
      return OutFormat::ecat7;
    case IMG_FORMAT_ECAT63:
      return OutFormat::ecat63;
    default:
      return OutFormat::none;
  }
}

}  // namespace nukcmd
