// SPDX-License-Identifier: LGPL-2.1-or-later
// Bytes as a SIF file, read by name. A file that reads is written out and read again: the
// writer must produce a file the reader takes back with the same frames and title words.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libnukimgio/sif.h"
#include "libnukimgio/sifio.h"

namespace {

std::string tempPath(const char* stem) {
  const char* dir = std::getenv("TMPDIR");
  std::string templ = std::string(dir && *dir ? dir : "/tmp") + "/" + stem + "XXXXXX";
  const int fd = mkstemp(templ.data());
  if (fd < 0) return {};
  close(fd);
  return templ;
}

bool writeBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

void checkRoundTrip(SIF& first) {
  const std::string out = tempPath("sifout");
  if (out.empty()) return;
  if (sifWrite(&first, out.c_str()) != 0) std::abort();
  SIF again;
  sifInit(&again);
  const int rc = sifRead(out.c_str(), &again);
  std::remove(out.c_str());
  if (rc != 0 || again.frameCount != first.frameCount || again.columnCount != first.columnCount ||
      again.version != first.version || std::strcmp(again.studyNumber, first.studyNumber) != 0 ||
      std::strcmp(again.isotope, first.isotope) != 0)
    std::abort();
  for (int j = 0; j < again.frameCount; ++j)
    if (!(again.frameEnd[j] > again.frameStart[j])) std::abort();
  sifEmpty(&again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string in = tempPath("sifin");
  if (in.empty()) return 0;
  SIF sif;
  sifInit(&sif);
  if (writeBytes(in, data, size) && sifRead(in.c_str(), &sif) == 0) checkRoundTrip(sif);
  std::remove(in.c_str());
  sifEmpty(&sif);
  return 0;
}
