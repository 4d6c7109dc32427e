// The posterior of conditions with shared parameters (bayes_shared.h).
#include "bayes/bayes_shared.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "bayes/eta_mixture.h"
#include "bayes/grid_masses.h"
#include "bayes/grid_posterior.h"
#include "bayes/marginal.h"
#include "bayes/prior.h"
#include "bayes/threshold_marginal.h"

namespace tarnwick {

namespace {

constexpr double MINUS_INFINITY = -std::numeric_limits<double>::infinity();
// Cells of the midpoint rule that normalises a shared parameter's prior.
constexpr int NORMALISING_CELLS = 4096;
// The posterior's 15.87 % and 84.13 % points, whose half distance is the SD.
constexpr double BELOW_ONE_SD = 0.15865525393145707;
constexpr double ABOVE_ONE_SD = 0.8413447460685429;

// The log prior of shared dimension k at x as the grid adds it (not
// normalised).
double log_prior_of(int k, const BayesPriors& p, double x) {
  if (k == WIDTH) return log_prior_width(p, x);
  if (k == LAPSE) return log_prior_rate(x, p.lapse_high, p.lapse_a, p.lapse_b);
  return log_prior_rate(x, p.guess_high, p.guess_a, p.guess_b);
}

// The logarithm of that prior's integral over its support.
double log_normaliser(int k, const BayesPriors& p) {
  const double low = k == WIDTH ? p.width_low : 0.0;
  const double high = k == WIDTH ? p.width_high : k == LAPSE ? p.lapse_high : p.guess_high;
  const double h = (high - low) / NORMALISING_CELLS;
  double sum = 0;
  for (int i = 0; i < NORMALISING_CELLS; ++i) sum += std::exp(log_prior_of(k, p, low + (i + 0.5) * h));
  return std::log(sum * h);
}

BayesEstimate estimate_from(Marginal marginal, double at_maximum) {
  BayesEstimate e;
  e.at_maximum = at_maximum;
  if (marginal.mass.empty()) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    e.interval = {nan, nan, nan, nan, nan};
    return e;
  }
  e.interval = credible_summary(marginal);
  e.sd = 0.5 * (marginal_quantile(marginal, ABOVE_ONE_SD) - marginal_quantile(marginal, BELOW_ONE_SD));
  e.marginal = std::move(marginal);
  return e;
}

// One condition on its grid with the shared axes: the masses of its nodes
// of (m, w, lapse, guess) with the shared parameters' own prior taken out,
// and the logarithm of L_c at each node of the shared axes.
struct ConditionGrid {
  GridBox box;
  std::vector<double> four;
  std::vector<double> log_likelihood;  // by shared node
  double top = 0;  // the masses are exp(value - top) times the cells
};

}  // namespace

