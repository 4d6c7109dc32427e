// Bias-corrected and accelerated (BCa) bootstrap intervals: B. Efron
// (1987), "Better bootstrap confidence intervals", Journal of the American
// Statistical Association 82, 171-185; the acceleration from the jackknife
// as in B. Efron and R. J. Tibshirani (1993), An Introduction to the
// Bootstrap, sec. 14.3, with a data set's levels as the jackknife's blocks
// (each left out in turn and the rest refitted), as psignifit 2 forms it.
//
// With z0 the bias correction and a the acceleration, the interval at level
// c takes the replicates at the fractions
//
//   Phi(z0 + (z0 + z) / (1 - a (z0 + z)))   for z = Phi^-1((1 -+ c) / 2),
//
// each read at the index the percentile intervals use (percentile.h), so
// that with z0 = a = 0 it is the percentile interval.
#ifndef TARNWICK_BOOTSTRAP_BCA_H
#define TARNWICK_BOOTSTRAP_BCA_H

#include <span>

namespace tarnwick {

// The acceleration of the jackknife values t_i: sum (m - t_i)^3 /
// (6 (sum (m - t_i)^2)^(3/2)), m their mean, the sums in order; 0 where
// every value is the same, NaN for fewer than two values or any that is not
// finite.
double bca_acceleration(std::span<const double> jackknife);

// The bias correction Phi^-1 of the share of the replicates below the
// estimate, each replicate equal to it counted as half (the replicates of
// data in few trials are often equal to the estimate), equal meaning within
// 1e-9 of the replicates' range (a refit of the data themselves agrees with
// the estimate only to the accuracy of the fit); infinite where every
// replicate lies on one side.
double bca_bias(std::span<const double> replicates, double estimate);

struct BcaFractions {
  double lower, upper;  // NaN where the adjustment breaks down
};

// The adjusted fractions of the interval at level c in (0, 1).
BcaFractions bca_fractions(double bias, double acceleration, double level);

struct BcaBounds {
  double lower, upper;  // NaN where not given
};

// The BCa interval at level of the replicates, sorted ascending, whose
// estimate and jackknife values these are; NaN bounds where the bias
// correction or the acceleration is not finite, or the adjustment breaks
// down (1 - a (z0 + z) <= 0).
BcaBounds bca_interval(std::span<const double> sorted, double bias, double acceleration,
                       double level);

// The smallest count of replicates for BCa intervals at level: two in
// each tail of the unadjusted interval, so that both bounds rest on more
// than the extreme replicate.
int bca_fewest_replicates(double level);

}  // namespace tarnwick

#endif
