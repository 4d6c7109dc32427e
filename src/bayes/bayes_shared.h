// The Bayesian posterior of one observer's conditions with parameters
// shared by all (the width, the lapse rate, the guess rate where it is
// free): the posterior of the shared parameters s is
//
//   p(s | data) proportional to pi(s) prod_c L_c(s),
//
// L_c(s) condition c's likelihood at s marginalised over its own other
// parameters under their priors, and pi(s) the mean of the conditions'
// (normalised) priors of s, a product over the shared parameters; each
// condition's threshold then mixes over s: its joint posterior with s is
// its own likelihood and priors at s times pi(s) prod_(c' != c) L_c'(s).
//
// The grid: the shared axes one common grid over the union of the
// conditions' fine boxes of that parameter (bayes_fit.h; they span all but
// 1e-5 of each condition's own posterior on either side), on cells equal in
// u = asinh((x - centre) / scale) as the fit's passes are (centre the mean
// of the conditions' posterior medians, scale the narrowest of their 95 %
// intervals), SHARED_WIDTH_NODES cells of the width, SHARED_RATE_NODES of
// a rate, each node weighted by its cell's width; each
// condition's other axes those of its own fine pass.  On each condition's
// grid the log posterior less the shared parameters' own prior gives, at
// every node of the shared axes, L_c(s) by the midpoint rule over the
// other axes (with the mixture over eta, eta_mixture.h, the two models'
// integrals each weighted by its prior probability), and the masses of its
// nodes of (m, w, lapse, guess), which the factor pi(s) prod_(c' != c)
// L_c'(s) turns into the joint model's; the threshold's marginal follows
// from them as a fit's does (threshold_marginal.h), on one pass without
// the extrapolation of bayes_fit.  A value of s outside a condition's prior
// support has no mass there (its log posterior is -infinity), so that the
// shared parameters lie where every condition's prior allows them.
//
// Against a common grid twice as fine in each shared axis (the tests), on
// two 2AFC conditions with the width, the lapse rate or both shared, no
// median or 95 % bound moves by more than 0.13 % of its interval's width
// for the thresholds, 0.7 % for the gradient and 1.2 % for the lapse rate;
// against a brute-force quadrature of a shared width (a fixed lapse rate,
// the binomial law) the gradient's bounds are within 0.6 %, the
// thresholds' within 0.3 %.
//
// Deterministic: each condition's grid is computed as a fit's (the same on
// any number of threads), every sum here in a fixed order on one thread.
#ifndef TARNWICK_BAYES_BAYES_SHARED_H
#define TARNWICK_BAYES_BAYES_SHARED_H

#include <span>
#include <vector>

#include "bayes/bayes_model.h"
#include "bayes/bayes_problem.h"

namespace tarnwick {

constexpr int SHARED_WIDTH_NODES = 48;
constexpr int SHARED_RATE_NODES = 16;

// The shared parameters, one bit each (of the grid's dimensions).
enum BayesShared : unsigned {
  BAYES_SHARED_WIDTH = 1u << 1,
  BAYES_SHARED_LAPSE = 1u << 2,
  BAYES_SHARED_GUESS = 1u << 3,
};

struct BayesSharedFit {
  bool made = false;
  // The shared parameters' posteriors (where shared): w, the lapse and the
  // guess rate, their at_maximum the node of the largest mass.
  BayesEstimate width, lapse, guess;
  // Each condition's threshold, the shared parameters mixed over, and the
  // share of its posterior without a threshold.
  std::vector<BayesEstimate> threshold;
  std::vector<double> threshold_undefined;
};

// problems[c] and fits[c] of the same condition; fits from bayes_fit with
// the same model, every shared parameter free.
BayesSharedFit bayes_shared_fit(std::span<const BayesProblem* const> problems,
                                std::span<const BayesFit* const> fits, unsigned shared,
                                int threads, int width_nodes = SHARED_WIDTH_NODES,
                                int rate_nodes = SHARED_RATE_NODES);

}  // namespace tarnwick

#endif
