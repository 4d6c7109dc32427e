// The Bayesian fit of a psychometric function to one data set (the model in
// bayes_model.h; Schuett, Harmeling, Macke and Wichmann, 2016, Vision
// Research 122): the posterior of (m, w, lapse, guess, eta) under the
// default priors (prior.h), integrated numerically on a grid, never sampled.
//
// - Bounds: coarse passes (settings.coarse nodes per free dimension), the
//   first on equal cells over the priors' whole support, each later one on
//   cells equal in u = asinh((x - median) / scale) (the median and the
//   width of the central 95 % of the pass before's marginal), so that a
//   narrow marginal, or one against a bound, is resolved at once.  Each
//   box spans all but 1e-5 of every marginal's mass on either side, widened
//   by one cell; the passes stop when no side moves in by more than a fifth
//   of the box (at most ten passes).
// - Integration: the fine pass (settings.fine nodes) over the last box, on
//   the last map, by the midpoint rule in u (each node weighted by its
//   cell's width); a side of the box whose last cell holds more than 1e-3 of
//   the mass (where it is not the prior's own bound) is moved out by half the
//   box and the pass repeated.
// - Marginals of m, w, the rates and eta from the cells' masses
//   (marginal.h); of the gradient b = (q(0.95) - q(0.05)) / w and of 1/b as
//   transforms of w's; of the threshold, derived at every node of (m, w,
//   lapse, guess), from each node's mass spread over the image of its cell
//   in m (the threshold is m plus w times a function of the rates), on 1024
//   bins over all but 1e-6 of its mass.  The credible intervals are the
//   marginals' equal-tailed quantiles.
// - The maximum: the best node of the fine pass polished by the simplex
//   method (nelder_mead.h) on the log posterior evaluated directly
//   (log_posterior.h), within the priors' support.
// - The curve at the maximum and its pointwise 95 % band: the quantiles of
//   P at each level over the posterior of (m, w, lapse, guess).
//
// With the default grid, doubling the nodes in every dimension moves no
// interval bound by more than 1 % of the interval's width (the tests show
// it).  The passes' work is shared among up to settings.threads threads
// by pairs (midpoint, width), rows of equal midpoint or points of the
// curve; every sum runs in a fixed order, so that the results are the same
// for any number of threads.
#ifndef TARNWICK_BAYES_BAYES_FIT_H
#define TARNWICK_BAYES_BAYES_FIT_H

#include <span>

#include "bayes/bayes_model.h"

namespace tarnwick {

BayesFit bayes_fit(std::span<const float> levels, std::span<const int> trials,
                   std::span<const int> positives, double criterion, const BayesModel& model,
                   const BayesSettings& settings = {});

}  // namespace tarnwick

#endif
