// SPDX-License-Identifier: LGPL-2.1-or-later
// Bytes as an IFT file: read from memory and, through a temporary file, by name; both must
// agree. The items read are then searched for and written out; what the writer accepts must
// read back as the same items.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../src/iftfile.hpp"
#include "libnukmisc/ift.h"
#include "libnukmisc/iftfile.h"
#include "libnukmisc/iftsrch.h"

namespace {

std::string tempPath() {
  const char* dir = std::getenv("TMPDIR");
  std::string templ = std::string(dir && *dir ? dir : "/tmp") + "/iftfuzzXXXXXX";
  const int fd = mkstemp(templ.data());
  if (fd < 0) return {};
  close(fd);
  return templ;
}

bool sameItems(const IFT& a, const IFT& b) {
  if (a.item_nr != b.item_nr || a.eq_type != b.eq_type) return false;
  for (int i = 0; i < a.item_nr; ++i)
    if (a.item[i].type != b.item[i].type || std::strcmp(a.item[i].key, b.item[i].key) != 0 ||
        std::strcmp(a.item[i].value, b.item[i].value) != 0)
      return false;
  return true;
}

void exercise(IFT& ift, const std::string& path) {
  for (int i = 0; i < ift.item_nr && i < 8; ++i) {
    std::string key = ift.item[i].key;
    if (!key.empty()) {
      if (iftGet(&ift, key.data()) < 0) std::abort();
      iftFindNthKey(&ift, key.c_str(), 2);
    }
    if (ift.item[i].value[0] != '\0') iftFindNthValue(&ift, ift.item[i].value, 1);
  }
  if (path.empty()) return;
  // What the writer accepts reads back as the same items, in order.
  if (iftWrite(&ift, path.c_str()) != 0 || ift.item_nr == 0) return;
  IFT back;
  iftInit(&back);
  if (iftRead(&back, path.c_str(), 0) != 0 || back.item_nr != ift.item_nr) std::abort();
  for (int i = 0; i < ift.item_nr; ++i) {
    const IFT_ITEM& a = ift.item[i];
    const IFT_ITEM& b = back.item[i];
    const char ta = a.type == '\0' ? ' ' : a.type;
    if (ta != b.type || std::strcmp(a.key, b.key) != 0 || std::strcmp(a.value, b.value) != 0)
      std::abort();
  }
  iftEmpty(&back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const int requireKey = size > 0 ? data[0] & 1 : 0;
  IFT mem;
  iftInit(&mem);
  const int rcMem = nuk::iftfile::readMemory(&mem, text, size, requireKey);

  const std::string path = tempPath();
  if (!path.empty()) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
      if (size > 0) std::fwrite(data, 1, size, f);
      std::fclose(f);
      IFT file;
      iftInit(&file);
      const int rcFile = iftRead(&file, path.c_str(), requireKey);
      if (rcFile != rcMem || std::strcmp(file.status, mem.status) != 0 || !sameItems(file, mem))
        std::abort();
      iftEmpty(&file);
    }
  }
  exercise(mem, path);
  iftEmpty(&mem);
  if (!path.empty()) std::remove(path.c_str());
  return 0;
}
