// The data of one maximum-likelihood fit as its algorithms read them, and
// the line they fit.  A line is written about a centre of its own,
// z = a + b (level - centre): first the mean level, and then, where the
// information of the data lies far from it (levels spread over several
// orders of magnitude), the mean level weighted by that information, so
// that the intercept and slope stay nearly uncorrelated and every z of an
// informative level is formed without cancellation.
#ifndef TARNWICK_ML_FIT_ROWS_H
#define TARNWICK_ML_FIT_ROWS_H

#include <cstddef>
#include <span>

namespace tarnwick {

struct MlRows {
  std::span<const double> levels;
  std::span<const int> trials;
  std::span<const int> positives;
  double center;  // the mean level: the centre of the starting lines
  double total_trials;

  std::size_t size() const { return levels.size(); }
  double x(std::size_t i) const { return static_cast<double>(levels[i]) - center; }
};

// A line about its centre: z = a + b (level - center).
struct MlLine {
  double a;
  double b;
  double center;

  double z(double level) const { return a + b * (level - center); }
};

}  // namespace tarnwick

#endif
