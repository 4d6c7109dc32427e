// The shortest interval of a given mass (described in shortest_interval.h).
#include "numerics/shortest_interval.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

ShortestInterval shortest_interval(const std::function<double(double)>& quantile, double mass) {
  const double span = 1.0 - mass;
  auto width = [&](double p) { return quantile(p + mass) - quantile(p); };
  int best = 0;
  double best_width = width(0.0);
  for (int k = 1; k <= SCAN_POINTS; ++k) {
    const double w = width(span * k / SCAN_POINTS);
    if (w < best_width) {
      best = k;
      best_width = w;
    }
  }
  // The bracket runs between the scan points on either side of the best, clamped at the ends: best
  // = 0 gives [0, span / 200].
  double a = span * std::max(0, best - 1) / SCAN_POINTS;
  double b = span * std::min(SCAN_POINTS, best + 1) / SCAN_POINTS;
  const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
  double c = b - ratio * (b - a), d = a + ratio * (b - a);
  double wc = width(c), wd = width(d);
  while (b - a > 1e-10) {
    if (wc <= wd) {
      // As ratio squared equals 1 - ratio, the old c lies where the new d belongs, so its width is
      // reused and each step calls width once.
      b = d;
      d = c;
      wd = wc;
      c = b - ratio * (b - a);
      wc = width(c);
    } else {
      a = c;
      c = d;
      wc = wd;
      d = a + ratio * (b - a);
      wd = width(d);
    }
  }
  // The best of the search's end and the scan's own best point.
  double p = 0.5 * (a + b);
  // Where width has several dips inside the bracket, the search can settle in a worse one than the
  // scan found.
  if (width(p) > best_width) p = span * best / SCAN_POINTS;
  return {quantile(p), quantile(std::min(1.0, p + mass))};
}

}  // namespace tarnwick
