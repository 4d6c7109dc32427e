// Maximum-likelihood fit of a psychometric function with a guess rate and a
// lapse rate,
//
//   P(x) = g + (1 - g - l) F(a + b x),
//
// F any of the five sigmoids of distributions/sigmoid.h (probit, logit,
// gumbel, reverse_gumbel, cauchy), to binomial data: at each level x_i,
// positives y_i of trials n_i.  A Weibull function is the gumbel form fitted
// to the logarithms of the levels, which the caller passes as the levels.
// The guess rate g is fixed; the lapse rate l is fixed or estimated within
// bounds [lapse_low, lapse_high] (by default [0, ML_LAPSE_MAX]).  The slope b
// takes either sign: a negative one is a falling function, from 1 - l at low
// levels down to g.
//
// The fit is a pure function of its arguments, in double precision with the
// order of every sum fixed: the same bits for the same data in any build and
// on any thread.  It allocates nothing.
//
// Estimation:
// - (a, b) at a given lapse rate: Newton-Raphson on the log-likelihood, with
//   the observed information where it is positive definite and the expected
//   (Fisher) information elsewhere, so that every step goes uphill, and the
//   step halved until the log-likelihood does not fall (as in the fitting of
//   generalized linear models: McCullagh and Nelder, 1989, Generalized Linear
//   Models, 2nd ed., Chapman and Hall).  The start is a weighted least-squares
//   line through the transformed proportions (y + 1/2) / (n + 1) of the
//   graded levels (those strictly between chance and the top, where two
//   distinct levels are graded).  The line is written about a centre of its
//   own, moved to the mean level weighted by the information whenever a and
//   b become nearly collinear there, so that a level far from the others
//   costs neither accuracy nor iterations: Newton's steps and the decrement
//   are invariant under a change of the levels' origin and scale, and only
//   the rounding depends on them.  The iteration stops when the Newton
//   decrement s' M^-1 s (s the score, M the information used) is at most
//   1e-20 + 1e-24 N, N the number of trials: the estimates are then within
//   1e-10 standard errors of the maximum.
// - A fitted lapse rate: the profile log-likelihood max over (a, b) at each l
//   is maximised over its bounds by Brent's method (R. P. Brent, 1973,
//   Algorithms for Minimization without Derivatives, Prentice-Hall, chapter
//   5), polished by Newton steps on the derivative of the profile (its
//   curvature from the information in (a, b, l)), and compared with both
//   bounds, so that an estimate at a bound is the bound itself.
// - Data whose likelihood has no finite maximum are recognised from the
//   counts where that is exact (see MlCause).  Otherwise the supremum of the
//   likelihood over the boundary of the (a, b) plane, the step functions, is
//   computed exactly and compared with the fit: a fit that runs off to a step
//   (fewer than two distinct levels whose F is at least 1e-13 from 0 and from
//   1), that does not converge, or (with g > 0 or l > 0, where the
//   log-likelihood is not concave) that converges to a local maximum no
//   higher than that supremum, has no finite maximum.  With g = 0.5 and 20
//   trials per level this is common: levels at or below chance under levels
//   of all correct responses make the step the supremum.
#ifndef TARNWICK_ML_ML_FIT_H
#define TARNWICK_ML_ML_FIT_H

#include <cstddef>
#include <span>
#include <vector>

#include "distributions/sigmoid.h"