BayesSharedFit bayes_shared_fit(std::span<const BayesProblem* const> problems,
                                std::span<const BayesFit* const> fits, unsigned shared,
                                int threads, int width_nodes, int rate_nodes) {
  BayesSharedFit result;
  const std::size_t conditions = fits.size();
  if (conditions < 2 || problems.size() != conditions) return result;
  const bool share[5] = {false, (shared & BAYES_SHARED_WIDTH) != 0, (shared & BAYES_SHARED_LAPSE) != 0,
                         (shared & BAYES_SHARED_GUESS) != 0, false};
  // The shared axes: over the union of the fine boxes, cells equal in
  // asinh((x - centre) / scale), centre the mean of the conditions' own
  // posterior medians and scale the narrowest of their 95 % intervals, as
  // the joint posterior is narrower than any condition's own.
  std::array<GridAxis, 5> common{};
  for (int k = 1; k <= 3; ++k) {
    if (!share[k]) continue;
    double low = INFINITY, high = -INFINITY, centre = 0, scale = INFINITY;
    for (const BayesFit* f : fits) {
      if (f->status != BayesStatus::ok || f->grid[k].nodes < 2) return result;
      low = std::min(low, f->grid[k].low);
      high = std::max(high, f->grid[k].high);
      const CredibleSummary& own = (k == WIDTH ? f->width : k == LAPSE ? f->lapse : f->guess).interval;
      centre += own.median / static_cast<double>(conditions);
      scale = std::min(scale, own.upper95 - own.lower95);
    }
    if (!(scale > 0) || !std::isfinite(scale) || !std::isfinite(centre)) return result;
    common[static_cast<std::size_t>(k)] =
        GridAxis{low, high, k == WIDTH ? width_nodes : rate_nodes, centre, scale};
  }
  std::array<int, 5> shared_count{1, 1, 1, 1, 1};
  for (int k = 1; k <= 3; ++k)
    if (share[k]) shared_count[static_cast<std::size_t>(k)] = common[static_cast<std::size_t>(k)].count;
  const std::size_t shared_nodes =
      static_cast<std::size_t>(shared_count[1]) * shared_count[2] * shared_count[3];
  // The widths of the shared cells of each shared node, the weight of its
  // mass in the midpoint rule.
  auto shared_index = [&](std::size_t s) {
    return std::array<int, 4>{0, static_cast<int>(s / (shared_count[2] * shared_count[3])),
                              static_cast<int>(s / shared_count[3] % shared_count[2]),
                              static_cast<int>(s % shared_count[3])};
  };
  std::vector<double> shared_cells(shared_nodes, 1.0);
  for (std::size_t s = 0; s < shared_nodes; ++s) {
    const std::array<int, 4> index = shared_index(s);
    for (int k = 1; k <= 3; ++k)
      if (share[k]) shared_cells[s] *= common[static_cast<std::size_t>(k)].cell(index[static_cast<std::size_t>(k)]);
  }
  // The common prior of the shared parameters at each shared node: the
  // product over them of the mean of the conditions' normalised priors.
  std::vector<double> log_common(shared_nodes, 0.0);
  std::vector<std::array<double, 4>> log_own(conditions);  // normalisers per condition
  for (std::size_t c = 0; c < conditions; ++c)
    for (int k = 1; k <= 3; ++k)
      log_own[c][static_cast<std::size_t>(k)] = share[k] ? log_normaliser(k, fits[c]->priors) : 0.0;
  for (std::size_t s = 0; s < shared_nodes; ++s) {
    const int index[4] = {0, static_cast<int>(s / (shared_count[2] * shared_count[3])),
                          static_cast<int>(s / shared_count[3] % shared_count[2]),
                          static_cast<int>(s % shared_count[3])};
    for (int k = 1; k <= 3; ++k) {
      if (!share[k]) continue;
      const double x = common[static_cast<std::size_t>(k)].node(index[k]);
      double mean = 0;
      for (std::size_t c = 0; c < conditions; ++c)
        mean += std::exp(log_prior_of(k, fits[c]->priors, x) - log_own[c][static_cast<std::size_t>(k)]);
      log_common[s] += std::log(mean / static_cast<double>(conditions));
    }
  }
  // Each condition's grid.
  std::vector<ConditionGrid> grids(conditions);
  for (std::size_t c = 0; c < conditions; ++c) {
    const BayesProblem& problem = *problems[c];
    const BayesFit& fit = *fits[c];
    ConditionGrid& g = grids[c];
    for (int k = 0; k < 5; ++k) {
      const BayesGridAxis& a = fit.grid[k];
      g.box.axes[static_cast<std::size_t>(k)] =
          share[k] ? common[static_cast<std::size_t>(k)] : GridAxis{a.low, a.high, a.nodes, a.centre, a.scale};
    }
    const bool mixture = problem.model.fit_eta && problem.model.eta_mixture;
    GridValues values, binomial;
    grid_log_posterior(problem, g.box, threads, values, mixture ? &binomial : nullptr);
    std::array<int, 5> n;
    for (int k = 0; k < 5; ++k) n[static_cast<std::size_t>(k)] = g.box.axes[static_cast<std::size_t>(k)].count;
    // The shared parameters' own log prior at each node of (w, lapse,
    // guess), taken out of the values.
    const std::size_t rates = static_cast<std::size_t>(n[2]) * n[3];
    std::vector<double> own_prior(static_cast<std::size_t>(n[1]) * rates, 0.0);
    for (int b = 0; b < n[1]; ++b)
      for (int l = 0; l < n[2]; ++l)
        for (int d = 0; d < n[3]; ++d) {
          double sum = 0;
          const int index[4] = {0, b, l, d};
          for (int k = 1; k <= 3; ++k)
            if (share[k]) sum += log_prior_of(k, fit.priors, g.box.axes[static_cast<std::size_t>(k)].node(index[k]));
          own_prior[(static_cast<std::size_t>(b) * n[2] + l) * n[3] + d] = sum;
        }
    auto value_less_prior = [&](double v, std::size_t node) {
      const double p = own_prior[node];
      return p == MINUS_INFINITY || v == MINUS_INFINITY ? MINUS_INFINITY : v - p;
    };
    const std::size_t four_size = static_cast<std::size_t>(n[0]) * n[1] * rates;
    g.top = MINUS_INFINITY;
    for (std::size_t q = 0; q < four_size; ++q) {
      const std::size_t node = q % (static_cast<std::size_t>(n[1]) * rates);
      for (int e = 0; e < n[4]; ++e)
        g.top = std::max(g.top, value_less_prior(values.values[q * n[4] + e], node));
      if (mixture) g.top = std::max(g.top, value_less_prior(binomial.values[q], node));
    }
    if (!std::isfinite(g.top)) return result;
    // The masses, by the midpoint rule with each cell's width.
    std::array<std::vector<double>, 5> cell;
    for (int k = 0; k < 5; ++k)
      for (int j = 0; j < n[static_cast<std::size_t>(k)]; ++j)
        cell[static_cast<std::size_t>(k)].push_back(g.box.axes[static_cast<std::size_t>(k)].cell(j));
    g.four.assign(four_size, 0.0);
    std::vector<double> likelihood(shared_nodes, 0.0);
    std::size_t q = 0;
    for (int a = 0; a < n[0]; ++a)
      for (int b = 0; b < n[1]; ++b)
        for (int l = 0; l < n[2]; ++l)
          for (int d = 0; d < n[3]; ++d, ++q) {
            const std::size_t node = (static_cast<std::size_t>(b) * n[2] + l) * n[3] + d;
            // The volume of the node's cells in the axes that are not shared.
            double volume = cell[0][static_cast<std::size_t>(a)];
            if (!share[1]) volume *= cell[1][static_cast<std::size_t>(b)];
            if (!share[2]) volume *= cell[2][static_cast<std::size_t>(l)];
            if (!share[3]) volume *= cell[3][static_cast<std::size_t>(d)];
            double beta = 0;
            for (int e = 0; e < n[4]; ++e)
              beta += std::exp(value_less_prior(values.values[q * n[4] + e], node) - g.top) *
                      cell[4][static_cast<std::size_t>(e)];
            double mass = beta * volume;
            if (mixture)
              mass = BINOMIAL_PRIOR * std::exp(value_less_prior(binomial.values[q], node) - g.top) * volume +
                     (1.0 - BINOMIAL_PRIOR) * mass;
            g.four[q] = mass;
            const std::size_t s =
                (static_cast<std::size_t>(share[1] ? b : 0) * shared_count[2] + (share[2] ? l : 0)) *
                    shared_count[3] +
                (share[3] ? d : 0);
            likelihood[s] += mass;
          }
    g.log_likelihood.resize(shared_nodes);
    for (std::size_t s = 0; s < shared_nodes; ++s)
      g.log_likelihood[s] = likelihood[s] > 0 ? std::log(likelihood[s]) + g.top : MINUS_INFINITY;
  }
  // The shared parameters' posterior on their nodes (equal cells).
  std::vector<double> log_posterior(shared_nodes);
  double top = MINUS_INFINITY;
  for (std::size_t s = 0; s < shared_nodes; ++s) {
    double v = log_common[s];
    for (const ConditionGrid& g : grids) v += g.log_likelihood[s];
    log_posterior[s] = v;
    top = std::max(top, v);
  }
  if (!std::isfinite(top)) return result;
  std::array<std::vector<double>, 4> axis_mass;
  for (int k = 1; k <= 3; ++k) axis_mass[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(shared_count[static_cast<std::size_t>(k)]), 0.0);
  std::size_t best = 0;
  for (std::size_t s = 0; s < shared_nodes; ++s) {
    const double mass = std::exp(log_posterior[s] - top) * shared_cells[s];
    if (log_posterior[s] > log_posterior[best]) best = s;
    axis_mass[1][s / (shared_count[2] * shared_count[3])] += mass;
    axis_mass[2][s / shared_count[3] % shared_count[2]] += mass;
    axis_mass[3][s % shared_count[3]] += mass;
  }
  const int best_index[4] = {0, static_cast<int>(best / (shared_count[2] * shared_count[3])),
                             static_cast<int>(best / shared_count[3] % shared_count[2]),
                             static_cast<int>(best % shared_count[3])};
  BayesEstimate* estimates[4] = {nullptr, &result.width, &result.lapse, &result.guess};
  for (int k = 1; k <= 3; ++k) {
    if (!share[k]) continue;
    const GridAxis& a = common[static_cast<std::size_t>(k)];
    // The density reconstructed in the axis's mapped variable (marginal.h).
    const CellDensity cells = cell_density(axis_mass[static_cast<std::size_t>(k)], a.to_u(a.low), a.to_u(a.high));
    *estimates[k] = estimate_from(
        marginal_from_cdf(a.low, a.high, MARGINAL_BINS,
                          [&](double x) { return cell_density_cdf(cells, a.to_u(x)); }),
        a.node(best_index[k]));
  }
  // Each condition's threshold: its masses times pi(s) prod_(c' != c) L_c'(s).
  for (std::size_t c = 0; c < conditions; ++c) {
    ConditionGrid& g = grids[c];
    std::vector<double> log_factor(shared_nodes);
    double factor_top = MINUS_INFINITY;
    for (std::size_t s = 0; s < shared_nodes; ++s) {
      double v = log_common[s];
      for (std::size_t o = 0; o < conditions; ++o)
        if (o != c) v += grids[o].log_likelihood[s];
      log_factor[s] = v;
      factor_top = std::max(factor_top, v);
    }
    std::vector<double> factor(shared_nodes);
    for (std::size_t s = 0; s < shared_nodes; ++s)
      factor[s] = std::exp(log_factor[s] - factor_top) * shared_cells[s];
    const int n1 = g.box.axes[1].count, n2 = g.box.axes[2].count, n3 = g.box.axes[3].count;
    GridMasses masses;
    masses.four = std::move(g.four);
    for (std::size_t q = 0; q < masses.four.size(); ++q) {
      const int d = static_cast<int>(q % static_cast<std::size_t>(n3));
      const int l = static_cast<int>(q / static_cast<std::size_t>(n3) % static_cast<std::size_t>(n2));
      const int b = static_cast<int>(q / (static_cast<std::size_t>(n3) * n2) % static_cast<std::size_t>(n1));
      const std::size_t s =
          (static_cast<std::size_t>(share[1] ? b : 0) * shared_count[2] + (share[2] ? l : 0)) * shared_count[3] +
          (share[3] ? d : 0);
      masses.four[q] *= factor[s];
    }
    const BayesFit& fit = *fits[c];
    double undefined = 0;
    const double centre = std::isfinite(fit.threshold.interval.median)
                              ? to_scale(fit.model.scale, fit.threshold.interval.median)
                              : fit.midpoint.at_maximum;
    Marginal threshold = threshold_marginal(*problems[c], g.box, masses, centre,
                                            0.25 * fit.width.at_maximum, undefined);
    result.threshold.push_back(estimate_from(std::move(threshold), NAN));
    result.threshold_undefined.push_back(undefined);
  }
  result.made = true;
  return result;
}

}  // namespace tarnwick
