// Maximum-likelihood fit of a cumulative-normal psychometric function
// P(level) = normal_cdf(intercept + slope * level) by iteratively reweighted
// probit regression.
#ifndef TARNWICK_PROBIT_PROBIT_FIT_H
#define TARNWICK_PROBIT_PROBIT_FIT_H

// Most stimulus levels in one data set.
constexpr int NLEVEL = 500;

struct ProbitLine {
  float intercept;
  float slope;
};

enum FitStatus {
  FIT_CONVERGED = 0,
  FIT_NOT_CONVERGED = 1,  // 50 iterations without settling, or no weight left
  FIT_NO_ESTIMATE = 2,    // no regression of the fit wrote a line
};

struct FitOutcome {
  ProbitLine line;
  float chi_squared;  // weighted residual sum of squares of the last regression
  int df;             // level count - 2
  float threshold;    // level at which the fitted function reaches the criterion
  float inverse_gradient;  // 1 / slope
  int status;              // a FitStatus
};

// An outcome whose every field is defined but holds no estimate (NaN).
FitOutcome empty_fit_outcome();

// Fits count levels (at most NLEVEL, each with at least one trial and
// 0 <= positives <= trials) at the criterion proportion.
//
// The threshold and inverse_gradient of *outcome change only when a
// regression writes them, so they may carry values from the record's
// previous use; line, chi_squared, df and status are stored at the end of
// every fit.  When no regression writes a line, the outcome holds NaN in
// place of every estimate and the status FIT_NO_ESTIMATE.  Returns the
// status.
int probit_fit(int count, const float* levels, const int* trials,
               const int* positives, float criterion, FitOutcome* outcome);

// The observed proportion positives / trials in single precision.
float observed_proportion(int positives, int trials);

// probit_fit from the observed proportions and their probits
// (inverse_normal of each proportion), for callers that have them at hand.
int probit_fit_observed(int count, const float* levels, const int* trials,
                        const float* observed, const float* probits, float criterion,
                        FitOutcome* outcome);

#endif
