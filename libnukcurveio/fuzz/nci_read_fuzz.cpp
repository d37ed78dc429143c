// SPDX-License-Identifier: LGPL-2.1-or-later
// Bytes as an NCI file, and as a stream for the column readers. A file that reads is
// written; unless a value does not fit its column it must read back with the same counts,
// and writing that again gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzzfile.hpp"
#include "libnukcurveio/dft.h"
#include "libnukcurveio/ncifile.h"

namespace {

void columns(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  std::FILE* fp = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (fp == nullptr) return;
  char buf[32];
  for (int i = 0; i < 64; ++i) {
    const int width = 1 + (i * 7) % 30;
    const int n = roikbq_fgets(fp, width, buf);
    if (n < 0 || n > width || buf[n] != '\0') std::abort();
    roikbq_strip_spaces(buf);
    if (i % 3 == 0) roikbq_move_to_next_line(fp);
    if (std::feof(fp)) break;
  }
  std::fclose(fp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  columns(data, size);
  static const std::string in = nuk::fuzz::tempPath("ncifuzz", ".roi.kbq");
  static const std::string out = nuk::fuzz::tempPath("ncifuzz", ".roi.nci");
  static const std::string again = nuk::fuzz::tempPath("ncifuzz", ".roi.nci");
  if (in.empty() || out.empty() || again.empty() || !nuk::fuzz::writeBytes(in, data, size))
    return 0;
  DFT dft;
  dftInit(&dft);
  const int rc = roikbqRead(in.c_str(), &dft);
  if (rc == 0) {
    if (dft.frame_count < 1 || dft.curve_count < 1 || std::strcmp(dft.unit, "kBq/ml") != 0)
      std::abort();
    const int wrc = roikbqWrite(&dft, out.c_str());
    if (wrc == 0) {
      DFT back;
      dftInit(&back);
      if (roikbqRead(out.c_str(), &back) != 0 || back.frame_count != dft.frame_count ||
          back.curve_count != dft.curve_count || back.time_unit != dft.time_unit)
        std::abort();
      if (roikbqWrite(&back, again.c_str()) != 0 ||
          nuk::fuzz::readBytes(out) != nuk::fuzz::readBytes(again))
        std::abort();
      dftEmpty(&back);
    } else if (wrc != 4) {
      std::abort();
    }
  } else if (rc != 2 && rc != 3 && rc != 4) {
    std::abort();
  }
  dftEmpty(&dft);
  nuk::fuzz::removeWithBackup(in);
  nuk::fuzz::removeWithBackup(out);
  nuk::fuzz::removeWithBackup(again);
  return 0;
}
