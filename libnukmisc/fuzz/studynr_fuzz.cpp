// SPDX-License-Identifier: LGPL-2.1-or-later
// Study numbers from untrusted file names: the result stays within the caller's 11 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "libnukmisc/studynr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string fname(reinterpret_cast<const char*>(data), size);
  auto out = std::make_unique<char[]>(11);
  const int rc = studynr_from_fname(fname.c_str(), out.get());
  const std::size_t len = strnlen(out.get(), 11);
  if (len > 10 || (rc != 0 && rc != 5) || ((rc == 5) != (len == 0))) std::abort();
  return 0;
}
