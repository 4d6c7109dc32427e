// The Bayes factor of the model in which an observer's conditions have one
// threshold (or one width) for all against the model in which each has its
// own, every other parameter each condition's own.
//
// Under "different" the evidence is the product of the conditions'
// evidences Z_c.  Under "equal" the common value v has the prior pi(v), and
// each condition's other parameters their prior given v, so that condition
// c's likelihood of v, marginalised over its other parameters, is
// Z_c p_c(v | data_c) / pi_c(v), pi_c the prior of v that condition c's
// priors imply and p_c its posterior.  The ratio of the evidences is then
//
//   BF = integral of pi(v) prod_c p_c(v | data_c) / pi_c(v) dv,
//
// the evidences cancelling: the generalised Savage-Dickey density ratio
// (Dickey, 1971, "The weighted likelihood ratio, linear hypotheses on
// normal location parameters", Annals of Mathematical Statistics 42,
// 204-223; Verdinelli and Wasserman, 1995, JASA 90, 614-618).  pi(v) is the
// mean of the conditions' priors pi_c (the same prior wherever the
// conditions have the same levels).
//
// - Widths: w is an axis of the grid; p_c is the fit's marginal of w, pi_c
//   its prior density, normalised by a midpoint rule of PRIOR_CELLS cells.
// - Thresholds: t = m + w k(lapse, guess) on the sigmoid's scale.  p_c is
//   the fit's marginal of the threshold times the share of its posterior
//   that has one (threshold_marginal.h), pi_c the density of t implied by
//   the priors of m, w and the rates: the prior of m shifted by w k and
//   averaged over the prior of (w, lapse, guess) on a grid of equal cells,
//   the nodes where no threshold exists left out (so that pi_c, like p_c,
//   holds the share of the prior that has a threshold, and pi(v), a proper
//   density, is their mean over the conditions' shares).
// The integral is the midpoint rule on EQUALITY_BINS equal bins over the
// union of the conditions' marginals, the posteriors' masses read from
// their distribution functions, the priors interpolated from
// PRIOR_POINTS points over the same span (smooth on the scale of the
// levels' spread).  Against a brute-force quadrature of two conditions'
// evidences (tests/reference/bayes_equality_reference.py) log10 BF agrees
// to within 0.001 where the conditions agree (the integrand in the
// posteriors' bulk) and to 0.04 where their thresholds differ decisively
// (log10 BF -2.2: the integrand in the posteriors' outer 0.5 % tails, which
// the grid's marginals hold to some 10 %); the widths' to 0.001.  The
// result is deterministic: sums in a fixed order on one thread.
#ifndef TARNWICK_BAYES_BAYES_EQUALITY_H
#define TARNWICK_BAYES_BAYES_EQUALITY_H

#include <span>

#include "bayes/bayes_model.h"

namespace tarnwick {

constexpr int EQUALITY_BINS = 4096;
constexpr int PRIOR_POINTS = 257;
constexpr int PRIOR_CELLS = 4096;

enum class EqualParameter { threshold, width };

struct BayesEquality {
  bool made = false;  // every fit has the marginal the test reads
  double log10_bayes_factor = 0;  // of equal values against different
  double probability_equal = 0;   // the posterior probability at prior odds 1
};

BayesEquality bayes_equality(std::span<const BayesFit* const> fits, EqualParameter parameter);

// The prior density of the threshold (on the sigmoid's scale) at t that
// fit's priors and model imply, of which the share without a threshold is
// left out; exposed for the tests.
double threshold_prior_density(const BayesFit& fit, double t);

}  // namespace tarnwick

#endif
