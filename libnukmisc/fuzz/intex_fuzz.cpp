// SPDX-License-Identifier: LGPL-2.1-or-later
// Integer list expressions from untrusted text: the list must come back sorted, distinct
// and bounded whatever the bytes, and merging must keep every value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "libnukmisc/intex.h"

namespace {
void require(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  IntList list{0, nullptr};
  const int rc = intExpand(text.data(), &list);
  require(rc == 0 || rc == 1);
  require((rc == 0) == (list.count > 0));
  require(list.count <= 65537);
  for (int i = 0; i < list.count; ++i) {
    require(list.values[i] >= 0 && list.values[i] <= 65536);
    require(i == 0 || list.values[i - 1] < list.values[i]);
  }
  IntList merged = intMerge(&list, &list);
  require(merged.count == list.count);
  if (size > 0) {
    const int value = data[0] * 300;
    const int before = list.count;
    const int added = _intexadd(&list, value);
    require(added == 0 || added == 1);
    require(list.count == before + added);
    for (int i = 1; i < list.count; ++i) require(list.values[i - 1] < list.values[i]);
  }
  std::free(merged.values);
  std::free(list.values);
  return 0;
}
