// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmisc/ift.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "ift.hpp"
#include "nuk/memory.hpp"

extern "C" {
int IFT_TEST = 0;
}

namespace {

// Codes of iftPut; iftRead returns 10 + these.
struct PutRc {
  enum : int { ok = 0, noRecord = 1, noMemory = 2 };
};

// The position in this table is the status code, so a new text goes at the end or every later code
// changes its meaning.
constexpr const char* kStatusText[] = {
    "ok",
    "invalid argument",
    "out of memory",
    "cannot open file",
    "cannot write file",
    "not a text file or file too large",
    "key not found",
    "no data",
    "no matching value",
    "no matching key",
    "read up to a control character",
    "item would not read back as written",
};
constexpr int kStatusCount = static_cast<int>(sizeof kStatusText / sizeof kStatusText[0]);

// Copies n bytes and adds the NUL, so s needs no terminator. With n == 0, s may be null and the
// result is an empty string, not null. The caller frees it.
char* copyText(const char* s, std::size_t n) noexcept {
  char* out = static_cast<char*>(std::malloc(n + 1));
  if (out == nullptr) return nullptr;
  if (n) std::memcpy(out, s, n);
  out[n] = '\0';
  return out;
}

// Grows the item array by doubling, through a temporary so that a failed realloc leaves the
// record usable.
bool reserveOne(IFT& ift) noexcept {
  if (ift.item_nr < ift.item_space) return true;
  if (ift.item_nr == INT_MAX) return false;
  int space = ift.item_space < 16 ? 16 : ift.item_space;
  // The first growth gives 32 slots (0 is raised to 16, then doubled), the next 64. Above INT_MAX
  // / 2 the size is set to INT_MAX, as doubling would overflow int.
  space = space <= INT_MAX / 2 ? space * 2 : INT_MAX;
  std::size_t bytes = 0;
  if (!nuk::checkedMul(static_cast<std::size_t>(space), sizeof(IFT_ITEM), bytes)) return false;
  void* grown = std::realloc(ift.item, bytes);
  if (grown == nullptr) return false;
  ift.item = static_cast<IFT_ITEM*>(grown);
  ift.item_space = space;
  return true;
}

}  // namespace

extern "C" void iftSetStatus(IFT* ift, int status) {
  if (ift == nullptr) return;
  // The record points at static text, so status must not be freed.
  ift->status = status >= 0 && status < kStatusCount ? kStatusText[status] : "unknown error";
}

// Overwrites the item pointer without freeing it: a record that holds items must go through
// iftEmpty first.
extern "C" void iftInit(IFT* ift) {
  if (ift == nullptr) return;
  ift->item_space = 0;
  ift->item_nr = 0;
  ift->eq_type = 0;
  ift->item = nullptr;
  iftSetStatus(ift, 0);
}

// Leaves eq_type and status as they are. With the pointer and counts reset, a second call does no
// harm and the record can be filled again.
extern "C" void iftEmpty(IFT* ift) {
  if (ift == nullptr) return;
  if (ift->item != nullptr) {
    for (int i = 0; i < ift->item_nr; ++i) {
      std::free(ift->item[i].key);
      std::free(ift->item[i].value);
    }
    std::free(ift->item);
  }
  ift->item = nullptr;
  ift->item_space = 0;
  ift->item_nr = 0;
}

namespace nuk::ift {

// Appends without looking for an equal key, so duplicates stay in order of arrival.
int putItem(IFT& ift, const char* key, std::size_t keyLen, const char* value, std::size_t valueLen,
            const char* type) noexcept {
  // Without an array, leftover counts could make reserveOne report a free slot that does not
  // exist.
  if (ift.item_nr < 0 || ift.item == nullptr) ift.item_nr = 0;
  if (ift.item == nullptr) ift.item_space = 0;
  char* k = copyText(key, keyLen);
  char* v = copyText(value, valueLen);
  // Both copies and the slot are secured before item_nr changes, so a failure leaves the stored
  // items as they were.
  if (k == nullptr || v == nullptr || !reserveOne(ift)) {
    std::free(k);
    std::free(v);
    iftSetStatus(&ift, kNoMemory);
    return PutRc::noMemory;
  }
  IFT_ITEM& it = ift.item[ift.item_nr++];
  // Only the first character of type is kept; null gives a blank.
  it.type = type != nullptr ? *type : ' ';
  it.key = k;
  it.value = v;
  iftSetStatus(&ift, kOk);
  return PutRc::ok;
}

}  // namespace nuk::ift

// A null key or value is stored as an empty string.
extern "C" int iftPut(IFT* ift, const char* key, const char* value, const char* type) {
  if (ift == nullptr) return PutRc::noRecord;
  return nuk::ift::putItem(*ift, key, key != nullptr ? std::strlen(key) : 0, value,
                           value != nullptr ? std::strlen(value) : 0, type);
}
