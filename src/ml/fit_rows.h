// The data of one maximum-likelihood fit as its algorithms read them, and
// the line they fit.  The levels are centred on their mean, so that the
// intercept and slope of the line are nearly uncorrelated in the iteration.
#ifndef TARNWICK_ML_FIT_ROWS_H
#define TARNWICK_ML_FIT_ROWS_H

#include <cstddef>
#include <span>

struct MlRows {
  std::span<const float> levels;
  std::span<const int> trials;
  std::span<const int> positives;
  double center;  // the mean level: the fit works with x - center
  double total_trials;

  std::size_t size() const { return levels.size(); }
  double x(std::size_t i) const { return static_cast<double>(levels[i]) - center; }
};

// A line in the centred levels: z = a + b (level - center).
struct MlLine {
  double a;
  double b;
};

#endif
