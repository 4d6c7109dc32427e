// The trend of the proportions (direction_check.h).
#include "methods/direction_check.h"

#include <cmath>
#include <limits>

namespace tarnwick {

// Takes two passes, since the deviations need the trial-weighted mean level from the first.
double trend_z(std::span<const double> levels, std::span<const int> trials,
               std::span<const int> positives) {
  double total = 0.0, weighted = 0.0, yes = 0.0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    total += trials[i];
    weighted += trials[i] * levels[i];
    yes += positives[i];
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Empty spans stop here, before the divisions by total.
  if (!(total > 0)) return nan;
  const double mean = weighted / total, p = yes / total;
  double numerator = 0.0, spread = 0.0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const double d = levels[i] - mean;
    // Needs no p * trials[i] subtracted, as the trial-weighted deviations sum to zero.
    numerator += positives[i] * d;
    spread += trials[i] * d * d;
  }
  const double variance = p * (1.0 - p) * spread;
  // Levels 1 and 2, 10 trials each, positives 2 and 8: 3 / sqrt(1.25), about 2.68.
  return variance > 0 ? numerator / std::sqrt(variance) : nan;
}

}  // namespace tarnwick
