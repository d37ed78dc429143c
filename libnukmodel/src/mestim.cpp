// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmodel/mestim.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

#include "libnukmodel/median.h"

namespace {

// One reweighting pass around theta; false when the weights give no finite mean. The sums run
// over the residuals, so the new estimate is theta plus their weighted mean.
bool reweight(std::span<const double> v, double cutoff, double& theta) noexcept {
  const double lo = 0.9999 * theta;
  const double hi = 1.0001 * theta;
  double sum = 0.0;     // weighted residuals
  double weight = 0.0;  // weights
  for (const double x : v) {
    const double d = x - theta;
    double w;
    if (!(x < lo) && !(x > hi)) {
      w = cutoff;
    } else if (d == 0.0) {
      w = 1.0;  // the limit of huber(d, cutoff) / d; 0 / 0 otherwise
    } else {
      w = huber(d, cutoff) / d;
    }
    if (w == 0.0) continue;  // a residual so large that its weight underflowed (or is infinite)
    sum += w * d;
    weight += w;
  }
  if (!(weight > 0.0) || !std::isfinite(weight)) return false;
  const double next = theta + sum / weight;
  if (!std::isfinite(next)) return false;
  theta = next;
  return true;
}

}  // namespace

extern "C" double huber(double x, double cutoff) {
  if (x < -cutoff) return -cutoff;
  if (x < cutoff) return x;
  return cutoff;
}

extern "C" double mEstim(double* data, int n, int iterNr, double cutoff) {
  if (data == nullptr || n < 1) return 0.0;
  double theta = dmedian(data, n);
  if (iterNr <= 0 || !(cutoff > 0.0)) return theta;
  const std::span<const double> v(data, static_cast<std::size_t>(n));
  // The weighted mean of finite values lies within their range; the limits keep rounding
  // from stepping outside it.
  const auto [minIt, maxIt] = std::minmax_element(v.begin(), v.end());
  const double lowest = *minIt;
  const double highest = *maxIt;
  for (int iter = 0; iter < iterNr; ++iter) {
    const double before = theta;
    if (!reweight(v, cutoff, theta)) break;
    if (theta < lowest) theta = lowest;
    if (theta > highest) theta = highest;
    // A pass depends on nothing but the estimate and the (unchanged) values: once the
    // estimate repeats, every further pass would give it again.
    if (theta == before) break;
  }
  return theta;
}
