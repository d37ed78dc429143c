// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmisc/iftsrch.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "ift.hpp"

namespace {

namespace st = nuk::ift;

// Returns of the searches besides an item index.
struct SearchRc {
  enum : int { notFound = -1, noRecord = -10, badArgs = -11 };
};

const char* shown(const char* s) noexcept { return s != nullptr ? s : "(null)"; }

// Whole keys equal ignoring case. At every match the stored spelling goes over the caller's
// key; equal ignoring case means equal length, so the copy fits. Bytes already equal are not
// written, so a key in read-only memory is safe as long as its case matches.
int getNth(IFT* ift, char* key, int n) noexcept {
  if (ift == nullptr) {
    iftSetStatus(nullptr, st::kBadArgument);
    return SearchRc::noRecord;
  }
  if (key == nullptr || *key == '\0' || n <= 0) {
    iftSetStatus(ift, st::kBadArgument);
    return SearchRc::badArgs;
  }
  int found = 0;
  for (int i = 0; ift->item != nullptr && i < ift->item_nr; ++i) {
    const char* stored = ift->item[i].key;
    if (stored == nullptr || strcasecmp(stored, key) != 0) continue;
    const std::size_t len = std::strlen(key);
    if (std::strlen(stored) == len && std::memcmp(stored, key, len) != 0)
      std::memcpy(key, stored, len);
    if (++found == n) {
      iftSetStatus(ift, st::kOk);
      return i;
    }
  }
  iftSetStatus(ift, st::kKeyNotFound);
  return SearchRc::notFound;
}

// Substring search, respecting case, in the key or the value of each item.
int findNth(IFT* ift, const char* pattern, int n, bool inValue) noexcept {
  if (ift == nullptr) {
    iftSetStatus(nullptr, st::kBadArgument);
    return SearchRc::noRecord;
  }
  if (pattern == nullptr || *pattern == '\0' || n <= 0) {
    iftSetStatus(ift, st::kBadArgument);
    return SearchRc::badArgs;
  }
  int found = 0;
  for (int i = 0; ift->item != nullptr && i < ift->item_nr; ++i) {
    const char* text = inValue ? ift->item[i].value : ift->item[i].key;
    if (text == nullptr || std::strstr(text, pattern) == nullptr) continue;
    if (++found == n) {
      iftSetStatus(ift, st::kOk);
      return i;
    }
  }
  iftSetStatus(ift, inValue ? st::kValueNoMatch : st::kKeyNoMatch);
  return SearchRc::notFound;
}

}  // namespace

extern "C" int iftGet(IFT* ift, char* key) {
  if (IFT_TEST > 0) std::printf("iftGet(*ift, \"%s\", value)\n", shown(key));
  return getNth(ift, key, 1);
}

extern "C" int iftGetNth(IFT* ift, char* key, int n) {
  if (IFT_TEST > 0) std::printf("iftGetNth(*ift, \"%s\", %d)\n", shown(key), n);
  return getNth(ift, key, n);
}

extern "C" int iftFindNthKey(IFT* ift, const char* pattern, int n) {
  if (IFT_TEST > 0) std::printf("iftFindNthKey(*ift, \"%s\", %d)\n", shown(pattern), n);
  return findNth(ift, pattern, n, false);
}

extern "C" int iftFindNthValue(IFT* ift, const char* pattern, int n) {
  if (IFT_TEST > 0) std::printf("iftFindNthValue(*ift, \"%s\", %d)\n", shown(pattern), n);
  return findNth(ift, pattern, n, true);
}
