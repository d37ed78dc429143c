// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmisc/idcrypt.h"

#include <cstddef>
#include <cstring>

namespace {

// Codes of id_crypt; callers depend on the numbers.
struct CryptRc {
  enum : int { ok = 0, noMemory = 1, emptyKey = 2, nullArgument = 3 };
};

constexpr int kPrintable = 95;  // codes 32 to 126
constexpr int kTop = kPrintable - 1;

// A byte of 127 or above is taken as '~'. Control characters give negative offsets.
int offsetOf(char c) noexcept {
  const int off = static_cast<int>(static_cast<unsigned char>(c)) - 32;
  return off > kTop ? kTop : off;
}

// The key stream is the key repeated, so it is indexed rather than built: no working memory.
void crypt(const char* text, std::size_t n, const char* key, std::size_t keyLength, char* out,
           bool decrypt) noexcept {
  for (std::size_t i = 0; i < n; ++i) {
    const int c = offsetOf(text[i]);
    const int k = offsetOf(key[i % keyLength]);
    int r = 0;
    if (!decrypt) {
      // A floored remainder: with control characters the sum can be negative, and a truncated
      // one could then give 0 - a NUL inside the result - or other bytes below the blank.
      r = (c + k) % kPrintable;
      if (r < 0) r += kPrintable;
    } else {
      const int d = c - k;
      r = d >= 0 ? d : kPrintable - (-d) % kPrintable;
    }
    out[i] = static_cast<char>(static_cast<unsigned char>(r + 32));
  }
  out[n] = '\0';
}

}  // namespace

extern "C" int id_crypt(const char* text, const char* key, char* out, int decrypt) {
  if (text == nullptr || out == nullptr) return CryptRc::nullArgument;
  const std::size_t n = std::strlen(text);
  if (n == 0) return CryptRc::ok;
  // Without key characters there is no shift to take: a defined failure rather than a
  // modulo by zero, and the plain text is never passed off as scrambled.
  if (key == nullptr || key[0] == '\0') return CryptRc::emptyKey;
  crypt(text, n, key, std::strlen(key), out, decrypt != 0);
  return CryptRc::ok;
}

extern "C" const char* libkoru_idcrypt_version(void) { return "2004-12-14"; }
