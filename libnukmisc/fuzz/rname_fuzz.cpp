// SPDX-License-Identifier: LGPL-2.1-or-later
// Region names and test strings from untrusted bytes: byte 0 gives the region number, byte 1
// the word length for rnameSplit, the rest is region name and test split at a line feed.
// Word buffers are exactly maxlen + 1 bytes so that the sanitizers see any overrun.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "libnukmisc/studynr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int roiNr = data[0];
  const int maxlen = data[1] % 24;
  const std::string all(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::size_t cut = all.find('\n');
  const std::string rname = all.substr(0, cut);
  const std::string test = cut == std::string::npos ? std::string() : all.substr(cut + 1);

  const std::size_t room = static_cast<std::size_t>(maxlen) + 1;
  auto w1 = std::make_unique<char[]>(room);
  auto w2 = std::make_unique<char[]>(room);
  auto w3 = std::make_unique<char[]>(room);
  const int words = rnameSplit(rname.c_str(), w1.get(), w2.get(), w3.get(), maxlen);
  if (words < 0 || words > 3) std::abort();
  if (maxlen > 0)
    for (const char* w : {w1.get(), w2.get(), w3.get()})
      if (strnlen(w, room) > static_cast<std::size_t>(maxlen)) std::abort();

  const int match = rnameMatch(rname.c_str(), roiNr, test.c_str());
  if (match != 0 && match != 1) std::abort();
  return 0;
}
