// Weighted least-squares regression of working probits on stimulus level:
// one step of probit analysis.
#ifndef TARNWICK_PROBIT_PROBIT_REGRESSION_H
#define TARNWICK_PROBIT_PROBIT_REGRESSION_H

enum RegressionStatus {
  REGRESSION_OK = 0,         // computed; a line was written unless it is flat
  REGRESSION_NO_WEIGHT = 1,  // the weights sum to 1.19e-7 or less; nothing written
};

// Fits probits = intercept + slope * levels with the given weights and, from
// the line, the threshold at the criterion proportion and 1/slope.
//
// The outputs are written only when the line has a usable slope: status
// REGRESSION_OK with no line written means a flat line (slope squared at most
// 1.19e-7), levels that are all equal, or a non-positive or non-finite sum of
// squares of the levels.  Then every output keeps its previous value and
// *line_written (when given) is false.
int probit_regression(int count, const float* levels, const float* probits,
                      const float* weights, float criterion, float* intercept,
                      float* slope, float* chi_squared, int* df, float* threshold,
                      float* inverse_gradient, bool* line_written = nullptr);

#endif
