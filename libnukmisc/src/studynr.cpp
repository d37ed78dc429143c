// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmisc/studynr.h"

#include <climits>
#include <cstddef>
#include <cstring>

namespace {

// Codes of studynr_from_fname; callers depend on the numbers.
struct StudynrRc {
  enum : int { ok = 0, nullArgument = 1, empty = 5 };
};

constexpr std::size_t kStudynrLength = 10;  // the caller's buffer holds this plus a NUL
constexpr std::size_t kStudynrKeep = 6;     // trailing letters are never cut below this
constexpr std::size_t kRnameLength = 20;    // only this much of a region name counts
constexpr int kRnameWord = 20;

constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool isBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// ASCII only, so that the result does not depend on the locale; bytes above 127 stay.
constexpr char upper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

std::size_t boundedLength(const char* s, std::size_t max) noexcept {
  std::size_t n = 0;
  while (n < max && s[n] != '\0') ++n;
  return n;
}

int studynrFromFname(const char* fname, char* studynr) noexcept {
  std::memset(studynr, 0, kStudynrLength + 1);
  const char* base = std::strrchr(fname, '/');
  if (base == nullptr) base = std::strrchr(fname, '\\');
  base = base != nullptr ? base + 1 : fname;
  std::size_t n = boundedLength(base, kStudynrLength);
  // A leading '.' belongs to the name; only a later one starts the extension.
  if (n > 1)
    if (const void* dot = std::memchr(base + 1, '.', n - 1))
      n = static_cast<std::size_t>(static_cast<const char*>(dot) - base);
  while (n > kStudynrKeep && !isDigit(base[n - 1])) --n;
  if (n) std::memcpy(studynr, base, n);
  return n == 0 ? StudynrRc::empty : StudynrRc::ok;
}

// The matcher remembers a single restart point (a star and a name position) rather than
// backtracking over every star. Its known results follow from that and are kept as they
// are: "a**b" does not match "ab", "ab**" does not match "ab", "*?" needs two characters.
template <bool kFoldCase>
int wildcardMatch(const char* pattern, const char* name) noexcept {
  const auto same = [](char a, char b) { return kFoldCase ? upper(a) == upper(b) : a == b; };
  const char* p = pattern;
  const char* n = name;
  const char* restartP = nullptr;
  const char* restartN = nullptr;
  for (;;) {
    if (*p == '\0') {
      if (*n == '\0' || restartP == nullptr) break;
      p = restartP;
      n = restartN;
      restartP = nullptr;
      continue;
    }
    if (*n == '\0') break;
    if (*p == '?' || same(*p, *n)) {
      ++p;
      ++n;
      continue;
    }
    if (*p == '*') {
      const char next = p[1];
      if (same(next, *n)) {
        restartP = p;
        restartN = n + 1;
        ++p;
      } else {
        ++n;
        if (next == '?') {
          restartP = p;
          restartN = n;
          ++p;
        }
      }
      continue;
    }
    if (restartP != nullptr && *restartN != '\0') {
      p = restartP;
      n = restartN;
      restartP = nullptr;
      continue;
    }
    return 0;
  }
  const char last = *p == '*' ? p[1] : *p;
  return same(last, *n) ? 1 : 0;
}

int splitRname(const char* rname, char* const words[3], int maxlen) noexcept {
  const std::size_t len = boundedLength(rname, kRnameLength);
  const auto max = static_cast<std::size_t>(maxlen);
  int count = 0;
  std::size_t i = 0;
  while (count < 3) {
    while (i < len && isBlank(rname[i])) ++i;
    if (i == len) break;
    const std::size_t start = i;
    while (i < len && !isBlank(rname[i])) ++i;
    const std::size_t n = i - start < max ? i - start : max;
    std::memcpy(words[count], rname + start, n);
    words[count][n] = '\0';
    ++count;
  }
  return count;
}

// The value of a word of digits only, or -1 for any other word. Values beyond the int
// range saturate, so they never equal a region number.
long long numberOf(const char* word) noexcept {
  long long v = 0;
  for (const char* s = word; *s != '\0'; ++s) {
    if (!isDigit(*s)) return -1;
    if (v <= INT_MAX) v = v * 10 + (*s - '0');
  }
  return v;
}

int matchRname(const char* rname, int roiNr, const char* test) noexcept {
  char region[3][kRnameWord + 1];
  char wanted[3][kRnameWord + 1];
  const int nRegion = rnameSplit(rname, region[0], region[1], region[2], kRnameWord);
  const int nWanted = rnameSplit(test, wanted[0], wanted[1], wanted[2], kRnameWord);
  if (nRegion == 0 || nWanted == 0) return 0;
  if (nWanted > 1) {
    for (int i = 0; i < nWanted; ++i) {
      if (std::strcmp(wanted[i], ".") == 0) continue;
      if (!wildcardMatch<true>(wanted[i], region[i])) return 0;
    }
    return 1;
  }
  if (const long long nr = numberOf(wanted[0]); nr > 0) return nr == roiNr ? 1 : 0;
  for (int i = 0; i < nRegion; ++i)
    if (wildcardMatch<true>(wanted[0], region[i])) return 1;
  return 0;
}

}  // namespace

extern "C" int studynr_from_fname(const char* fname, char* studynr) {
  if (fname == nullptr || studynr == nullptr) return StudynrRc::nullArgument;
  return studynrFromFname(fname, studynr);
}

extern "C" int studynr_fnmatch(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr) return 0;
  return wildcardMatch<false>(pattern, name);
}

extern "C" int fncasematch(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr) return 0;
  return wildcardMatch<true>(pattern, name);
}

extern "C" int rnameSplit(const char* rname, char* word1, char* word2, char* word3, int maxlen) {
  if (rname == nullptr || word1 == nullptr || word2 == nullptr || word3 == nullptr || maxlen <= 0)
    return 0;
  word1[0] = word2[0] = word3[0] = '\0';
  char* const words[3] = {word1, word2, word3};
  return splitRname(rname, words, maxlen);
}

extern "C" int rnameMatch(const char* rname, int roi_nr, const char* test) {
  if (rname == nullptr || test == nullptr || rname[0] == '\0' || test[0] == '\0') return 0;
  return matchRname(rname, roi_nr, test);
}
