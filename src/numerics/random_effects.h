// The random-effects model of k estimates y_i with known sampling
// variances v_i: y_i = mu + u_i + e_i, u_i ~ N(0, tau^2), e_i ~ N(0, v_i).
//
// tau^2 is estimated by restricted maximum likelihood (REML), by Fisher
// scoring (Viechtbauer, 2005, "Bias and efficiency of meta-analytic
// variance estimators in the random-effects model", Journal of Educational
// and Behavioral Statistics 30, 261-293, eq. 7 and appendix):
//
//   tau^2 <- tau^2 + (y'PPy - tr P) / tr PP,
//   P = W - W 1 1' W / sum W,  W = diag(1 / (v_i + tau^2)),
//
// from the DerSimonian-Laird estimate, a step halved while it would take
// tau^2 below 0, and tau^2 = 0 where the score there is not positive (the
// maximum on the boundary).  Where the scoring swings to and fro about a
// maximum near 0 without settling in 100 steps (it can for hundreds), the
// root of the score is found by regula falsi on a bracket instead.  mu is the weighted mean with the weights W at
// the estimate; its usual standard error is (sum W)^(-1/2).
//
// The Hartung-Knapp standard error scales the usual variance by
//   q = sum W_i (y_i - mu)^2 / (k - 1)
// and goes with a t quantile of k - 1 degrees of freedom (Hartung and
// Knapp, 2001, "On tests of the overall treatment effect in meta-analysis
// with normally distributed responses", Statistics in Medicine 20,
// 1771-1782; Sidik and Jonkman, 2002, "A simple confidence interval for
// meta-analysis", Statistics in Medicine 21, 3153-3159).  q is not
// truncated at 1, as in R's metafor::rma(test = "knha").
#ifndef TARNWICK_NUMERICS_RANDOM_EFFECTS_H
#define TARNWICK_NUMERICS_RANDOM_EFFECTS_H

#include <span>

namespace tarnwick {

struct RandomEffects {
  double estimate;  // mu
  double tau2;      // the between-estimates variance
  double se;        // the usual standard error of mu, (sum W)^(-1/2)
  double se_hk;     // the Hartung-Knapp standard error, sqrt(q) se
  int iterations;   // of the Fisher scoring
  bool converged;
};

// For k >= 2 estimates with finite variances v_i > 0 (NaN throughout and
// not converged otherwise).  Sums in the order of the estimates.
RandomEffects random_effects_reml(std::span<const double> y, std::span<const double> v);

}  // namespace tarnwick

#endif
