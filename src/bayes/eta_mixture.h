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
// Both models are integrated on the one grid of the beta-binomial model:
// the binomial log posterior at each node of (m, w, lapse, guess) comes
// from the logarithms of P and 1 - P that the beta-binomial terms read
// (grid_posterior.h), so that it costs a sum per node.  The masses of the
// mixture on those nodes are each model's masses, normalised, times its
// weight, and every marginal, the threshold's and the curve's band are
// formed from them as for one model; each level's predictive distribution
// (predictive.h) is the two models' distributions, each formed on its own
// values, times its weight; eta's posterior is an atom at 0 of the
// binomial weight and the beta-binomial model's marginal (the fit's eta
// marginal, the posterior conditional on eta > 0) for the rest.  The values
// at the maximum are those of the model of the larger weight.
#ifndef TARNWICK_BAYES_ETA_MIXTURE_H
#define TARNWICK_BAYES_ETA_MIXTURE_H

#include "bayes/bayes_model.h"
#include "bayes/grid_masses.h"

namespace tarnwick {

// The prior probability of eta = 0.
constexpr double BINOMIAL_PRIOR = 0.5;

// The posterior probabilities of the two models.
struct EtaWeights {
  double binomial;
  double beta_binomial;
};
EtaWeights eta_weights(double log_evidence_binomial, double log_evidence_beta_binomial);

// The log marginal likelihood of the mixture.
double mixed_log_evidence(double log_evidence_binomial, double log_evidence_beta_binomial);

// The masses of the mixture on the nodes of the beta-binomial grid, in
// place of the beta-binomial model's: each model's masses over their sum,
// times its weight; eta's axis that of the beta-binomial model (eta > 0).
void mix_masses(const GridMasses& binomial, GridMasses& beta_binomial, const EtaWeights& weights);

// The p-quantile and the summary of a posterior with an atom of weight atom
// at 0 and the marginal slab for the rest.
double atom_quantile(const Marginal& slab, double atom, double p);
CredibleSummary atom_summary(const Marginal& slab, double atom);

}  // namespace tarnwick

#endif
