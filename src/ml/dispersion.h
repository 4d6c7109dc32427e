// The dispersion of binomial data about a fitted psychometric function:
// the variance factor phi of quasi-binomial models, by which the variance
// of each count exceeds the binomial law's,
//
//   Var(y_i) = phi n_i P_i (1 - P_i),
//
// estimated from Pearson's statistic over its expectation,
//
//   phi = X^2 / df,   X^2 = sum (y_i - n_i P_i)^2 / (n_i P_i (1 - P_i)),
//   df = sum (1 - h_i),
//
// h_i the leverages of the levels (the diagonal of the hat matrix of the
// fit's expected information in its free parameters: a, b, and a fitted
// lapse rate not at a bound of its range), whose sum is the number of those
// parameters, so that over all levels df is the levels less them (P. McCullagh and
// J. A. Nelder, 1989, Generalized Linear Models, 2nd ed., Chapman and Hall,
// sections 4.5 and 6.2; D. A. Williams, 1982, "Extra-binomial variation in
// logistic linear models", Applied Statistics 31, 144-148, for E X^2 =
// sum (1 - h_i) phi and for the beta-binomial law's form of phi, 1 + (n -
// 1) rho with n trials per level of intra-class correlation rho, psignifit
// 4's eta^2).  Under the model X^2 / phi is nearly chi-squared with df
// degrees of freedom.
//
// Levels where the fitted function is nearly saturated, with an expected
// count of the rarer response below 1 (n_i min(P_i, 1 - P_i) < 1), are left
// out of both sums, as the chi-squared approximation asks (W. G. Cochran,
// 1954, "Some methods for strengthening the common chi-squared tests",
// Biometrics 10, 417-451): their Pearson terms have the expectation 1 but
// are mostly near 0 and now and then huge, so that X^2 would mostly
// understate phi (in steep 2AFC data, where several levels are all
// correct, by half).  The estimate is not bounded below by 1: like the t
// interval of a normal sample, the bootstrap that uses it (bootstrap/
// dispersion_bootstrap.h) is then right on average for binomial data too.
// Data of single trials (every n_i 1) say nothing of the dispersion.
#ifndef TARNWICK_ML_DISPERSION_H
#define TARNWICK_ML_DISPERSION_H

#include <span>

#include "ml/ml_fit.h"

namespace tarnwick {

// The least expected count of the rarer response at a level that the
// estimate reads.
constexpr double ML_DISPERSION_LEAST_COUNT = 1.0;

struct MlDispersion {
  bool estimated = false;  // the fit has estimates, df >= 1, a level of 2 trials or more
  double pearson = 0;      // X^2 over the levels read
  double df = 0;           // sum (1 - h_i) over them
  int levels = 0;          // the levels read
  double phi = 1;          // X^2 / df (1 where not estimated)
};

// The dispersion of the data about fit (a fit of ml_fit with estimates, of
// the same levels, trials, positives and model; levels on the sigmoid's
// scale).
MlDispersion ml_dispersion(std::span<const double> levels, std::span<const int> trials,
                           std::span<const int> positives, const MlModel& model,
                           const MlFit& fit);

}  // namespace tarnwick

#endif
