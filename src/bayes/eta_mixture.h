// The default model of the Bayesian method: a prior on the dispersion eta
// with a point mass at eta = 0 (the binomial law) beside the Beta(1, 10)
// density of Schuett et al. (2016) on (0, 1), so that the data choose
// between the binomial and the beta-binomial model.
//
// The posterior is then the mixture of the two models' posteriors, each
// weighted by its posterior probability,
//
//   P(binomial | data) = pi Z0 / (pi Z0 + (1 - pi) Z1),
//
// Z0 and Z1 the marginal likelihoods (the integrals of each model's
// posterior density over its grid, BayesFit::log_evidence) and pi the prior
// probability of eta = 0, one half: Bayesian model averaging (Hoeting,
// Madigan, Raftery and Volinsky, 1999, "Bayesian model averaging: a
// tutorial", Statistical Science 14, 382-417), here over a spike-and-slab
// prior (Mitchell and Beauchamp, 1988, "Bayesian variable selection in
// linear regression", JASA 83, 1023-1032).  The weight is the Bayes factor
// of the two models (Kass and Raftery, 1995, "Bayes factors", JASA 90,
// 773-795): on binomial data the Beta slab gains the likelihood nothing
// and pays for its spread, so that the binomial model carries most of the
// weight and the intervals lose the width that a free eta adds to them
// (with eta always free its posterior median is 0.06-0.07 on binomial data
// and the intervals cover 98-99 % where they claim 95 %); on overdispersed
// data the beta-binomial model takes the weight and its intervals.  The
// priors of m, w and the rates are those of both models, so that their
// unknown normalising constants cancel in the ratio.
//
// Each marginal of the mixture is the mixture of the two models' marginals,
// formed from their distribution functions on bins no wider than the
// narrower of the two; eta's is an atom at 0 of the binomial weight and the
// beta-binomial model's marginal (kept as the fit's eta marginal, the
// posterior conditional on eta > 0) for the rest.  The values at the
// maximum, the curve and the grid reported are those of the model of the
// larger weight; the curve's band is that of the mixture.
#ifndef TARNWICK_BAYES_ETA_MIXTURE_H
#define TARNWICK_BAYES_ETA_MIXTURE_H

#include <span>

#include "bayes/bayes_model.h"

namespace tarnwick {

// The prior probability of eta = 0.
constexpr double BINOMIAL_PRIOR = 0.5;

// The fit under the mixture prior where model.fit_eta (else bayes_fit's
// binomial fit).  The statuses are those of bayes_fit.
BayesFit bayes_fit_eta_mixture(std::span<const float> levels, std::span<const int> trials,
                               std::span<const int> positives, double criterion,
                               const BayesModel& model, const BayesSettings& settings = {});

// The mixture of marginals with positive weights, on bins no wider than the
// narrowest of theirs over the union of their ranges (at most 8192); one
// marginal is returned as it is.
Marginal mix_marginals(std::span<const Marginal* const> marginals, std::span<const double> weights);

}  // namespace tarnwick

#endif
