// The starting lines of the maximum-likelihood fit of
//
//   P(x) = g + (1 - g - l) F(a + b x):
//
// - ml_start_line: weighted least squares of F^-1 of the adjusted
//   proportions (y + 1/2) / (n + 1), rescaled to (0, 1) by g and l, of the
//   graded levels (all levels where fewer than two distinct ones are
//   graded), centred on their mean, each weighted by its binomial information
//   n F'^2 / (P (1 - P)), as the working probits of D. J. Finney (1971,
//   Probit Analysis, 3rd ed., Cambridge University Press) are weighted, the
//   proportions adjusted by half a trial as in the empirical logistic
//   transform (D. R. Cox and E. J. Snell, 1989, Analysis of Binary Data,
//   2nd ed., Chapman and Hall);
// - ml_level_line: the line of the common proportion of all data, slope 0,
//   where the least-squares line is not defined.
// A start need only be a line of finite log-likelihood near the maximum: the
// Newton iteration corrects it, so its accuracy is that of the weights'
// densities (a few ulps) and it carries no tolerance of its own.
#ifndef TARNWICK_ML_START_LINE_H
#define TARNWICK_ML_START_LINE_H

#include <cmath>
#include <cstdint>

#include "ml/fit_rows.h"

namespace tarnwick {

// The proportion p held inside (0, 1) by half a trial.
inline double ml_held_inside(double p, int n) {
  const double margin = 0.5 / (n + 1.0);
  return std::fmin(std::fmax(p, margin), 1.0 - margin);
}

// The line of the common proportion of all data (slope 0).
template <class Kind>
MlLine ml_level_line(const MlRows& rows, double g, double l) {
  std::int64_t y = 0, n = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    y += rows.positives[i];
    n += rows.trials[i];
  }
  const double q = (static_cast<double>(y) / static_cast<double>(n) - g) / (1.0 - g - l);
  return {Kind::quantile(std::fmin(std::fmax(q, 1e-6), 1.0 - 1e-6)), 0.0, rows.center};
}

// Whether a level's proportion lies strictly between g and 1 - l.
inline bool ml_graded(int y, int n, double g, double l) { return y > g * n && n - y > l * n; }

// The levels of the least squares and their centre: the graded levels and
// their mean where two distinct levels are graded, else every level and the
// mean level.
struct MlStartLevels {
  bool graded_only;
  double center;
};

inline MlStartLevels ml_start_levels(const MlRows& rows, double g, double l) {
  bool one = false, two = false;
  double first = 0.0;
  double sum = 0.0;
  int count = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!ml_graded(rows.positives[i], rows.trials[i], g, l)) continue;
    two = two || (one && rows.levels[i] != first);
    if (!one) first = rows.levels[i];
    one = true;
    sum += rows.levels[i];
    ++count;
  }
  if (!two || count == static_cast<int>(rows.size())) return {false, rows.center};
  return {true, sum / count};
}

// The starting line: weighted least squares of F^-1 of the proportions
// (y + 1/2) / (n + 1), rescaled to (0, 1) by g and l, on the centred levels,
// each weighted by its binomial information n F'^2 / (P (1 - P)).  Where two
// distinct levels are graded, the levels at chance or at the top are left
// out: their transformed proportions are set by the adjustment alone, and a
// level of all positive responses far above the others would otherwise pull
// the line flat across the informative ones.  One pass of sums about the
// mean of the levels used, which keeps the sums of squares free of
// cancellation however far from them other levels lie.  The line through
// the levels that start names (graded only, or all), about its centre:
template <class Kind>
MlLine ml_weighted_start_line(const MlRows& rows, double g, double l, MlStartLevels start) {
  const double s = 1.0 - g - l;
  double sw = 0, swx = 0, swz = 0, swxx = 0, swxz = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int n = rows.trials[i];
    if (start.graded_only && !ml_graded(rows.positives[i], n, g, l)) continue;
    const double adjusted = (rows.positives[i] + 0.5) / (n + 1.0);
    const double q = ml_held_inside((adjusted - g) / s, n);
    const double z = Kind::quantile(q);
    const double f = Kind::density(z);
    const double p = g + s * q;
    const double w = n * s * s * f * f / (p * (1.0 - p));
    const double x = static_cast<double>(rows.levels[i]) - start.center;
    sw += w;
    swx += w * x;
    swz += w * z;
    swxx += w * x * x;
    swxz += w * x * z;
  }
  const double mean_x = swx / sw, mean_z = swz / sw;
  const double sxx = swxx - swx * mean_x;
  const double b = (swxz - swx * mean_z) / sxx;
  if (!(sxx > 0) || !std::isfinite(b)) return ml_level_line<Kind>(rows, g, l);
  return {mean_z - b * mean_x, b, start.center};
}

// and with the levels chosen as above:
template <class Kind>
MlLine ml_start_line(const MlRows& rows, double g, double l) {
  return ml_weighted_start_line<Kind>(rows, g, l, ml_start_levels(rows, g, l));
}

}  // namespace tarnwick

#endif
