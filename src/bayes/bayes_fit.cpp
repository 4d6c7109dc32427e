// The pipeline of the Bayesian fit of one data set: its steps are described
// in bayes_fit.h.
#include "bayes/bayes_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "bayes/bayes_problem.h"
#include "bayes/curve_band.h"
#include "bayes/eta_mixture.h"
#include "bayes/grid_masses.h"
#include "bayes/grid_posterior.h"
#include "bayes/joint_marginal.h"
#include "bayes/log_posterior.h"
#include "bayes/marginal.h"
#include "bayes/predictive.h"
#include "numerics/nelder_mead.h"
#include "numerics/percentile.h"
#include "bayes/slope_marginal.h"
#include "bayes/threshold_marginal.h"

namespace tarnwick {

namespace {

constexpr double MINUS_INFINITY = -std::numeric_limits<double>::infinity();

// The coarse passes leave out at most TAIL_MASS of a marginal's mass on
// either side (before the margin of one cell).
constexpr double TAIL_MASS = 1e-5;
constexpr int MAX_ZOOMS = 10;
// The least scale of the fine axes' map, as a fraction of the box.
constexpr double MIN_SCALE = 1e-3;
constexpr double ZOOM_SHRINK = 0.8;
// A side of the fine box whose last cell holds more than FACE_MASS moves out.
constexpr double FACE_MASS = 1e-3;
constexpr int MAX_WIDENINGS = 4;
// The gradient's histogram spans all but GRADIENT_TAIL of the width's mass on
// either side; the mass beyond, moved into its end bins, moves no
// probability of a difference by more than twice as much.
constexpr double GRADIENT_TAIL = 1e-3;
// The upper end of eta's grid (its prior vanishes at 1).
constexpr double ETA_HIGH = 0.999;

struct Support {
  std::array<double, 5> low;
  std::array<double, 5> high;
  std::array<bool, 5> free;
};

Support support_of(const BayesProblem& p) {
  const BayesModel& model = p.model;
  Support s;
  // A fixed parameter is one node at its value; with equal asymptotes the
  // guess rate is the lapse rate's node (guess_at), its own axis unused.
  s.low = {p.priors.midpoint_low, model.fit_width ? p.priors.width_low : model.width,
           model.fit_lapse ? 0.0 : model.lapse, model.fit_guess ? 0.0 : model.guess,
           model.fit_eta ? 0.0 : model.eta};
  s.high = {p.priors.midpoint_high, model.fit_width ? p.priors.width_high : model.width,
            model.fit_lapse ? p.priors.lapse_high : model.lapse,
            model.fit_guess ? p.priors.guess_high : model.guess,
            model.fit_eta ? ETA_HIGH : model.eta};
  s.free = {true, model.fit_width, model.fit_lapse, model.fit_guess, model.fit_eta};
  return s;
}

int count_of(const BayesGridSize& size, int dim) {
  const int counts[5] = {size.midpoint, size.width, size.lapse, size.guess, size.eta};
  return std::max(1, counts[dim]);
}

GridBox make_box(const Support& s, const std::array<double, 5>& low,
                 const std::array<double, 5>& high, const BayesGridSize& size) {
  GridBox box;
  for (int k = 0; k < 5; ++k) {
    if (s.free[k])
      box.axes[k] = {low[k], high[k], count_of(size, k)};
    else
      box.axes[k] = {s.low[k], s.low[k], 1};
  }
  return box;
}

// The map of an axis for the next pass: cells equal in asinh((x - median) /
// scale), the median and the scale (the width of the central 95 % / 3.92, a
// standard deviation for a normal law, and wide enough for a skewed one to
// put the 95 % bounds where the cells are still narrow) from this pass's
// marginal.
void set_map(const GridAxis& from, const std::vector<double>& masses, GridAxis& to) {
  const CellDensity cells = cell_density(masses, from.to_u(from.low), from.to_u(from.high));
  const Marginal m = marginal_from_cdf(from.low, from.high, MARGINAL_BINS, [&](double x) {
    return cell_density_cdf(cells, from.to_u(x));
  });
  to.centre = std::clamp(marginal_quantile(m, 0.5), to.low, to.high);
  to.scale = std::max((marginal_quantile(m, 0.975) - marginal_quantile(m, 0.025)) / 3.92,
                      MIN_SCALE * (to.high - to.low));
}

// The coarse passes: the box where the posterior has its mass.  The first
// is on equal cells over the priors' support; each later one on cells mapped
// by the marginals of the one before (set_map), so that a narrow marginal,
// or one against a bound (a lapse rate near 0), is resolved at once.  Each
// side of the next box is the edge of the first cell (from that side) whose
// marginal mass brings the mass beyond it above TAIL_MASS, moved out by one
// cell.  The passes stop when no side moves in by more than a fifth of the
// box; the fine box is the last one, with the last pass's map.
GridBox find_bounds(const BayesProblem& problem, const Support& support,
                    const BayesSettings& settings, bool keep, GridValues& values) {
  GridBox box = make_box(support, support.low, support.high, settings.coarse);
  GridBox next = box;
  for (int pass = 0; pass < MAX_ZOOMS; ++pass) {
    grid_log_posterior(problem, box, settings.threads, values, nullptr, keep);
    if (largest_value(values) == MINUS_INFINITY) break;
    GridMasses masses;
    if (keep)
      masses = grid_masses(box, values, settings.threads);
    else
      grid_masses_again(problem, box, values, nullptr, settings.threads, masses, nullptr);
    bool shrunk = false;
    for (int k = 0; k < 5; ++k) {
      if (!support.free[k]) continue;
      const GridAxis& a = box.axes[k];
      const std::vector<double>& m = masses.axis[k];
      double total = 0.0;
      for (double v : m) total += v;
      int first = 0, last = a.count - 1;
      for (double below = 0.0; first < a.count - 1; ++first) {
        below += m[first];
        if (below > TAIL_MASS * total) break;
      }
      for (double above = 0.0; last > 0; --last) {
        above += m[last];
        if (above > TAIL_MASS * total) break;
      }
      if (last < first) std::swap(first, last);
      GridAxis& b = next.axes[k];
      b.low = std::max(support.low[k], a.edge(first - 1));
      b.high = std::min(support.high[k], a.edge(last + 2));
      if (b.high - b.low < ZOOM_SHRINK * (a.high - a.low)) shrunk = true;
      set_map(a, m, b);
    }
    box = next;
    if (!shrunk || pass == MAX_ZOOMS - 1) break;
  }
  GridBox fine = box;
  for (int k = 0; k < 5; ++k)
    if (support.free[k]) fine.axes[k].count = count_of(settings.fine, k);
  return fine;
}

// The box of the binomial model on the beta-binomial grid: eta one node at
// 0.
GridBox binomial_box(GridBox box) {
  box.axes[ETA] = GridAxis{0.0, 0.0, 1};
  return box;
}

// The fine pass, with the box widened by half on a side whose last cell
// holds more than FACE_MASS of the mass (where it is not the prior's own
// bound).
// With binomial, the binomial model's values and masses too; without keep,
// the values are not kept but computed again for the masses.
GridBox integrate(const BayesProblem& problem, const Support& support,
                  const BayesSettings& settings, bool keep, GridBox box, GridValues& values,
                  GridMasses& masses, GridValues* binomial, GridMasses* binomial_masses) {
  for (int widening = 0;; ++widening) {
    grid_log_posterior(problem, box, settings.threads, values, binomial, keep);
    if (keep) {
      masses = grid_masses(box, values, settings.threads);
      if (binomial)
        *binomial_masses = grid_masses(binomial_box(box), *binomial, settings.threads);
    } else {
      grid_masses_again(problem, box, values, binomial, settings.threads, masses, binomial_masses);
    }
    if (widening == MAX_WIDENINGS) break;
    bool widened = false;
    std::array<double, 5> low, high;
    for (int k = 0; k < 5; ++k) {
      low[k] = box.axes[k].low;
      high[k] = box.axes[k].high;
      if (!support.free[k]) continue;
      const std::vector<double>& m = masses.axis[k];
      double total = 0.0;
      for (double v : m) total += v;
      const double half = 0.5 * (high[k] - low[k]);
      if (m.front() > FACE_MASS * total && low[k] > support.low[k]) {
        low[k] = std::max(support.low[k], low[k] - half);
        widened = true;
      }
      if (m.back() > FACE_MASS * total && high[k] < support.high[k]) {
        high[k] = std::min(support.high[k], high[k] + half);
        widened = true;
      }
    }
    if (!widened) break;
    for (int k = 0; k < 5; ++k) {
      box.axes[k].low = low[k];
      box.axes[k].high = high[k];
    }
  }
  return box;
}

// The log of the integral of the posterior's density over the box by the
// midpoint rule: the masses are the exponentials less the largest value and
// the cells' widths relative to the widest of each axis (grid_masses.h).
double log_evidence_of(const GridBox& box, const GridValues& values, const GridMasses& masses) {
  double total = 0.0;
  for (double v : masses.axis[MIDPOINT]) total += v;
  double log_volume = 0.0;
  for (const GridAxis& a : box.axes) {
    double widest = 0.0;
    for (int j = 0; j < a.count; ++j) widest = std::max(widest, a.cell(j));
    log_volume += std::log(widest);
  }
  return largest_value(values) + std::log(total) + log_volume;
}

BayesEstimate fixed_estimate(double value) {
  return {value, {value, value, value, value, value}, {}};
}

// A fixed quantity as an estimate with a spread: SD 0, every interval the
// value itself (a fixed width's gradient, which the report's spreads show).
BayesEstimate exact_estimate(double value) {
  BayesEstimate e = fixed_estimate(value);
  e.sd = 0.0;
  return e;
}

// The estimate of -x from that of x: the quantiles reflected, the marginal
// mirrored (the gradients of a falling function, formed from its width as
// those of a rising one are).
BayesEstimate negated_estimate(const BayesEstimate& x) {
  BayesEstimate e;
  e.at_maximum = -x.at_maximum;
  const CredibleSummary& c = x.interval;
  e.interval = {-c.median, -c.upper95, -c.lower95, -c.upper90, -c.lower90};
  e.sd = x.sd;
  if (!x.marginal.mass.empty())
    e.marginal = marginal_from_masses(-x.marginal.high, -x.marginal.low,
                                      std::vector<double>(x.marginal.mass.rbegin(),
                                                          x.marginal.mass.rend()));
  return e;
}

BayesEstimate estimate_of(Marginal marginal, double at_maximum) {
  BayesEstimate e;
  e.at_maximum = at_maximum;
  if (marginal.mass.empty()) {  // no posterior to summarise
    const double nan = std::numeric_limits<double>::quiet_NaN();
    e.interval = {nan, nan, nan, nan, nan};
    return e;
  }
  e.interval = credible_summary(marginal);
  e.sd = 0.5 * (marginal_quantile(marginal, ABOVE_ONE_SD) -
                marginal_quantile(marginal, BELOW_ONE_SD));
  e.marginal = std::move(marginal);
  return e;
}

// The estimate of 1/x from that of x > 0, with the marginal of 1/x given:
// the quantiles of 1/x are the reciprocals of those of x (its p-quantile is
// 1 over x's (1 - p)-quantile), as under any decreasing transform, so that
// the two intervals and SDs are each other's images whatever the bins of
// either histogram.
BayesEstimate reciprocal_estimate(const BayesEstimate& x, Marginal marginal, double at_maximum) {
  BayesEstimate e;
  e.at_maximum = at_maximum;
  const CredibleSummary& c = x.interval;
  e.interval = {1.0 / c.median, 1.0 / c.upper95, 1.0 / c.lower95, 1.0 / c.upper90,
                1.0 / c.lower90};
  e.sd = 0.5 * (1.0 / marginal_quantile(x.marginal, BELOW_ONE_SD) -
                1.0 / marginal_quantile(x.marginal, ABOVE_ONE_SD));
  e.marginal = std::move(marginal);
  return e;
}

CellDensity axis_density(const GridAxis& axis, const std::vector<double>& masses) {
  return cell_density(masses, axis.to_u(axis.low), axis.to_u(axis.high));
}

Marginal axis_marginal(const GridAxis& axis, const std::vector<double>& masses) {
  const CellDensity cells = axis_density(axis, masses);
  return marginal_from_cdf(axis.low, axis.high, MARGINAL_BINS,
                           [&](double x) { return cell_density_cdf(cells, axis.to_u(x)); });
}

// The marginals of one pass of the grid: of m, w, the rates and eta from
// the cells' masses, of the gradient and 1/gradient as transforms of w's,
// and the threshold's (on the bins of threshold_bins where given).
struct PassMarginals {
  Marginal midpoint, width, gradient, inverse_gradient, lapse, guess, eta, threshold;
  double undefined = 0.0;  // the threshold's share with no threshold
};

void width_marginals(const BayesProblem& problem, const GridBox& box, const GridMasses& masses,
                     const PassMarginals* bins, PassMarginals& m);

PassMarginals pass_marginals(const BayesProblem& problem, const GridBox& box,
                             const GridMasses& masses, double threshold_centre,
                             double threshold_scale, const PassMarginals* bins) {
  const BayesModel& model = problem.model;
  PassMarginals m;
  m.midpoint = axis_marginal(box.axes[MIDPOINT], masses.axis[MIDPOINT]);
  if (model.fit_width) width_marginals(problem, box, masses, bins, m);
  if (model.fit_lapse) m.lapse = axis_marginal(box.axes[LAPSE], masses.axis[LAPSE]);
  if (model.fit_guess) m.guess = axis_marginal(box.axes[GUESS], masses.axis[GUESS]);
  if (model.fit_eta) m.eta = axis_marginal(box.axes[ETA], masses.axis[ETA]);
  const Marginal* threshold_bins =
      bins != nullptr && !bins->threshold.mass.empty() ? &bins->threshold : nullptr;
  m.threshold = threshold_marginal(problem, box, masses, threshold_centre, threshold_scale,
                                   m.undefined, threshold_bins);
  return m;
}

// The marginals of the width, the gradient and 1/gradient (of a rising
// function: a falling one's gradients are their negatives, formed at the
// end).
void width_marginals(const BayesProblem& problem, const GridBox& box, const GridMasses& masses,
                     const PassMarginals* bins, PassMarginals& m) {
  const GridAxis& aw = box.axes[WIDTH];
  const CellDensity width_cells = axis_density(aw, masses.axis[WIDTH]);
  m.width = axis_marginal(aw, masses.axis[WIDTH]);
  const double span = std::fabs(problem.scale.span);
  // The gradient's histogram, for its differences and its density: on the
  // image of the width's central mass, all but GRADIENT_TAIL on either side,
  // with the mass beyond in the end bins (or on the bins of the pass given).
  // The image of the whole box, span / w for w down to the box's low end,
  // would put all the mass into the first few bins where that end is close
  // to 0 (levels over many decades).
  double b_low, b_high;
  if (bins != nullptr) {
    b_low = bins->gradient.low;
    b_high = bins->gradient.high;
  } else {
    b_low = span / marginal_quantile(m.width, 1.0 - GRADIENT_TAIL);
    b_high = span / marginal_quantile(m.width, GRADIENT_TAIL);
  }
  m.gradient = marginal_from_cdf(b_low, b_high, MARGINAL_BINS, [&](double b) {
    if (b <= b_low) return 0.0;
    if (b >= b_high) return 1.0;
    return 1.0 - cell_density_cdf(width_cells, aw.to_u(span / b));
  });
  m.inverse_gradient = marginal_from_cdf(aw.low / span, aw.high / span, MARGINAL_BINS, [&](double v) {
    return cell_density_cdf(width_cells, aw.to_u(v * span));
  });
}

// Every free axis of an even number of nodes, 4 at least: halved, its
// cells are twice as wide in its mapped variable.
bool halvable(const GridBox& box) {
  for (const GridAxis& a : box.axes)
    if (!a.fixed() && (a.count < 4 || a.count % 2 != 0)) return false;
  return true;
}

// Richardson's extrapolation of the marginals of two passes over the same
// box, the second on cells twice as wide: the error of the midpoint rule
// and of the marginals' reconstruction falls as the square of the cells'
// width, so that each bin's mass F + (F - F_half) / 3 cancels its leading
// term (L. F. Richardson, 1911, Philosophical Transactions of the Royal
// Society A 210, 307-357; the deferred approach to the limit of
// Richardson and Gaunt, 1927, ibid. 226, 299-361).  A bin whose
// extrapolated mass comes out below 0, where the two passes disagree by
// more than the mass itself (in the far tails), has none.
Marginal extrapolated(const Marginal& fine, const Marginal& coarse) {
  if (fine.mass.empty() || fine.mass.size() != coarse.mass.size()) return fine;
  std::vector<double> mass(fine.mass.size());
  for (std::size_t j = 0; j < mass.size(); ++j)
    mass[j] = std::max(0.0, fine.mass[j] + (fine.mass[j] - coarse.mass[j]) / 3.0);
  return marginal_from_masses(fine.low, fine.high, std::move(mass));
}

PassMarginals extrapolated(const PassMarginals& fine, const PassMarginals& coarse) {
  PassMarginals m;
  m.midpoint = extrapolated(fine.midpoint, coarse.midpoint);
  m.width = extrapolated(fine.width, coarse.width);
  m.gradient = extrapolated(fine.gradient, coarse.gradient);
  m.inverse_gradient = extrapolated(fine.inverse_gradient, coarse.inverse_gradient);
  // The rates' and eta's from the fine pass alone: on their 5 nodes the
  // half pass is not yet in the limit where the error falls as the square
  // (extrapolated, a lapse rate's 97.5 % point moved 2 % of its interval's
  // width away from that of a grid twice as fine).
  m.lapse = fine.lapse;
  m.guess = fine.guess;
  m.eta = fine.eta;
  m.threshold = extrapolated(fine.threshold, coarse.threshold);
  // The share without a threshold depends on the rates alone: the fine
  // pass's, as for their marginals.
  m.undefined = fine.undefined;
  return m;
}

// The best node of the fine pass polished by the simplex method.
BayesPoint maximum_of(const BayesProblem& p, const Support& support, const GridBox& box,
                      const GridValues& values) {
  const std::size_t best_index = values.best;
  std::array<double, 5> start;
  std::size_t rest = best_index;
  for (int k = 4; k >= 0; --k) {
    const int n = box.axes[k].count;
    start[k] = box.axes[k].node(static_cast<int>(rest % n));
    rest /= n;
  }
  std::vector<int> dims;
  for (int k = 0; k < 5; ++k)
    if (support.free[k]) dims.push_back(k);
  std::vector<double> x, step, low, high, tolerance;
  std::array<int, 5> at;
  rest = best_index;
  for (int k = 4; k >= 0; --k) {
    at[k] = static_cast<int>(rest % box.axes[k].count);
    rest /= box.axes[k].count;
  }
  for (int k : dims) {
    const double cell = box.axes[k].cell(at[k]);
    x.push_back(start[k]);
    step.push_back(cell);
    low.push_back(support.low[k]);
    high.push_back(support.high[k]);
    tolerance.push_back(1e-6 * cell);
  }
  auto point_of = [&](std::span<const double> v) {
    std::array<double, 5> all = start;
    for (std::size_t j = 0; j < dims.size(); ++j) all[dims[j]] = v[j];
    return BayesPoint{all[0], all[1], all[2], all[3], all[4]};
  };
  nelder_mead([&](std::span<const double> v) { return -bayes_log_posterior(p, point_of(v)); },
              x, step, low, high, tolerance, 1e-10, 4000);
  const BayesPoint polished = point_of(x);
  // The grid's node stands if the polish did not improve on it.
  const BayesPoint grid_best = point_of(std::vector<double>(
      [&] {
        std::vector<double> v;
        for (int k : dims) v.push_back(start[k]);
        return v;
      }()));
  return bayes_log_posterior(p, polished) >= bayes_log_posterior(p, grid_best) ? polished
                                                                               : grid_best;
}

// Whether the function with these rates crosses the criterion.
Crossing crossing_of(double criterion, double guess, double lapse) {
  if (!(criterion > guess)) return Crossing::stays_above;
  if (!(criterion < 1.0 - lapse)) return Crossing::stays_below;
  return Crossing::crosses;
}

}  // namespace

BayesFit bayes_fit(std::span<const double> levels, std::span<const int> trials,
                   std::span<const int> positives, double criterion, const BayesModel& model,
                   const BayesSettings& settings) {
  BayesFit fit;
  fit.model = model;
  fit.criterion = criterion;
  BayesProblem problem;
  fit.status = prepare_bayes_problem(levels, trials, positives, criterion, model, problem);
  if (fit.status != BayesStatus::ok) return fit;

  const Support support = support_of(problem);
  GridValues values;
  const bool keep = settings.keep_values || settings.figure_views;
  GridBox box = find_bounds(problem, support, settings, keep, values);
  GridMasses masses;
  // The mixture prior: the binomial model's values and masses on the same
  // grid.
  const bool mixture = model.fit_eta && model.eta_mixture;
  GridValues binomial_values;
  GridValues* binomial = mixture ? &binomial_values : nullptr;
  GridMasses masses0;
  box = integrate(problem, support, settings, keep, box, values, masses, binomial, &masses0);
  fit.grid_points = static_cast<long>(box.size());
  fit.log_evidence = log_evidence_of(box, values, masses);
  fit.priors = problem.priors;
  for (int k = 0; k < 5; ++k) {
    const GridAxis& a = box.axes[static_cast<std::size_t>(k)];
    fit.grid[k] = BayesGridAxis{a.low, a.high, a.count, a.centre, a.scale};
  }

  // The pass on half the nodes of the same box, for Richardson's
  // extrapolation (below).
  const bool extrapolate = settings.extrapolate && halvable(box);
  GridBox half = box;
  for (GridAxis& a : half.axes)
    if (!a.fixed()) a.count /= 2;
  GridValues half_values, half_binomial;
  // Its masses, of each model under the mixture prior, formed once for the
  // evidences and the marginals.
  GridMasses half_masses, half_masses0;
  if (extrapolate) {
    grid_log_posterior(problem, half, settings.threads, half_values,
                       mixture ? &half_binomial : nullptr);
    half_masses = grid_masses(half, half_values, settings.threads);
    if (mixture) half_masses0 = grid_masses(binomial_box(half), half_binomial, settings.threads);
  }

  EtaWeights weights{0.0, 1.0};
  if (mixture) {
    // The binomial model: its evidence on the same nodes, its weight, and
    // its maximum where it leads.  Each evidence extrapolated as the
    // marginals are, from the pass on half the nodes.
    const GridBox box0 = binomial_box(box);
    double log_evidence0 = log_evidence_of(box0, binomial_values, masses0);
    if (extrapolate) {
      const double half_evidence0 =
          log_evidence_of(binomial_box(half), half_binomial, half_masses0);
      const double half_evidence1 = log_evidence_of(half, half_values, half_masses);
      log_evidence0 += (log_evidence0 - half_evidence0) / 3.0;
      fit.log_evidence += (fit.log_evidence - half_evidence1) / 3.0;
    }
    weights = eta_weights(log_evidence0, fit.log_evidence);
    fit.binomial_weight = weights.binomial;
    fit.log_evidence = mixed_log_evidence(log_evidence0, fit.log_evidence);
    fit.grid_points += static_cast<long>(box0.size());
    mix_masses(masses0, masses, weights);
    masses0 = GridMasses{};
  }
  BayesPoint best;
  if (mixture && weights.binomial >= 0.5) {
    BayesProblem problem0 = problem;
    problem0.model.fit_eta = false;
    Support support0 = support;
    support0.free[ETA] = false;
    support0.high[ETA] = 0.0;
    best = maximum_of(problem0, support0, binomial_box(box), binomial_values);
    fit.log_posterior_at_maximum = bayes_log_posterior(problem0, best);
  } else {
    best = maximum_of(problem, support, box, values);
    fit.log_posterior_at_maximum = bayes_log_posterior(problem, best);
  }
  if (model.equal_asymptotes) best.guess = best.lapse;
  const SigmoidScale& scale = problem.scale;

  double threshold_best = threshold_at(model.sigmoid, scale, criterion, best.midpoint, best.width,
                                       best.guess, best.lapse);
  // The threshold's histogram centred on the maximum's threshold, on the
  // scale of the width there.
  const double centre = std::isfinite(threshold_best) ? threshold_best : best.midpoint;
  threshold_best = to_level(model.scale, threshold_best);
  PassMarginals marginals =
      pass_marginals(problem, box, masses, centre, 0.25 * best.width, nullptr);
  if (extrapolate) {
    // The marginals extrapolated from the two passes.
    if (mixture) mix_masses(half_masses0, half_masses, weights);
    const PassMarginals coarse =
        pass_marginals(problem, half, half_masses, centre, 0.25 * best.width, &marginals);
    marginals = extrapolated(marginals, coarse);
  }
  // The thresholds and slopes at the criteria asked for, their marginals
  // extrapolated from both passes as the fit's own are.
  for (const double c : settings.criteria) {
    BayesProblem at = problem;
    at.criterion = c;
    BayesAtCriterion row;
    row.criterion = c;
    const double t_best =
        threshold_at(model.sigmoid, scale, c, best.midpoint, best.width, best.guess, best.lapse);
    const double t_centre = std::isfinite(t_best) ? t_best : best.midpoint;
    double undefined = 0.0;
    Marginal t = threshold_marginal(at, box, masses, t_centre, 0.25 * best.width, undefined);
    if (extrapolate && !t.mass.empty())
      t = extrapolated(t, threshold_marginal(at, half, half_masses, t_centre, 0.25 * best.width,
                                             undefined, &t));
    row.threshold = estimate_of(std::move(t), to_level(model.scale, t_best));
    if (settings.slopes) {
      Marginal g = slope_marginal(at, box, masses);
      if (extrapolate && !g.mass.empty()) g = extrapolated(g, slope_marginal(at, half, half_masses, &g));
      row.slope = estimate_of(std::move(g),
                              slope_at(at, best.midpoint, best.width, best.guess, best.lapse));
    }
    fit.at_criteria.push_back(std::move(row));
  }
  // The half pass is done with.
  half_values = GridValues{};
  half_binomial = GridValues{};
  fit.threshold_undefined = marginals.undefined;
  fit.midpoint = estimate_of(std::move(marginals.midpoint), best.midpoint);
  const double span = std::fabs(scale.span);
  if (model.fit_width) {
    fit.width = estimate_of(std::move(marginals.width), best.width);
    fit.inverse_gradient = estimate_of(std::move(marginals.inverse_gradient), best.width / span);
    // The gradient's quantiles the reciprocals of 1/gradient's.
    fit.gradient =
        reciprocal_estimate(fit.inverse_gradient, std::move(marginals.gradient), span / best.width);
  } else {
    fit.width = fixed_estimate(model.width);
    fit.inverse_gradient = exact_estimate(model.width / span);
    fit.gradient = exact_estimate(span / model.width);
  }
  if (model.falling) {
    fit.gradient = negated_estimate(fit.gradient);
    fit.inverse_gradient = negated_estimate(fit.inverse_gradient);
  }
  fit.lapse = model.fit_lapse ? estimate_of(std::move(marginals.lapse), best.lapse)
                              : fixed_estimate(model.lapse);
  fit.guess = model.equal_asymptotes ? fit.lapse
              : model.fit_guess      ? estimate_of(std::move(marginals.guess), best.guess)
                                     : fixed_estimate(model.guess);
  if (mixture) {
    // Under the mixture prior eta's posterior is an atom at 0 and the
    // beta-binomial model's marginal.
    fit.eta.at_maximum = best.eta;
    fit.eta.interval = atom_summary(marginals.eta, weights.binomial);
    fit.eta.sd = 0.5 * (atom_quantile(marginals.eta, weights.binomial, ABOVE_ONE_SD) -
                        atom_quantile(marginals.eta, weights.binomial, BELOW_ONE_SD));
    fit.eta.marginal = std::move(marginals.eta);
  } else {
    fit.eta = model.fit_eta ? estimate_of(std::move(marginals.eta), best.eta)
                            : fixed_estimate(model.eta);
  }
  fit.threshold = estimate_of(std::move(marginals.threshold), threshold_best);

  fit.crossing_at_maximum = crossing_of(criterion, best.guess, best.lapse);
  if (fit.crossing_at_maximum != Crossing::crosses)
    fit.threshold.at_maximum = std::numeric_limits<double>::quiet_NaN();

  // Cautions.
  fit.threshold_often_undefined = fit.threshold_undefined > THRESHOLD_UNDEFINED_SHARE;
  const BayesPriors& priors = problem.priors;
  double lo = fit.threshold.interval.lower95, hi = fit.threshold.interval.upper95;
  lo = to_scale(model.scale, lo);
  hi = to_scale(model.scale, hi);
  const double overlap =
      std::min(hi, priors.midpoint_high) - std::max(lo, priors.midpoint_low);
  fit.prior_dominates_threshold = overlap > 0.5 * (priors.midpoint_high - priors.midpoint_low);
  fit.overdispersed = model.fit_eta && fit.eta.interval.median > 0.2;

  fit.curve = curve_band(problem, box, masses, best, settings.curve_points, settings.threads);
  if (settings.figure_views) {
    if (model.fit_width)
      fit.midpoint_width =
          midpoint_width_marginal(box, masses, fit.midpoint.marginal, fit.width.marginal);
    // Under the mixture prior each level's predictive distribution is the
    // mixture of the two models' by their posterior weights.
    std::vector<std::vector<double>> predictive =
        predictive_distributions(problem, box, values, settings.threads);
    if (mixture) {
      const std::vector<std::vector<double>> predictive0 =
          predictive_distributions(problem, binomial_box(box), binomial_values, settings.threads);
      for (std::size_t i = 0; i < predictive.size(); ++i)
        for (std::size_t k = 0; k < predictive[i].size(); ++k)
          predictive[i][k] =
              weights.binomial * predictive0[i][k] + weights.beta_binomial * predictive[i][k];
    }
    for (const std::vector<double>& mass : predictive)
      fit.predictive.push_back(predictive_interval(mass));
  }
  return fit;
}

}  // namespace tarnwick
