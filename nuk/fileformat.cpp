// SPDX-License-Identifier: LGPL-2.1-or-later
#include "fileformat.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "libnukimgio/analyze.h"
#include "libnukimgio/ecat63r.h"

namespace nukcmd {

namespace {

bool endsWith(const std::string& name, const char* tail) {
  std::string n = name;
  std::transform(n.begin(), n.end(), n.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  const std::size_t k = std::strlen(tail);
  return n.size() > k && n.compare(n.size() - k, k, tail) == 0 && n[n.size() - k - 1] != '/';
}

}  // namespace

FileFormat detectFormat(const std::string& name, std::string& why) {
  if (endsWith(name, ".nii") || endsWith(name, ".nii.gz")) return FileFormat::nifti;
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
  const bool hdr = endsWith(name, ".hdr");
  if (hdr && anaIsAnalyze(name.c_str()) == 1) return FileFormat::analyze;
  std::rewind(fp.get());
  Ecat63Mainheader h{};
  if (ecat63ReadMainheader(fp.get(), &h) == 0) return FileFormat::ecat63;
  if (endsWith(name, ".img") && anaIsAnalyze(name.c_str()) == 1) return FileFormat::analyze;
  why = "not a PET image file (neither ECAT 7, ECAT 6.3 nor Analyze 7.5)";
  return FileFormat::none;
}

OutFormat outputFormat(const std::string& name) {
  auto ends = [&](const char* t) { return endsWith(name, t); };
  if (ends(".nii.gz")) return OutFormat::niigz;
  if (ends(".nii")) return OutFormat::nii;
  if (ends(".v")) return OutFormat::ecat7;
  if (ends(".img")) return OutFormat::ecat63;
  if (ends(".hdr")) return OutFormat::analyze;
  return OutFormat::none;
}

AnalyzeNames analyzeNames(const std::string& name) {
  const std::string base =
      endsWith(name, ".hdr") || endsWith(name, ".img") ? name.substr(0, name.size() - 4) : name;
  return {base + ".hdr", base + ".img", base + ".sif"};
}

}  // namespace nukcmd
