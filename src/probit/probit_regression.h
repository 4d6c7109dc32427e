// Weighted least-squares regression of working probits on stimulus level:
// one step of probit analysis (D. J. Finney, Probit Analysis, 3rd ed.,
// Cambridge University Press, 1971).
#ifndef TARNWICK_PROBIT_PROBIT_REGRESSION_H
#define TARNWICK_PROBIT_PROBIT_REGRESSION_H

#include <span>

#include "records/fit_outcome.h"

namespace tarnwick {

enum class RegressionStatus {
  line,       // a line with a usable slope: *result written
  no_line,    // a flat line (slope squared at most 1.19e-7), levels all equal, or a
              // non-positive or non-finite sum of squares: nothing written
  no_weight,  // the weights sum to 1.19e-7 or less: nothing written
};

// What a regression writes.
struct RegressionResult {
  ProbitLine line;
  float chi_squared;       // weighted residual sum of squares
  int df;                  // number of points - 2
  float threshold;         // level at which the line reaches the probit of the criterion
  float inverse_gradient;  // 1 / slope
};

// Fits probits = intercept + slope * levels with the given weights (the
// three spans of equal length) and, from the line, the threshold at the
// criterion proportion and 1/slope.  *result is written only with the
// status RegressionStatus::line.
RegressionStatus probit_regression(std::span<const float> levels, std::span<const float> probits,
                                   std::span<const float> weights, float criterion,
                                   RegressionResult* result);

// The same with the sums formed as their rounding rules state, in long
// double; probit_regression gives the same floats faster.
RegressionStatus probit_regression_reference(std::span<const float> levels,
                                             std::span<const float> probits,
                                             std::span<const float> weights, float criterion,
                                             RegressionResult* result);

}  // namespace tarnwick

#endif
