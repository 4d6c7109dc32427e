// The Bayesian fit of a psychometric function to one data set (the model in
// bayes_model.h; Schuett, Harmeling, Macke and Wichmann, 2016, Vision
// Research 122): the posterior of (m, w, lapse, guess, eta) under the
// default priors (prior.h), integrated numerically on a grid, never sampled;
// with model.eta_mixture, the mixture of that posterior and the binomial
// model's (eta = 0), each by its posterior probability (eta_mixture.h),
// both on the same grid.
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
//   bins over all but 1e-6 of its mass (threshold_marginal.h).  The
//   credible intervals are the marginals' equal-tailed quantiles.
// - Extrapolation (settings.extrapolate, the default): a second pass over
//   the same box and map on half the nodes, and the marginals of the
//   threshold, m, w and the gradients (and the evidences) extrapolated from
//   the two, each bin's mass F + (F - F_half) / 3, as the error of the
//   midpoint rule and of the marginals' reconstruction falls as the square
//   of the cells' width (Richardson's deferred approach to the limit).  The
//   half pass costs a 32nd of the fine one with five parameters free, a
//   16th with four.  The rates' and eta's marginals are the fine pass's:
//   on 5 nodes their half pass is not yet in that limit.
// - The maximum: the best node of the fine pass polished by the simplex
//   method (nelder_mead.h) on the log posterior evaluated directly
//   (log_posterior.h), within the priors' support.
// - The curve at the maximum and its pointwise 95 % band: the quantiles of
//   P at each level over the posterior of (m, w, lapse, guess).
//
// With the default grid, doubling the nodes in every dimension moves no
// median or interval bound of the threshold, m, w or the gradients by more
// than 0.4 % of the interval's width (0.1 to 0.3 % in most cases,
// bench/bayes_accuracy; 0.5 to 0.8 % without the extrapolation), nor one of
// the rates or eta by more than 1 % (the tests show it).  The passes' work
// is shared among up to settings.threads threads by pairs (midpoint,
// width), rows of equal midpoint or points of the curve; every sum runs in
// a fixed order, so that the results are the same for any number of
// threads.
#ifndef TARNWICK_BAYES_BAYES_FIT_H
#define TARNWICK_BAYES_BAYES_FIT_H

#include <span>

#include "bayes/bayes_model.h"

namespace tarnwick {

BayesFit bayes_fit(std::span<const double> levels, std::span<const int> trials,
                   std::span<const int> positives, double criterion, const BayesModel& model,
                   const BayesSettings& settings = {});

}  // namespace tarnwick

#endif
