// What a probit fit yields, and the three estimates that the report prints
// and the differences compare.
#ifndef TARNWICK_RECORDS_FIT_OUTCOME_H
#define TARNWICK_RECORDS_FIT_OUTCOME_H

namespace tarnwick {

// The straight line on which the fitted function's probit lies:
// probit(P) = intercept + slope * level.
struct ProbitLine {
  float intercept;
  float slope;
};

enum class FitStatus {
  converged,      // the threshold and 1/slope settled
  not_converged,  // 50 iterations without settling, or no weight left
  no_estimate,    // no regression of the fit wrote a line
};

struct FitOutcome {
  ProbitLine line;
  float chi_squared;       // weighted residual sum of squares of the last regression
  int df;                  // level count - 2
  float threshold;         // level at which the fitted function reaches the criterion
  float inverse_gradient;  // 1 / slope
  FitStatus status;
};

// The estimates of one data set in the order the report prints them.
struct Estimates {
  float threshold;
  float gradient;  // 1 / inverse_gradient
  float inverse_gradient;
};

}  // namespace tarnwick

#endif
