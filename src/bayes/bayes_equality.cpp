// The Bayes factor of equal thresholds or widths (bayes_equality.h).
#include "bayes/bayes_equality.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bayes/marginal.h"
#include "bayes/prior.h"
#include "bayes/psychometric.h"

namespace tarnwick {

namespace {

// Cells of the grid of the prior of (w, lapse, guess) that the threshold's
// prior averages over: WIDTH_CELLS of w, RATE_CELLS of each free rate.
constexpr int WIDTH_CELLS = 192;
constexpr int RATE_CELLS = 24;

// A density tabulated at count + 1 equal steps over [low, high], 0 beyond,
// read by linear interpolation.
struct Table {
  double low = 0, high = 0;
  std::vector<double> value;
  double at(double x) const {
    if (!(x >= low && x <= high) || value.size() < 2) return 0.0;
    const double u = (x - low) / (high - low) * static_cast<double>(value.size() - 1);
    const std::size_t i = std::min(static_cast<std::size_t>(u), value.size() - 2);
    const double f = u - static_cast<double>(i);
    return value[i] + f * (value[i + 1] - value[i]);
  }
};

// The normalised density of a prior given by its logarithm on [low, high]:
// its values at the table's points over the midpoint rule's integral.
template <class LogDensity>
Table prior_table(double low, double high, const LogDensity& log_density) {
  Table t;
  t.low = low;
  t.high = high;
  const double h = (high - low) / PRIOR_CELLS;
  double integral = 0;
  for (int i = 0; i < PRIOR_CELLS; ++i) integral += std::exp(log_density(low + (i + 0.5) * h)) * h;
  t.value.resize(PRIOR_CELLS + 1);
  for (int i = 0; i <= PRIOR_CELLS; ++i) {
    const double v = std::exp(log_density(low + i * h));
    t.value[static_cast<std::size_t>(i)] = integral > 0 && std::isfinite(v) ? v / integral : 0.0;
  }
  return t;
}

// The nodes and normalised weights of a rate's prior: one node where it is
// fixed, else RATE_CELLS equal cells over [0, high].
void rate_nodes(bool free, double fixed, double high, double a, double b,
                std::vector<double>& node, std::vector<double>& weight) {
  if (!free) {
    node = {fixed};
    weight = {1.0};
    return;
  }
  const double h = high / RATE_CELLS;
  double sum = 0;
  for (int i = 0; i < RATE_CELLS; ++i) {
    node.push_back((i + 0.5) * h);
    weight.push_back(std::exp(log_prior_rate(node.back(), high, a, b)));
    sum += weight.back();
  }
  for (double& w : weight) w /= sum;
}

// The prior of the threshold t = m + w k(lapse, guess): the prior of m at
// t - shift, averaged over the shifts w k of the grid of (w, lapse, guess)
// with their prior weights (summing to the share with a threshold).
struct ThresholdPrior {
  Table midpoint;
  std::vector<double> shift, weight;
  double defined = 0;  // the prior share of (w, lapse, guess) with a threshold
  double density(double t) const {
    double sum = 0;
    for (std::size_t i = 0; i < shift.size(); ++i) sum += weight[i] * midpoint.at(t - shift[i]);
    return sum;
  }
};

ThresholdPrior threshold_prior(const BayesFit& fit) {
  const BayesPriors& p = fit.priors;
  const BayesModel& model = fit.model;
  ThresholdPrior prior;
  prior.midpoint = prior_table(p.midpoint_low, p.midpoint_high,
                               [&](double m) { return log_prior_midpoint(p, m); });
  std::vector<double> lapse, lapse_weight, guess, guess_weight;
  rate_nodes(model.fit_lapse, model.lapse, p.lapse_high, p.lapse_a, p.lapse_b, lapse, lapse_weight);
  rate_nodes(model.fit_guess, model.guess, p.guess_high, p.guess_a, p.guess_b, guess, guess_weight);
  const SigmoidScale scale = sigmoid_scale(model.sigmoid);
  // k at each pair of rates (NaN where the criterion is out of reach).
  std::vector<double> k, k_weight;
  for (std::size_t a = 0; a < lapse.size(); ++a)
    for (std::size_t b = 0; b < guess.size(); ++b) {
      const double value = threshold_at(model.sigmoid, scale, fit.criterion, 0.0, 1.0, guess[b], lapse[a]);
      if (!std::isfinite(value)) continue;
      k.push_back(value);
      k_weight.push_back(lapse_weight[a] * guess_weight[b]);
    }
  const double h = (p.width_high - p.width_low) / WIDTH_CELLS;
  std::vector<double> width(WIDTH_CELLS), width_weight(WIDTH_CELLS);
  double sum = 0;
  for (int j = 0; j < WIDTH_CELLS; ++j) {
    width[static_cast<std::size_t>(j)] = p.width_low + (j + 0.5) * h;
    width_weight[static_cast<std::size_t>(j)] = std::exp(log_prior_width(p, width[static_cast<std::size_t>(j)]));
    sum += width_weight[static_cast<std::size_t>(j)];
  }
  for (std::size_t j = 0; j < width.size(); ++j) {
    if (!(sum > 0) || width_weight[j] == 0) continue;
    for (std::size_t i = 0; i < k.size(); ++i) {
      prior.shift.push_back(width[j] * k[i]);
      prior.weight.push_back(width_weight[j] / sum * k_weight[i]);
      prior.defined += prior.weight.back();
    }
  }
  return prior;
}

// The posterior's mass on [a, b] (on the sigmoid's scale) of a marginal of
// the level (the threshold) or of the parameter itself (the width).
double mass_between(const Marginal& m, LevelScale scale, bool of_level, double a, double b) {
  if (of_level) return marginal_cdf(m, to_level(scale, b)) - marginal_cdf(m, to_level(scale, a));
  return marginal_cdf(m, b) - marginal_cdf(m, a);
}

}  // namespace

double threshold_prior_density(const BayesFit& fit, double t) {
  return threshold_prior(fit).density(t);
}

BayesEquality bayes_equality(std::span<const BayesFit* const> fits, EqualParameter parameter) {
  BayesEquality result;
  const bool threshold = parameter == EqualParameter::threshold;
  if (fits.size() < 2) return result;
  // The span of the conditions' marginals on the sigmoid's scale.
  double low = INFINITY, high = -INFINITY;
  for (const BayesFit* f : fits) {
    const Marginal& m = threshold ? f->threshold.marginal : f->width.marginal;
    if (f->status != BayesStatus::ok || m.mass.empty()) return result;
    const double a = threshold ? to_scale(f->model.scale, m.low) : m.low;
    const double b = threshold ? to_scale(f->model.scale, m.high) : m.high;
    if (!std::isfinite(a) || !std::isfinite(b)) return result;
    low = std::min(low, a);
    high = std::max(high, b);
  }
  if (!(high > low)) return result;
  // Each condition's prior at PRIOR_POINTS points over the span, and the
  // mean prior of the common value, a proper density.
  const std::size_t n = fits.size();
  std::vector<Table> prior(n);
  Table common{low, high, std::vector<double>(PRIOR_POINTS, 0.0)};
  double defined = 0;
  for (std::size_t c = 0; c < n; ++c) {
    const BayesFit& f = *fits[c];
    prior[c] = Table{low, high, std::vector<double>(PRIOR_POINTS)};
    if (threshold) {
      const ThresholdPrior tp = threshold_prior(f);
      for (int i = 0; i < PRIOR_POINTS; ++i)
        prior[c].value[static_cast<std::size_t>(i)] = tp.density(low + (high - low) * i / (PRIOR_POINTS - 1));
      defined += tp.defined;
    } else {
      const Table w = prior_table(f.priors.width_low, f.priors.width_high,
                                  [&](double x) { return log_prior_width(f.priors, x); });
      for (int i = 0; i < PRIOR_POINTS; ++i)
        prior[c].value[static_cast<std::size_t>(i)] = w.at(low + (high - low) * i / (PRIOR_POINTS - 1));
      defined += 1.0;
    }
    for (int i = 0; i < PRIOR_POINTS; ++i)
      common.value[static_cast<std::size_t>(i)] += prior[c].value[static_cast<std::size_t>(i)];
  }
  if (!(defined > 0)) return result;
  for (double& v : common.value) v /= defined;
  // The midpoint rule over the bins; each condition's share with a value
  // (1 - threshold_undefined) scales its posterior.
  const double h = (high - low) / EQUALITY_BINS;
  double integral = 0;
  for (int j = 0; j < EQUALITY_BINS; ++j) {
    const double a = low + j * h, b = low + (j + 1) * h, centre = low + (j + 0.5) * h;
    double term = common.at(centre) * h;
    for (std::size_t c = 0; c < n && term > 0; ++c) {
      const BayesFit& f = *fits[c];
      const Marginal& m = threshold ? f.threshold.marginal : f.width.marginal;
      const double share = threshold ? 1.0 - f.threshold_undefined : 1.0;
      const double pi = prior[c].at(centre);
      const double mass = std::max(0.0, mass_between(m, f.model.scale, threshold, a, b));
      term = pi > 0 ? term * share * mass / h / pi : 0.0;
    }
    integral += term;
  }
  if (!(integral > 0) || !std::isfinite(integral)) return result;
  result.made = true;
  result.log10_bayes_factor = std::log10(integral);
  result.probability_equal = integral / (1.0 + integral);
  return result;
}

}  // namespace tarnwick
