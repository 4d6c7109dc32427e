// The model, the settings and the results of the Bayesian fit of a
// psychometric function to one data set, after Schuett, Harmeling, Macke and
// Wichmann (2016), "Painfree and accurate Bayesian estimation of
// psychometric functions for (potentially) overdispersed data", Vision
// Research 122, 105-123:
//
//   P(x) = guess + (1 - guess - lapse) S(x; m, w),
//
// S a sigmoid with midpoint m (S(m) = 1/2) and width w (the distance between
// the levels where S is 0.05 and 0.95; a falling S goes from 0.95 down to
// 0.05 over it, its gradient negative), and at each level the positives of a
// beta-binomial law with mean P and dispersion eta in [0, 1) (eta = 0: the
// binomial law).  Plain records; the computation is in bayes_fit.h.
#ifndef TARNWICK_BAYES_BAYES_MODEL_H
#define TARNWICK_BAYES_BAYES_MODEL_H

#include <limits>
#include <vector>

#include "bayes/prior.h"
#include "distributions/sigmoid.h"
#include "distributions/sigmoid_table.h"
#include "records/method_result.h"

namespace tarnwick {

// The Weibull function is the gumbel sigmoid on the logarithm of the level:
// {Sigmoid::gumbel, LevelScale::logarithmic}.  On that scale the midpoint, the
// width and the gradient are those of the sigmoid on log(level), the priors
// are set on log(level), and the threshold is a level (e^t).
struct BayesModel {
  Sigmoid sigmoid = Sigmoid::probit;
  LevelScale scale = LevelScale::linear;  // logarithmic: every level must be positive
  bool fit_guess = false;   // yes/no: the guess rate free, prior Beta(1, 10) on [0, 0.5]
  double guess = 0.5;       // fixed guess rate (1/N for N-AFC), 0 <= guess < 1
  bool fit_lapse = true;    // the lapse rate free, prior Beta(1, 10) on [0, 0.5]
  double lapse = 0.0;       // fixed lapse rate, 0 <= lapse < 1
  bool fit_eta = true;      // false: eta fixed at eta (0: the binomial law)
  double eta = 0.0;         // fixed eta, 0 <= eta < 1
  double eta_a = 1.0, eta_b = 10.0;  // eta's prior Beta(a, b) where it is free
  // The free rates' priors Beta(a, b) on [0, 0.5] (or the room left).
  double lapse_a = 1.0, lapse_b = 10.0;
  double guess_a = 1.0, guess_b = 10.0;
  // The width fixed at width (> 0, on the sigmoid's scale) where not fitted.
  bool fit_width = true;
  double width = 0.0;
  // Both asymptotes one rate: guess = lapse, free under the lapse rate's
  // prior (needs fit_lapse; fit_guess and guess unused).
  bool equal_asymptotes = false;
  // S falls with the level: S(x; m, w) = F(q(1/2) - span (x - m) / w).
  bool falling = false;
  // With fit_eta: eta 0 with prior probability BINOMIAL_PRIOR beside the
  // Beta density (eta_mixture.h), the default of the method; else
  // psignifit 4's model, the Beta density alone.
  bool eta_mixture = false;
  // A stimulus range that replaces the levels' range in the priors of m and
  // w (as levels; the logarithmic scale takes their logarithms).
  bool has_range = false;
  double range_low = 0.0;
  double range_high = 0.0;
};

// Nodes of the grid in each dimension: midpoint, width, lapse, guess, eta.
// A fixed parameter takes one node whatever is asked.
struct BayesGridSize {
  int midpoint;
  int width;
  int lapse;
  int guess;
  int eta;
};

struct BayesSettings {
  // The fine pass, which integrates the posterior.
  BayesGridSize fine = {32, 32, 10, 10, 10};
  // The coarse passes, which find where the posterior has its mass.
  BayesGridSize coarse = {16, 16, 5, 5, 5};
  int curve_points = 51;  // points of the fitted curve and its band
  int threads = 1;        // the results are the same for any number
  // The joint posterior of m and w and the levels' predictive intervals,
  // which only the results document holds: left empty when false.
  bool figure_views = true;
  // Extrapolate the marginals from the fine pass and one on half its nodes
  // (Richardson's extrapolation, bayes_fit.h); false: the fine pass alone.
  bool extrapolate = true;
  // Keep the fine pass's values for the steps after it; false: compute each
  // a second time for its mass instead, the same numbers in a ninth of the
  // memory (some 1 MB where the values take 9), for fits run at once on
  // many threads.  The figure views keep them whatever this says.
  bool keep_values = true;
  // The thresholds at these criteria besides the fit's own and, with
  // slopes, the slope dP/dx at each (empty: none).
  std::vector<double> criteria;
  bool slopes = false;
};

enum class BayesStatus {
  ok,
  invalid_input,      // spans of unequal or zero size, a level that is not finite,
                      // trials < 1, positives outside [0, trials], criterion outside (0, 1)
  impossible_model,   // guess or lapse outside [0, 1), or fixed guess + fixed lapse >= 1,
                      // or a free rate with no room (1 - fixed rate <= 0)
  criterion_outside,  // fixed guess and lapse with the criterion not strictly between
                      // guess and 1 - lapse: no threshold anywhere
  one_level,          // fewer than two distinct levels: the priors need a spread
  nonpositive_level,  // the logarithmic scale with a level (or range bound) <= 0
  range_too_narrow,   // a stimulus range whose width prior has no support: three times
                      // its spread at most the smallest step between the levels
  range_too_wide,     // a stimulus range over BAYES_WIDEST_RANGE times the levels' spread,
                      // in which the grid cannot resolve the levels
};

// The widest stimulus range, as a multiple of the levels' spread.  The
// grid's coarse passes span the priors' support: on the 2AFC examples, in a
// range 10^8 times the levels' spread they no longer find the posterior's
// mode (m is off by a third of its interval's width; at 10^10 by orders of
// magnitude), in one 10^7 times it they still do.  The limit keeps a margin
// of a hundred.
constexpr double BAYES_WIDEST_RANGE = 1e5;

// The share of the posterior without a threshold above which the fit
// cautions.  The threshold's credible intervals are those of the rest of the
// posterior: of the whole, its 95 % interval holds 0.95 (1 - share), which
// reads as 95 % to within a point (94.05 %) up to a share of 1 %.  Counting
// a function that never reaches the criterion as a threshold beyond every
// level, a share of 2.5 % (one tail of the interval) would leave the 95 %
// interval without an upper bound at all; the caution comes well before.
// Ordinary data leave out less than 0.1 %.
constexpr double THRESHOLD_UNDEFINED_SHARE = 0.01;

// The equal-tailed credible intervals and the median of a posterior.
struct CredibleSummary {
  double median;
  double lower95;
  double upper95;
  double lower90;
  double upper90;
};

// A posterior density as a histogram on bins of equal width over [low,
// high]: mass[j] on [low + j h, low + (j + 1) h], the masses summing to 1.
// cdf[j] is the mass below edge j (cdf.size() = mass.size() + 1), and
// cdf_integral[j] the integral of the piecewise-linear distribution
// function from low to edge j: what the convolution of a difference reads.
struct Marginal {
  double low = 0.0;
  double high = 0.0;
  std::vector<double> mass;
  std::vector<double> cdf;
  std::vector<double> cdf_integral;
};

// One parameter or derived quantity: its value at the posterior's maximum,
// its intervals, its SD (half the distance between its 15.87 % and 84.13 %
// points) and its marginal posterior.  A fixed parameter has the fixed value
// everywhere, no SD (NaN) and an empty marginal.
struct BayesEstimate {
  double at_maximum;
  CredibleSummary interval;
  Marginal marginal;
  double sd = std::numeric_limits<double>::quiet_NaN();
};

// A point of the fitted curve at the posterior's maximum, with the pointwise
// equal-tailed 95 % credible band of P at that level.
struct BayesCurvePoint {
  double level;
  double proportion;
  double lower95;
  double upper95;
};

// One axis of the fine grid: its box [low, high] and its nodes, the
// midpoints of cells equal in x (scale 0) or in asinh((x - centre) /
// scale); a fixed parameter has one node at low = high.
struct BayesGridAxis {
  double low = 0.0, high = 0.0;
  int nodes = 1;
  double centre = 0.0, scale = 0.0;
};

// The joint posterior of the midpoint and the width as masses of equal bins
// over a rectangle: mass[i * width_bins + j] on the i-th bin of m and the
// j-th of w, the masses summing to 1 (joint_marginal.h says which
// rectangle and how the bins are filled).  Empty when there is no fit.
struct JointMarginal {
  double midpoint_low = 0.0, midpoint_high = 0.0;
  double width_low = 0.0, width_high = 0.0;
  int midpoint_bins = 0, width_bins = 0;
  std::vector<double> mass;
};

// The equal-tailed intervals of the posterior predictive distribution of
// the positive responses at one level, out of its own trials, as counts
// (predictive.h gives the distribution and the convention of its
// quantiles).
struct PredictiveInterval {
  int trials = 0;  // 0 where the level has none (predictive.h)
  int lower95 = 0, upper95 = 0;
  int lower90 = 0, upper90 = 0;
};

// The threshold at one of the criteria asked for and the slope of the
// function there, each with its posterior (the slope's left empty where
// not asked for).
struct BayesAtCriterion {
  double criterion = 0.0;
  BayesEstimate threshold{};
  BayesEstimate slope{};
};

struct BayesFit {
  BayesStatus status = BayesStatus::invalid_input;
  BayesModel model;
  double criterion = 0.0;
  BayesEstimate threshold{};  // the level where P reaches the criterion
  BayesEstimate midpoint{};   // m
  BayesEstimate width{};      // w
  // The slope b of the sigmoid's line z = a + b x (x the level, or its
  // logarithm on the logarithmic scale): b = (q(0.95) - q(0.05)) / w, q the
  // sigmoid's quantile function; for the probit 2 * 1.6449 / w.
  BayesEstimate gradient{};
  BayesEstimate inverse_gradient{};  // 1 / b = w / (q(0.95) - q(0.05))
  BayesEstimate lapse{};
  BayesEstimate guess{};
  BayesEstimate eta{};
  double log_posterior_at_maximum = 0.0;  // unnormalised, without constant terms
  // The logarithm of the integral of the posterior's density over the fine
  // pass (on the scale of log_posterior_at_maximum): the marginal
  // likelihood of the model up to the constants that every model of the
  // same data and priors of m, w and the rates shares, so that two models
  // differing in eta's prior alone are weighed by its difference.
  double log_evidence = 0.0;
  // With the mixture of the binomial and the beta-binomial model
  // (eta_mixture.h): the posterior probability of eta = 0; NaN otherwise.
  double binomial_weight = std::numeric_limits<double>::quiet_NaN();
  // Whether the function at the maximum crosses the criterion: where it
  // does not, threshold.at_maximum is NaN.
  Crossing crossing_at_maximum = Crossing::crosses;
  // The posterior probability that P never crosses the criterion (criterion
  // outside (guess, 1 - lapse)); the threshold's posterior is conditional on
  // its complement, and its marginal is empty (its summary NaN) where that
  // is 0.
  double threshold_undefined = 0.0;
  // Cautions: the threshold's 95 % interval covers more than half of the
  // prior's support of m, [low - spread / 2, high + spread / 2] (the prior
  // dominates it); eta's posterior median above 0.2 (overdispersed data);
  // more than THRESHOLD_UNDEFINED_SHARE of the posterior without a threshold.
  bool prior_dominates_threshold = false;
  bool overdispersed = false;
  bool threshold_often_undefined = false;
  std::vector<BayesCurvePoint> curve;
  long grid_points = 0;  // points of the fine pass
  BayesPriors priors{};  // the priors' ranges, from the levels or the stimulus range
  BayesGridAxis grid[5] = {};  // the fine pass's axes: midpoint, width, lapse, guess, eta
  JointMarginal midpoint_width;              // the joint posterior of m and w
  std::vector<PredictiveInterval> predictive;  // at each level, in the order of the data
  std::vector<BayesAtCriterion> at_criteria;   // at BayesSettings::criteria, in order
};

}  // namespace tarnwick

#endif
