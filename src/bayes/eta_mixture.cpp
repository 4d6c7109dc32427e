// The mixture of the binomial and the beta-binomial model (described in
// eta_mixture.h).
#include "bayes/eta_mixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "bayes/bayes_fit.h"
#include "bayes/curve_band.h"
#include "bayes/grid_state.h"
#include "bayes/marginal.h"
#include "numerics/percentile.h"

namespace tarnwick {

namespace {

// The most bins of a mixed marginal.
constexpr int MOST_MIXED_BINS = 8192;

// A posterior with an atom of weight w0 at 0 and the slab's marginal for
// the rest.
CredibleSummary atom_summary(const Marginal& slab, double w0) {
  auto quantile = [&](double p) {
    if (p <= w0 || slab.mass.empty()) return 0.0;
    return marginal_quantile(slab, std::min(1.0, (p - w0) / (1.0 - w0)));
  };
  return {quantile(0.5), quantile(LOWER_95), quantile(UPPER_95),
          quantile(LOWER_90), quantile(UPPER_90)};
}

double total_of(const std::vector<double>& v) {
  double sum = 0.0;
  for (double x : v) sum += x;
  return sum;
}

}  // namespace

Marginal mix_marginals(std::span<const Marginal* const> ms, std::span<const double> ws) {
  if (ms.size() == 1) return *ms[0];
  double low = INFINITY, high = -INFINITY, h = INFINITY, total = 0.0;
  std::size_t most = 0;
  for (std::size_t i = 0; i < ms.size(); ++i) {
    low = std::min(low, ms[i]->low);
    high = std::max(high, ms[i]->high);
    h = std::min(h, (ms[i]->high - ms[i]->low) / static_cast<double>(ms[i]->mass.size()));
    most = std::max(most, ms[i]->mass.size());
    total += ws[i];
  }
  const int bins = static_cast<int>(std::clamp(std::ceil((high - low) / h), static_cast<double>(most),
                                               static_cast<double>(MOST_MIXED_BINS)));
  return marginal_from_cdf(low, high, bins, [&](double x) {
    double sum = 0.0;
    for (std::size_t i = 0; i < ms.size(); ++i) sum += ws[i] * marginal_cdf(*ms[i], x);
    return sum / total;
  });
}

BayesFit bayes_fit_eta_mixture(std::span<const float> levels, std::span<const int> trials,
                               std::span<const int> positives, double criterion,
                               const BayesModel& model, const BayesSettings& settings) {
  BayesModel binomial_model = model, beta_model = model;
  binomial_model.fit_eta = false;
  beta_model.fit_eta = true;
  if (!model.fit_eta) return bayes_fit(levels, trials, positives, criterion, binomial_model, settings);
  BayesSettings keep = settings;
  keep.keep_grid = true;
  // The two models, eta = 0 first.
  std::array<BayesFit, 2> fits;
  fits[0] = bayes_fit(levels, trials, positives, criterion, binomial_model, keep);
  if (fits[0].status != BayesStatus::ok) {
    fits[0].model = model;
    fits[0].grid_state.reset();
    return std::move(fits[0]);
  }
  fits[1] = bayes_fit(levels, trials, positives, criterion, beta_model, keep);
  if (fits[1].status != BayesStatus::ok) return std::move(fits[1]);

  // The posterior probability of each model, from the log of the posterior
  // odds of the binomial one.
  const double log_odds = std::log(BINOMIAL_PRIOR / (1.0 - BINOMIAL_PRIOR)) +
                          (fits[0].log_evidence - fits[1].log_evidence);
  std::array<double, 2> w;
  if (log_odds > 0) {
    w[1] = std::exp(-log_odds) / (1.0 + std::exp(-log_odds));
    w[0] = 1.0 - w[1];
  } else {
    w[0] = std::exp(log_odds) / (1.0 + std::exp(log_odds));
    w[1] = 1.0 - w[0];
  }
  const std::size_t lead_index = w[0] >= 0.5 ? 0 : 1;
  const BayesFit& lead = fits[lead_index];

  BayesFit fit;
  fit.status = BayesStatus::ok;
  fit.model = model;
  fit.criterion = criterion;
  fit.binomial_weight = w[0];
  const double top = std::max(fits[0].log_evidence, fits[1].log_evidence);
  fit.log_evidence = top + std::log(BINOMIAL_PRIOR * std::exp(fits[0].log_evidence - top) +
                                    (1.0 - BINOMIAL_PRIOR) * std::exp(fits[1].log_evidence - top));
  fit.log_posterior_at_maximum = lead.log_posterior_at_maximum;
  // An estimate of the mixture: the lead model's value at its maximum, the
  // mixture of the models' marginals of positive weight.
  auto mixed = [&](BayesEstimate BayesFit::*field, const std::array<double, 2>& weights) {
    std::vector<const Marginal*> marginals;
    std::vector<double> positive;
    for (std::size_t i = 0; i < fits.size(); ++i)
      if (!(fits[i].*field).marginal.mass.empty() && weights[i] > 0) {
        marginals.push_back(&(fits[i].*field).marginal);
        positive.push_back(weights[i]);
      }
    if (marginals.empty()) return lead.*field;  // fixed: the same value in both
    BayesEstimate e;
    e.at_maximum = (lead.*field).at_maximum;
    e.marginal = mix_marginals(marginals, positive);
    e.interval = credible_summary(e.marginal);
    return e;
  };
  fit.midpoint = mixed(&BayesFit::midpoint, w);
  fit.width = mixed(&BayesFit::width, w);
  fit.gradient = mixed(&BayesFit::gradient, w);
  fit.inverse_gradient = mixed(&BayesFit::inverse_gradient, w);
  fit.lapse = mixed(&BayesFit::lapse, w);
  fit.guess = mixed(&BayesFit::guess, w);
  // Eta: the atom at 0 and the beta-binomial model's marginal.
  fit.eta = fits[1].eta;
  fit.eta.at_maximum = lead_index == 0 ? 0.0 : fits[1].eta.at_maximum;
  fit.eta.interval = atom_summary(fits[1].eta.marginal, w[0]);
  // The threshold's posterior is conditional on its being defined in each
  // model.
  std::array<double, 2> defined;
  fit.threshold_undefined = 0.0;
  for (std::size_t i = 0; i < fits.size(); ++i) {
    fit.threshold_undefined += w[i] * fits[i].threshold_undefined;
    defined[i] = w[i] * (1.0 - fits[i].threshold_undefined);
  }
  fit.threshold = mixed(&BayesFit::threshold, defined);

  // The cautions, as bayes_fit gives them.
  const BayesPriors& priors = fits[1].priors;
  const double lo = to_scale(model.scale, fit.threshold.interval.lower95);
  const double hi = to_scale(model.scale, fit.threshold.interval.upper95);
  const double overlap = std::min(hi, priors.midpoint_high) - std::max(lo, priors.midpoint_low);
  fit.prior_dominates_threshold = overlap > 0.5 * (priors.midpoint_high - priors.midpoint_low);
  fit.overdispersed = fit.eta.interval.median > 0.2;

  std::array<BandGrid, 2> grids;
  for (std::size_t i = 0; i < fits.size(); ++i) {
    const BayesGridState& g = *fits[i].grid_state;
    grids[i] = BandGrid{&g.box, &g.masses, w[i] / total_of(g.masses.four)};
  }
  const BayesPoint best{lead.midpoint.at_maximum, lead.width.at_maximum, lead.lapse.at_maximum,
                        lead.guess.at_maximum, fit.eta.at_maximum};
  fit.curve = curve_band(fits[1].grid_state->problem, grids, best, settings.curve_points,
                         settings.threads);
  fit.grid_points = fits[0].grid_points + fits[1].grid_points;
  fit.priors = priors;
  for (int k = 0; k < 5; ++k) fit.grid[k] = fits[1].grid[k];
  return fit;
}

}  // namespace tarnwick
