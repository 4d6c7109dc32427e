// Percentile summary of bootstrap replicates.  The values are sorted by
// Shell's method with the gaps 1, 4, 13, 40, ... (h <- 3h + 1) of
// D. E. Knuth, The Art of Computer Programming, vol. 3, sec. 5.2.1.
#include "numerics/percentile.h"

#include <limits>

namespace tarnwick {

namespace {
void shell_sort(int count, float* values) {
  int h = 1;
  while (h <= count) h = 3 * h + 1;
  while (h > 1) {
    h /= 3;
    for (int i = h; i < count; ++i) {
      const float v = values[i];
      int j = i;
      while (j >= h && values[j - h] > v) {
        values[j] = values[j - h];
        j -= h;
      }
      values[j] = v;
    }
  }
}
}  // namespace

double interval_lower_fraction(double level) {
  if (level == 0.95) return LOWER_95;
  if (level == 0.90) return LOWER_90;
  return (1.0 - level) / 2.0;
}

double interval_upper_fraction(double level) {
  if (level == 0.95) return UPPER_95;
  if (level == 0.90) return UPPER_90;
  return (1.0 + level) / 2.0;
}

int percentile_index(double fraction, int count) {
  // The product of a double and a float in the 64-bit significand of long
  // double is exact to well below one unit, so its integer part is that of
  // the exact product; in double it would round 0.975 * 1000 up to 975.
  const float n = static_cast<float>(count);
  return static_cast<int>(static_cast<long double>(fraction) * n);
}

float percentile_summary(int count, float* values, Interval* interval) {
  if (count < 1) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    *interval = Interval{nan, nan, nan, nan};
    return nan;
  }
  shell_sort(count, values);
  const float low = values[percentile_index(BELOW_ONE_SD, count)];
  const float high = values[percentile_index(ABOVE_ONE_SD, count)];
  interval->lower95 = values[percentile_index(LOWER_95, count)];
  interval->upper95 = values[percentile_index(UPPER_95, count)];
  interval->lower90 = values[percentile_index(LOWER_90, count)];
  interval->upper90 = values[percentile_index(UPPER_90, count)];
  return static_cast<float>((static_cast<long double>(high) - low) * 0.5L);
}

}  // namespace tarnwick