namespace tarnwick {

// The largest lapse rate that a fitted lapse may take by default.
constexpr double ML_LAPSE_MAX = 0.06;
// The largest guess rate that a fitted guess rate may take (a yes/no task's
// false alarms, as the peers bound them).
constexpr double ML_GUESS_MAX = 0.5;

// The bias-reduced estimates of ml/bias_reduction.h in place of the
// maximum of the likelihood: mean or median bias reduction.
enum class MlBiasReduction { none, mean, median };

struct MlModel {
  Sigmoid sigmoid = Sigmoid::probit;
  double guess = 0.0;  // g, 0 <= g < 1
  double lapse = 0.0;  // l when fixed: 0 <= l, g + l < 1
  bool fit_lapse = false;  // estimate l in [lapse_low, lapse_high] (needs g + lapse_high < 1)
  // Bias-reduced estimates in place of the maximum (with a fixed lapse rate
  // only): finite for data separated by a step, for which the counts alone
  // then give no cause.
  MlBiasReduction bias_reduction = MlBiasReduction::none;
  // The bounds of a fitted lapse rate, 0 <= lapse_low < lapse_high.
  double lapse_low = 0.0;
  double lapse_high = ML_LAPSE_MAX;
  // The guess rate fitted within [0, guess_high] (guess_high + the lapse
  // rate's upper bound below 1): a yes/no task's false alarms (rate_search.h).
  bool fit_guess = false;
  double guess_high = 0.0;
  // Both asymptotes one rate, g = l, fitted within [lapse_low, lapse_high]
  // (lapse_high < 1/2); guess, lapse, fit_lapse and fit_guess are then unused.
  bool equal_asymptotes = false;
};

enum class MlStatus {
  converged,          // estimates and a threshold
  no_threshold,       // estimates, but no threshold: cause no_trend or criterion_outside
  no_finite_maximum,  // no estimates: the likelihood's supremum is not attained at a
                      // unique finite point; the cause says why
  not_converged,      // the iteration limit was reached without either verdict (a
                      // backstop that no data set is known to reach, levels spread
                      // over many orders of magnitude included)
  invalid_input,      // spans of unequal or zero size, a level that is not finite,
                      // trials < 1, positives outside [0, trials], or a model or
                      // criterion out of range
};

// A level's proportion y/n is "at chance" when it is at most g and "at the
// top" when it is at least 1 - l (for a fitted lapse, at the top at l = 0:
// every trial positive).
enum class MlCause {
  none,
  all_at_chance,      // every level at chance (with g = 0: no positive response)
  all_at_top,         // every level at the top
  separation,         // the levels at chance and those at the top lie on either side
                      // of one level (whose own proportion is free) or of a gap
                      // between levels: the maximum is a step function
  no_trend,           // a single distinct level (no finite maximum), or the same
                      // proportion at every level (slope 0: no threshold)
  criterion_outside,  // the criterion is not strictly between g and 1 - l
};

struct MlFit {
  MlStatus status;
  MlCause cause;
  double intercept;         // a
  double slope;             // b
  double lapse;             // l, as given or as fitted
  double threshold;         // the level where P reaches the criterion
  double gradient;          // b
  double inverse_gradient;  // 1 / b
  double log_likelihood;    // binomial log-likelihood, binomial coefficients included
  double deviance;          // 2 (log-likelihood of the saturated model - log_likelihood),
                            // the two sums formed apart
  int df;                   // levels - 2, less one for each fitted rate
  double p_value;           // P(chi-squared with df degrees of freedom >= deviance);
                            // NaN for df < 1
  int iterations;           // Newton iterations, summed over a lapse search's fits
  // The line as the fit holds it, z = center_z + slope (level - center), so
  // that a refit can start from it exactly.
  double center;
  double center_z;
  double guess;  // g, as given or as fitted
};

// The parameters the model fits: a and b, and each fitted rate.
int ml_parameters(const MlModel& model);

// Fits the model to levels, trials and positives (one entry of each per data
// line, in any order) and finds the threshold at the criterion, a value of P.
//
// Without estimates (no_finite_maximum, not_converged, invalid_input) every
// real of the result is NaN; with status no_threshold the threshold and, for
// no_trend, the inverse gradient are NaN.  For no_trend with estimates the
// slope is exactly 0, the intercept that of the common proportion, and a
// fitted lapse rate, which the data then do not determine, is 0.
MlFit ml_fit(std::span<const double> levels, std::span<const int> trials,
             std::span<const int> positives, const MlModel& model, double criterion);

// What a parametric bootstrap reads of the fit of a simulated data set.
struct MlRefit {
  MlStatus status;  // as ml_fit's
  double threshold, gradient, inverse_gradient;  // as ml_fit's
  double deviance;  // as ml_fit's; NaN without estimates
  double guess, lapse;  // the rates as given or fitted; NaN without estimates
};

// What the refits of one data set's bootstrap share: the fit that generates
// the data (its line and lapse rate), and at that line, for each level, the
// expected count n P and the factor F'(1 - g - l) / (P (1 - P)) of the
// score, and the expected information in (a, b): the score of a simulated
// data set at the generating line is then a sum of products, and one step of
// Fisher scoring from that line costs no evaluation of the sigmoid.  Also,
// where the trials are few enough (at most 2^20 entries), each level's term
// of the saturated log-likelihood for every count.
struct MlRefitStart {
  bool usable;  // the fit has estimates
  double center, center_z, slope, lapse;
  double guess;  // the fit's guess rate, as given or fitted
  std::vector<double> expected_count, score_factor;
  double information_aa, information_ab, information_bb;
  std::vector<double> saturated;             // empty when too large
  std::vector<std::size_t> saturated_first;  // where each level's counts begin
};

MlRefitStart ml_refit_start(std::span<const double> levels, std::span<const int> trials,
                            const MlModel& model, const MlFit& fit);

// The fit of data simulated from start's fit (the same levels, trials,
// model and criterion): ml_fit's maximum, searched from one step of Fisher
// scoring from the generating line rather than from the starting lines, and
// only the fields that a bootstrap reads (no log-likelihood constant, no
// p-value).  The estimates agree with ml_fit's on the same data to the
// accuracy of the fit (1e-10 standard errors); their last bits may differ.
// With a fitted lapse rate the refit takes Newton's method in (a, b, l)
// from the generating point (joint_fit.h), where ml_fit searches the
// profile over the lapse rate from both bounds: where that profile has more
// than one local maximum the two may end at different ones (in 2 to 3 of
// 1000 sets simulated from the 2AFC examples, which have 7 and 8 levels;
// none in 1000 sets of the heavy data).  It allocates nothing.
MlRefit ml_refit(std::span<const double> levels, std::span<const int> trials,
                 std::span<const int> positives, const MlModel& model, double criterion,
                 const MlRefitStart& start);

}  // namespace tarnwick

#endif
