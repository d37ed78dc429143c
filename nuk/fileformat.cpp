// SPDX-License-Identifier: LGPL-2.1-or-later
#include "fileformat.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "libnukimgio/ecat63r.h"

namespace nukcmd {

// Tells PET files apart by content for reading, and picks an output format by name ending for
// writing. detectFormat rules out missing names and folders first, then tests for ECAT 7 before it
// tries the ECAT 6.3 main header. Both functions answer none when nothing fits.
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
  char magic[7] = {};
  if (std::fread(magic, 1, sizeof magic, fp.get()) == sizeof magic &&
      std::memcmp(magic, "MATRIX7", sizeof magic) == 0)
    return FileFormat::ecat7;
  // The magic test has moved the file position, so go back to the start before the header is read.
  std::rewind(fp.get());
  Ecat63Mainheader h{};
  if (ecat63ReadMainheader(fp.get(), &h) == 0) return FileFormat::ecat63;
  why = "not a PET image file (neither ECAT 7 nor ECAT 6.3)";
  return FileFormat::none;
}

OutFormat outputFormat(const std::string& name) {
  std::string n = name;
  std::transform(n.begin(), n.end(), n.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  auto ends = [&](const char* t) {
    const std::size_t k = std::strlen(t);
    // Something must stand before the ending: "a.v" passes, ".v" and "dir/.v" do not.
    return n.size() > k && n.compare(n.size() - k, k, t) == 0 && n[n.size() - k - 1] != '/';
  };
  if (ends(".nii.gz")) return OutFormat::niigz;
  if (ends(".nii")) return OutFormat::nii;
  if (ends(".v")) return OutFormat::ecat7;
  if (ends(".img")) return OutFormat::ecat63;
  return OutFormat::none;
}

}  // namespace nukcmd
