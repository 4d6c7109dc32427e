// The dispersion of binomial data about a fitted psychometric function:
// the variance factor phi of quasi-binomial models, by which the variance
// of each count exceeds the binomial law's,
//
//   Var(y_i) = phi n_i P_i (1 - P_i),
//
// estimated as Pearson's statistic over its degrees of freedom,
//
//   phi = X^2 / df,   X^2 = sum (y_i - n_i P_i)^2 / (n_i P_i (1 - P_i))
//
// (P. McCullagh and J. A. Nelder, 1989, Generalized Linear Models, 2nd ed.,
// Chapman and Hall, sections 4.5 and 6.2; D. A. Williams, 1982,
// "Extra-binomial variation in logistic linear models", Applied Statistics
// 31, 144-148, for the beta-binomial law's form of it, phi = 1 + (n - 1)
// rho with n trials per level of intra-class correlation rho, psignifit 4's
// eta^2).  Under the model X^2 / phi is nearly chi-squared with df degrees
// of freedom.  The estimate is not bounded below by 1: like the t interval
// of a normal sample, the bootstrap that uses it (bootstrap/
// dispersion_bootstrap.h) is then right on average for binomial data too.
// Data of single trials (every n_i 1) say nothing of the dispersion.
#ifndef TARNWICK_ML_DISPERSION_H
#define TARNWICK_ML_DISPERSION_H

#include <span>

#include "ml/ml_fit.h"

namespace tarnwick {

struct MlDispersion {
  bool estimated = false;  // the fit has estimates, df >= 1 and a level of 2 trials or more
  double pearson = 0;      // X^2
  int df = 0;              // the fit's degrees of freedom
  double phi = 1;          // X^2 / df (1 where not estimated)
};

// The dispersion of the data about fit (a fit of ml_fit with estimates, of
// the same levels, trials, positives and model; levels on the sigmoid's
// scale).  A level whose fitted P rounds to 0 or 1 with a count off that
// bound makes X^2 infinite: no estimate.
MlDispersion ml_dispersion(std::span<const float> levels, std::span<const int> trials,
                           std::span<const int> positives, const MlModel& model,
                           const MlFit& fit);

}  // namespace tarnwick

#endif
