// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmodel/median.h"

#include <cstddef>
#include <span>
#include <utility>

#include "robust.hpp"

namespace {

// Wirth's selection with Hoare partitioning. Each scan stops at the latest at a value that
// the previous exchange put behind it (or at x itself in the first pass), so neither leaves
// l .. r, with NaN values too: only "not smaller" and "not larger" are relied on.
double selectKth(std::span<double> v, std::ptrdiff_t k) noexcept {
  std::ptrdiff_t l = 0;
  std::ptrdiff_t r = static_cast<std::ptrdiff_t>(v.size()) - 1;
  double* d = v.data();
  while (l < r) {
    const double x = d[k];
    std::ptrdiff_t i = l;
    std::ptrdiff_t j = r;
    do {
      while (d[i] < x) ++i;
      while (x < d[j]) --j;
      if (i <= j) {
        std::swap(d[i], d[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j < k) l = i;
    if (k < i) r = j;
  }
  return d[k];
}

// The smallest of v, moved to v[0]; for a partitioned upper part this is the next order
// statistic, found by one pass instead of a second selection.
double moveMinimumFirst(std::span<double> v) noexcept {
  std::size_t best = 0;
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (v[i] < v[best]) best = i;
  }
  std::swap(v[0], v[best]);
  return v[0];
}

}  // namespace

extern "C" double dSelectKth(double* data, int n, int k) {
  if (data == nullptr || n < 1 || k < 0 || k >= n) return 0.0;
  return selectKth(std::span(data, static_cast<std::size_t>(n)), k);
}

extern "C" double dmedian(double* data, int n) {
  if (data == nullptr || n <= 0) return 0.0;
  const std::span v(data, static_cast<std::size_t>(n));
  if (n % 2 != 0) return selectKth(v, (n - 1) / 2);
  // The lower middle value by selection; everything after it is not smaller, so the upper
  // middle value is the smallest of them (the array stays partitioned around both).
  const auto half = static_cast<std::size_t>(n / 2);
  const double a = selectKth(v, static_cast<std::ptrdiff_t>(half) - 1);
  const double b = moveMinimumFirst(v.subspan(half));
  return nuk::robust::midpoint(a, b);
}
