// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmisc/intex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "nuk/memory.hpp"

namespace {

// Codes of intExpand; callers depend on the numbers.
struct ExpandRc {
  enum : int { ok = 0, noValue = 1, noMemoryRange = 2, noMemoryValue = 3 };
};

// Codes of _intexadd.
struct AddRc {
  enum : int { added = 1, present = 0, noMemory = -1 };
};

// No value above this is taken, and a range adds no value once the list holds this many.
constexpr int kMaxValue = 65536;
constexpr int kRangeLimit = 65536;
constexpr const char* kSeparators = " ,;.&\t\n\r";

// Bytes above 127 are neither digits nor dashes whatever the locale.
constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Reads the digits at s. Past kMaxValue the exact number no longer matters (every rule treats
// all such values alike), so accumulation stops there and a long run cannot overflow.
int readNumber(const char*& s) noexcept {
  int v = 0;
  for (; isDigit(*s); ++s)
    if (v <= kMaxValue) v = v * 10 + (*s - '0');
  return v;
}

// Membership of 0..kMaxValue. The values are bounded, so a bit set answers "already present"
// in constant time and a range is added a word at a time; the sorted array is built once at
// the end instead of by shifting on every insertion, which would be quadratic in the count.
class ValueSet {
 public:
  [[nodiscard]] bool has(int v) const noexcept { return (words_[index(v)] & bit(v)) != 0; }
  void set(int v) noexcept { words_[index(v)] |= bit(v); }

  [[nodiscard]] int countRange(int a, int b) const noexcept {
    int n = 0;
    forRange(a, b,
             [&](std::size_t w, std::uint64_t mask) { n += std::popcount(words_[w] & mask); });
    return n;
  }
  // Adds the absent values of [a, b] in ascending order, at most room of them; returns how
  // many were added.
  int addLowest(int a, int b, int room) noexcept {
    int added = 0;
    forRange(a, b, [&](std::size_t w, std::uint64_t mask) {
      std::uint64_t absent = ~words_[w] & mask;
      const int n = std::popcount(absent);
      if (added + n > room) {
        std::uint64_t take = 0;
        for (; added < room; ++added, absent &= absent - 1) take |= absent & (~absent + 1);
        words_[w] |= take;
        return;
      }
      words_[w] |= absent;
      added += n;
    });
    return added;
  }

  // Writes the members in ascending order to out, which has room for all of them.
  void copyTo(int* out) const noexcept {
    for (std::size_t w = 0; w < kWords; ++w) {
      const int base = static_cast<int>(w * 64);
      if (words_[w] == ~std::uint64_t{0}) {  // ranges fill whole words: no bit search
        for (int i = 0; i < 64; ++i) *out++ = base + i;
        continue;
      }
      for (std::uint64_t x = words_[w]; x != 0; x &= x - 1) *out++ = base + std::countr_zero(x);
    }
  }

 private:
  static constexpr std::size_t kWords = kMaxValue / 64 + 1;
  static constexpr std::size_t index(int v) noexcept { return static_cast<std::size_t>(v) / 64; }
  static constexpr std::uint64_t bit(int v) noexcept {
    return std::uint64_t{1} << (static_cast<unsigned>(v) % 64);
  }
  // Calls f(word, mask) for each word that [a, b] touches, with the bits of [a, b] in it.
  template <class F>
  static void forRange(int a, int b, F f) noexcept {
    const std::size_t wa = index(a), wb = index(b);
    for (std::size_t w = wa; w <= wb; ++w) {
      std::uint64_t mask = ~std::uint64_t{0};
      if (w == wa) mask &= ~std::uint64_t{0} << (static_cast<unsigned>(a) % 64);
      if (w == wb) mask &= ~std::uint64_t{0} >> (63 - static_cast<unsigned>(b) % 64);
      f(w, mask);
    }
  }

  std::array<std::uint64_t, kWords> words_{};
};

class Expander {
 public:
  explicit Expander(IntList& list) noexcept : list_(list) {}
  Expander(const Expander&) = delete;
  Expander& operator=(const Expander&) = delete;
  ~Expander() { std::free(buf_); }

  int run(char* text) noexcept {
    std::free(list_.values);
    list_.values = nullptr;
    list_.count = 0;
    char* p = text;
    for (;;) {
      p += std::strspn(p, kSeparators);
      if (*p == '\0') break;
      const char* token = p;
      p += std::strcspn(p, kSeparators);
      if (*p != '\0') *p++ = '\0';
      if (const int rc = token_(token); rc != ExpandRc::ok) {
        publish();
        return rc;
      }
    }
    publish();
    return list_.count > 0 ? ExpandRc::ok : ExpandRc::noValue;
  }

 private:
  int token_(const char* s) noexcept {
    while (*s != '\0' && !isDigit(*s) && *s != '-') ++s;
    if (*s == '\0') return ExpandRc::ok;
    int a = 0;
    int b = 0;
    if (*s == '-') {
      while (*s != '\0' && !isDigit(*s)) ++s;
      if (*s == '\0') return ExpandRc::ok;
      b = readNumber(s);
    } else {
      a = readNumber(s);
      if (*s != '-') return addValue(a) ? ExpandRc::ok : ExpandRc::noMemoryValue;
      while (*s != '\0' && !isDigit(*s)) ++s;
      b = *s != '\0' ? readNumber(s) : kMaxValue;
    }
    return addRange(a, b) ? ExpandRc::ok : ExpandRc::noMemoryRange;
  }

  bool addValue(int v) noexcept {
    if (v > kMaxValue || set_.has(v)) return true;
    if (!reserve(static_cast<std::size_t>(count_) + 1)) return false;
    set_.set(v);
    ++count_;
    return true;
  }

  bool addRange(int a, int b) noexcept {
    if (a > b) std::swap(a, b);
    if (b > kMaxValue) {
      if (a > kMaxValue) return true;
      b = kMaxValue;
    }
    if (count_ >= kRangeLimit) return true;
    const int fresh = (b - a + 1) - set_.countRange(a, b);
    const int room = kRangeLimit - count_;
    if (!reserve(static_cast<std::size_t>(count_) +
                 static_cast<std::size_t>(std::min(fresh, room))))
      return false;
    count_ += set_.addLowest(a, b, room);
    return true;
  }

  // Room for n values is claimed when they are added, so running out of memory is met at the
  // value that needs it, as the return codes tell.
  bool reserve(std::size_t n) noexcept {
    if (n <= cap_) return true;
    std::size_t want = cap_ < 64 ? 64 : cap_ * 2;
    if (want < n) want = n;
    if (want > kMaxValue + 1) want = kMaxValue + 1;
    void* p = std::realloc(buf_, want * sizeof(int));
    if (p == nullptr && want > n) {
      want = n;
      p = std::realloc(buf_, want * sizeof(int));
    }
    if (p == nullptr) return false;
    buf_ = static_cast<int*>(p);
    cap_ = want;
    return true;
  }

  // Hands the values to the list in an array of exactly count elements.
  void publish() noexcept {
    if (count_ == 0) return;
    set_.copyTo(buf_);
    if (cap_ > static_cast<std::size_t>(count_))
      if (void* p = std::realloc(buf_, static_cast<std::size_t>(count_) * sizeof(int)))
        buf_ = static_cast<int*>(p);
    list_.values = buf_;
    list_.count = count_;
    buf_ = nullptr;
    cap_ = 0;
  }

  IntList& list_;
  ValueSet set_;
  int count_ = 0;
  int* buf_ = nullptr;
  std::size_t cap_ = 0;
};

std::size_t usableCount(const IntList* list) noexcept {
  if (list == nullptr || list->values == nullptr || list->count <= 0) return 0;
  return static_cast<std::size_t>(list->count);
}

// Positions of values: sorted (value, position) pairs, from which the first position of a
// value is found by binary search.
using Positions = std::vector<std::pair<int, std::size_t>>;

Positions positionsOf(const int* values, std::size_t n) {
  Positions p(n);
  for (std::size_t i = 0; i < n; ++i) p[i] = {values[i], i};
  std::sort(p.begin(), p.end());
  return p;
}

std::size_t firstPosition(const Positions& p, int v) noexcept {
  const auto it = std::lower_bound(p.begin(), p.end(), std::pair<int, std::size_t>{v, 0});
  return it != p.end() && it->first == v ? it->second : SIZE_MAX;
}

IntList merge(const IntList* list1, const IntList* list2) {
  IntList result{0, nullptr};
  const std::size_t n1 = usableCount(list1);
  const std::size_t n2 = usableCount(list2);
  const std::size_t total = n1 + n2;
  if (total == 0 || total > static_cast<std::size_t>(INT_MAX)) return result;
  nuk::CBuffer<int> work = nuk::mallocBuffer<int>(total);
  if (!work) return result;
  std::size_t r = 0;
  int lo = INT_MAX;
  int hi = INT_MIN;
  for (const IntList* l : {list1, list2})
    for (std::size_t i = 0, n = usableCount(l); i < n; ++i) {
      lo = std::min(lo, l->values[i]);
      hi = std::max(hi, l->values[i]);
    }
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
  if (span <= 64 * static_cast<std::uint64_t>(total) + 65536) {
    // Values within a span not much wider than the lists (such as those of intExpand): the
    // result's membership is a bit set, so the merge runs as described, in one pass.
    std::vector<std::uint64_t> in(static_cast<std::size_t>((span + 63) / 64));
    const auto mark = [&](int v) {
      const auto k = static_cast<std::size_t>(static_cast<std::int64_t>(v) - lo);
      const std::uint64_t b = std::uint64_t{1} << (k % 64);
      const bool was = (in[k / 64] & b) != 0;
      in[k / 64] |= b;
      return was;
    };
    for (std::size_t i = 0, j = 0; i < n1 || j < n2;) {
      if (i < n1) mark(work[r++] = list1->values[i++]);
      if (j < n2) {
        const int v = list2->values[j++];
        if (!mark(v)) work[r++] = v;
      }
    }
  } else {
    // Sparse values: the j-th value of list2 is met after the values 0..j of list1 and
    // 0..j-1 of list2 had their turn. It is already in the result if list1 holds it at a
    // position up to j, or if list2 held it before j (taken then, or left out because it was
    // there already). Both are look-ups in sorted positions.
    const Positions in1 = positionsOf(n1 ? list1->values : nullptr, n1);
    const Positions in2 = positionsOf(n2 ? list2->values : nullptr, n2);
    for (std::size_t i = 0, j = 0; i < n1 || j < n2;) {
      if (i < n1) work[r++] = list1->values[i++];
      if (j < n2) {
        const int v = list2->values[j];
        const std::size_t first1 = firstPosition(in1, v);
        if ((first1 == SIZE_MAX || first1 > j) && firstPosition(in2, v) == j) work[r++] = v;
        ++j;
      }
    }
  }
  int* values = work.release();
  if (r < total)
    if (void* p = std::realloc(values, r * sizeof(int))) values = static_cast<int*>(p);
  result.count = static_cast<int>(r);
  result.values = values;
  return result;
}

}  // namespace

extern "C" int _intexadd(IntList* list, int value) {
  if (list == nullptr) return AddRc::noMemory;
  const std::size_t n = list->count > 0 ? static_cast<std::size_t>(list->count) : 0;
  std::size_t i = 0;
  while (i < n && list->values[i] < value) ++i;
  if (i < n && list->values[i] == value) return AddRc::present;
  if (n >= static_cast<std::size_t>(INT_MAX)) return AddRc::noMemory;
  std::size_t bytes = 0;
  if (!nuk::checkedMul(n + 1, sizeof(int), bytes)) return AddRc::noMemory;
  // realloc of a null array is a malloc: the empty list needs no case of its own.
  void* p = std::realloc(list->values, bytes);
  if (p == nullptr) return AddRc::noMemory;
  int* values = static_cast<int*>(p);
  std::memmove(values + i + 1, values + i, (n - i) * sizeof(int));
  values[i] = value;
  list->values = values;
  list->count = static_cast<int>(n + 1);
  return AddRc::added;
}

extern "C" int intExpand(char* text, IntList* list) {
  if (text == nullptr || list == nullptr || text[0] == '\0') return ExpandRc::noValue;
  Expander expander(*list);
  return expander.run(text);
}

extern "C" IntList intMerge(const IntList* list1, const IntList* list2) {
  try {
    return merge(list1, list2);
  } catch (const std::bad_alloc&) {
    return IntList{0, nullptr};
  }
}
