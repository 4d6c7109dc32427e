// The pipeline of the Bayesian fit of one data set: its steps are described
// in bayes_fit.h.
#include "bayes/bayes_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "bayes/bayes_problem.h"
#include "bayes/grid_posterior.h"
#include "bayes/log_posterior.h"
#include "bayes/marginal.h"
#include "bayes/nelder_mead.h"

namespace {

constexpr double MINUS_INFINITY = -std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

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
// The upper end of eta's grid (its prior vanishes at 1).
constexpr double ETA_HIGH = 0.999;
// Nodes of (m, w, lapse, guess) below this fraction of the largest mass set
// no range of the threshold's and the band's histograms.
constexpr double NEGLIGIBLE = 1e-10;
constexpr int THRESHOLD_BINS = 1024;
// The threshold's histogram spans all but RANGE_TAIL of its mass on either
// side, found on PRE_BINS preliminary bins.
constexpr double RANGE_TAIL = 1e-6;
constexpr int PRE_BINS = 1 << 16;
constexpr int BAND_BINS = 8192;  // the band's resolution in P: 1.2e-4
// Nodes below this fraction of the largest mass are left out of the band.
constexpr double BAND_NEGLIGIBLE = 1e-8;

struct Support {
  std::array<double, 5> low;
  std::array<double, 5> high;
  std::array<bool, 5> free;
};

Support support_of(const BayesProblem& p) {
  const BayesModel& model = p.model;
  Support s;
  s.low = {p.priors.midpoint_low, p.priors.width_low, model.fit_lapse ? 0.0 : model.lapse,
           model.fit_guess ? 0.0 : model.guess, 0.0};
  s.high = {p.priors.midpoint_high, p.priors.width_high,
            model.fit_lapse ? p.priors.lapse_high : model.lapse,
            model.fit_guess ? p.priors.guess_high : model.guess, model.fit_eta ? ETA_HIGH : 0.0};
  s.free = {true, true, model.fit_lapse, model.fit_guess, model.fit_eta};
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

double largest(const GridValues& g) {
  double v = MINUS_INFINITY;
  for (double r : g.row_max) v = std::max(v, r);
  return v;
}

// The masses of the fine pass: those of each axis's cells, and of the nodes
// of (m, w, lapse, guess) summed over eta.  Rows of equal midpoint are summed
// on the threads, then added in the order of the rows.
struct Masses {
  std::array<std::vector<double>, 5> axis;
  std::vector<double> four;  // [((a * nw + b) * nl + c) * ng + d]
};

Masses masses_of(const GridBox& box, const GridValues& values, int threads) {
  const double top = largest(values);
  std::array<int, 5> n;
  for (int k = 0; k < 5; ++k) n[k] = box.axes[k].count;
  const std::size_t row_size = box.size() / n[0];
  const std::size_t four_row = row_size / n[4];
  // The widths of the cells, relative to the widest of each axis.
  std::array<std::vector<double>, 5> cell;
  for (int k = 0; k < 5; ++k) {
    cell[k].resize(n[k]);
    double widest = 0.0;
    for (int j = 0; j < n[k]; ++j) widest = std::max(widest, cell[k][j] = box.axes[k].cell(j));
    for (double& v : cell[k]) v /= widest;
  }
  Masses result;
  result.four.assign(four_row * n[0], 0.0);
  // Per row: the sums over its nodes by width, lapse, guess and eta.
  std::vector<std::vector<double>> rows(n[0]);
  for_each_row(n[0], threads_for(static_cast<long>(box.size()), threads), [&](int a) {
    std::vector<double>& r = rows[a];
    r.assign(n[1] + n[2] + n[3] + n[4], 0.0);
    double* by_w = r.data();
    double* by_l = by_w + n[1];
    double* by_g = by_l + n[2];
    double* by_e = by_g + n[3];
    const double* v = values.values.data() + a * row_size;
    double* four = result.four.data() + a * four_row;
    std::size_t k = 0, q = 0;
    for (int b = 0; b < n[1]; ++b) {
      double sum_b = 0.0;
      for (int c = 0; c < n[2]; ++c)
        for (int d = 0; d < n[3]; ++d) {
          const double volume = cell[0][a] * cell[1][b] * cell[2][c] * cell[3][d];
          double sum = 0.0;
          for (int e = 0; e < n[4]; ++e) {
            const double weight = std::exp(v[k++] - top) * (volume * cell[4][e]);
            sum += weight;
            by_e[e] += weight;
          }
          four[q++] = sum;
          by_l[c] += sum;
          by_g[d] += sum;
          sum_b += sum;
        }
      by_w[b] += sum_b;
    }
  });
  for (int k = 0; k < 5; ++k) result.axis[k].assign(n[k], 0.0);
  for (int a = 0; a < n[0]; ++a) {
    const std::vector<double>& r = rows[a];
    double sum = 0.0;
    for (int b = 0; b < n[1]; ++b) {
      result.axis[1][b] += r[b];
      sum += r[b];
    }
    result.axis[0][a] = sum;
    for (int c = 0; c < n[2]; ++c) result.axis[2][c] += r[n[1] + c];
    for (int d = 0; d < n[3]; ++d) result.axis[3][d] += r[n[1] + n[2] + d];
    for (int e = 0; e < n[4]; ++e) result.axis[4][e] += r[n[1] + n[2] + n[3] + e];
  }
  return result;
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
                    const BayesSettings& settings, GridValues& values) {
  GridBox box = make_box(support, support.low, support.high, settings.coarse);
  GridBox next = box;
  for (int pass = 0; pass < MAX_ZOOMS; ++pass) {
    grid_log_posterior(problem, box, settings.threads, values);
    if (largest(values) == MINUS_INFINITY) break;
    const Masses masses = masses_of(box, values, settings.threads);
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

// The fine pass, with the box widened by half on a side whose last cell
// holds more than FACE_MASS of the mass (where it is not the prior's own
// bound).
GridBox integrate(const BayesProblem& problem, const Support& support,
                  const BayesSettings& settings, GridBox box, GridValues& values,
                  Masses& masses) {
  for (int widening = 0;; ++widening) {
    grid_log_posterior(problem, box, settings.threads, values);
    masses = masses_of(box, values, settings.threads);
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

BayesEstimate fixed_estimate(double value) {
  return {value, {value, value, value, value, value}, {}};
}

BayesEstimate estimate_of(Marginal marginal, double at_maximum) {
  BayesEstimate e;
  e.at_maximum = at_maximum;
  e.interval = credible_summary(marginal);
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

// The multiplier k(lapse, guess) of the threshold t = m + w k on the
// sigmoid's scale; NaN where the criterion is out of reach.
double threshold_factor(const BayesProblem& p, double guess, double lapse) {
  return threshold_at(p.model.sigmoid, p.scale, p.criterion, 0.0, 1.0, guess, lapse);
}

// The threshold's marginal: each node's mass of (m, w, lapse, guess) spread
// evenly over the image of its cell in m, [edge_a + w k, edge_a+1 + w k] on
// the sigmoid's scale (its exponential for log levels).
Marginal threshold_marginal(const BayesProblem& p, const GridBox& box, const Masses& masses,
                            double threshold_centre, double threshold_scale, double& undefined) {
  const GridAxis &am = box.axes[MIDPOINT], &aw = box.axes[WIDTH], &al = box.axes[LAPSE],
                 &ag = box.axes[GUESS];
  const bool log_levels = p.model.log_levels;
  std::vector<double> factor(static_cast<std::size_t>(al.count) * ag.count);
  for (int c = 0; c < al.count; ++c)
    for (int d = 0; d < ag.count; ++d)
      factor[c * ag.count + d] = threshold_factor(p, ag.node(d), al.node(c));
  double top = 0.0;
  for (double v : masses.four) top = std::max(top, v);
  std::vector<double> edges_m(am.count + 1), nodes_w(aw.count);
  for (int a = 0; a <= am.count; ++a) edges_m[a] = am.fixed() ? am.low : am.edge(a);
  for (int b = 0; b < aw.count; ++b) nodes_w[b] = aw.node(b);
  auto image = [&](int a, int b, double k, double& lo, double& hi) {
    const double shift = nodes_w[b] * k;
    lo = edges_m[a] + shift;
    hi = edges_m[a + 1] + shift;
    if (log_levels) {
      lo = std::exp(lo);
      hi = std::exp(hi);
    }
  };
  // The range of the histogram: where all but RANGE_TAIL of the mass lies
  // on either side, found on a preliminary histogram of the nodes' centres
  // (the images of the cells' midpoints) in u = asinh((t - t_c) / s_c),
  // which keeps the centre finely resolved however far the few nodes where
  // the criterion is barely reached throw their thresholds.
  const double t_c = threshold_centre, s_c = threshold_scale;
  const std::size_t rates = static_cast<std::size_t>(al.count) * ag.count;
  std::vector<double> nodes_m(am.count), centres;
  for (int a = 0; a < am.count; ++a) nodes_m[a] = am.node(a);
  double total = 0.0, missing = 0.0, u_min = INFINITY, u_max = -INFINITY, widest = 0.0;
  std::size_t q = 0;
  for (int a = 0; a < am.count; ++a)
    for (int b = 0; b < aw.count; ++b)
      for (int cd = 0; cd < al.count * ag.count; ++cd) {
        const double mass = masses.four[q++];
        total += mass;
        const double k = factor[cd];
        if (std::isnan(k)) {
          missing += mass;
          continue;
        }
        if (mass < NEGLIGIBLE * top) continue;
        const double u = std::asinh((nodes_m[a] + nodes_w[b] * k - t_c) / s_c);
        centres.push_back(u);
        u_min = std::min(u_min, u);
        u_max = std::max(u_max, u);
        widest = std::max(widest, edges_m[a + 1] - edges_m[a]);
      }
  double range_low = INFINITY, range_high = -INFINITY;
  if (u_max > u_min) {
    std::vector<double> pre(PRE_BINS, 0.0);
    const double step = (u_max - u_min) / PRE_BINS;
    double counted = 0.0;
    std::size_t r = 0;
    for (std::size_t node = 0; node < masses.four.size(); ++node) {
      const double mass = masses.four[node];
      if (std::isnan(factor[node % rates]) || mass < NEGLIGIBLE * top) continue;
      const double u = centres[r++];
      pre[static_cast<int>(std::clamp((u - u_min) / step, 0.0, PRE_BINS - 1.0))] += mass;
      counted += mass;
    }
    int first = 0, last = PRE_BINS - 1;
    for (double below = 0.0; first < PRE_BINS - 1; ++first) {
      below += pre[first];
      if (below > RANGE_TAIL * counted) break;
    }
    for (double above = 0.0; last > 0; --last) {
      above += pre[last];
      if (above > RANGE_TAIL * counted) break;
    }
    range_low = t_c + s_c * std::sinh(u_min + first * step) - widest;
    range_high = t_c + s_c * std::sinh(u_min + (last + 1) * step) + widest;
    if (log_levels) {
      range_low = std::exp(range_low);
      range_high = std::exp(range_high);
    }
  }
  undefined = missing / total;
  if (!(range_high > range_low)) {
    // One node in m and no spread: a bin around the single value.
    const double centre = std::isfinite(range_low) ? range_low : 0.0;
    const double pad = std::max(1e-12, 1e-9 * std::fabs(centre));
    range_low = centre - pad;
    range_high = centre + pad;
  }
  const double bin = (range_high - range_low) / THRESHOLD_BINS;
  std::vector<double> mass(THRESHOLD_BINS, 0.0), constant(THRESHOLD_BINS + 1, 0.0);
  auto bin_of = [&](double v) {
    const double t = (v - range_low) / bin;
    return static_cast<int>(std::clamp(t, 0.0, THRESHOLD_BINS - 1.0));
  };
  q = 0;
  for (int a = 0; a < am.count; ++a)
    for (int b = 0; b < aw.count; ++b)
      for (int cd = 0; cd < al.count * ag.count; ++cd) {
        const double weight = masses.four[q++];
        const double k = factor[cd];
        if (std::isnan(k) || weight == 0.0) continue;
        double lo, hi;
        image(a, b, k, lo, hi);
        lo = std::clamp(lo, range_low, range_high);
        hi = std::clamp(hi, range_low, range_high);
        const int j0 = bin_of(lo), j1 = bin_of(hi);
        if (j0 == j1 || !(hi > lo)) {
          mass[j0] += weight;
          continue;
        }
        const double density = weight / (hi - lo);
        mass[j0] += density * (range_low + (j0 + 1) * bin - lo);
        mass[j1] += density * (hi - (range_low + j1 * bin));
        // The bins between, each density * bin, through a difference array.
        constant[j0 + 1] += density * bin;
        constant[j1] -= density * bin;
      }
  double running = 0.0;
  for (int j = 0; j < THRESHOLD_BINS; ++j) {
    running += constant[j];
    mass[j] += running;
  }
  return marginal_from_masses(range_low, range_high, std::move(mass));
}

// The fitted curve at the maximum and the pointwise 95 % band.
std::vector<BayesCurvePoint> curve_of(const BayesProblem& p, const GridBox& box,
                                      const Masses& masses, const BayesPoint& best, int points,
                                      int threads) {
  const Sigmoid sigmoid = p.model.sigmoid;
  const SigmoidScale& scale = p.scale;
  double lo = best.midpoint + best.width * (sigmoid_quantile(sigmoid, 0.01) - scale.half) / scale.span;
  double hi = best.midpoint + best.width * (sigmoid_quantile(sigmoid, 0.99) - scale.half) / scale.span;
  for (double x : p.x) {
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  std::vector<BayesCurvePoint> curve(std::max(points, 2));
  const int n = static_cast<int>(curve.size());
  const GridAxis &am = box.axes[MIDPOINT], &aw = box.axes[WIDTH], &al = box.axes[LAPSE],
                 &ag = box.axes[GUESS];
  const int rates = al.count * ag.count;
  double top = 0.0;
  for (double v : masses.four) top = std::max(top, v);
  std::vector<double> nodes_m(am.count), nodes_w(aw.count), floor_of(rates), range_of(rates);
  for (int a = 0; a < am.count; ++a) nodes_m[a] = am.node(a);
  for (int b = 0; b < aw.count; ++b) nodes_w[b] = aw.node(b);
  for (int c = 0; c < al.count; ++c)
    for (int d = 0; d < ag.count; ++d) {
      floor_of[c * ag.count + d] = ag.node(d);
      range_of[c * ag.count + d] = 1.0 - ag.node(d) - al.node(c);
    }
  // The nodes whose mass counts, grouped by (m, w).
  struct Node {
    int rates;  // index of (lapse, guess)
    double mass;
  };
  std::vector<int> pairs;          // (m, w) indices with a node that counts
  std::vector<std::size_t> first;  // their nodes: nodes[first[p] .. first[p + 1])
  std::vector<Node> nodes;
  for (int ab = 0; ab < am.count * aw.count; ++ab) {
    const std::size_t before = nodes.size();
    for (int cd = 0; cd < rates; ++cd) {
      const double mass = masses.four[static_cast<std::size_t>(ab) * rates + cd];
      if (mass >= BAND_NEGLIGIBLE * top) nodes.push_back({cd, mass});
    }
    if (nodes.size() > before) {
      pairs.push_back(ab);
      first.push_back(before);
    }
  }
  first.push_back(nodes.size());
  for_each_row(n, threads_for(static_cast<long>(n) * static_cast<long>(nodes.size()), threads), [&](int j) {
    const double x = lo + (hi - lo) * j / (n - 1);
    BayesCurvePoint& point = curve[j];
    point.level = p.model.log_levels ? std::exp(x) : x;
    point.proportion =
        proportion_at(sigmoid, scale, x, best.midpoint, best.width, best.guess, best.lapse).positive;
    std::vector<double> cdf(pairs.size());
    for (std::size_t q = 0; q < pairs.size(); ++q) {
      const int a = pairs[q] / aw.count, b = pairs[q] % aw.count;
      cdf[q] = sigmoid_values(sigmoid, scale.half + scale.span * (x - nodes_m[a]) / nodes_w[b]).cdf;
    }
    auto for_each = [&](auto f) {
      for (std::size_t q = 0; q < pairs.size(); ++q)
        for (std::size_t r = first[q]; r < first[q + 1]; ++r)
          f(floor_of[nodes[r].rates] + range_of[nodes[r].rates] * cdf[q], nodes[r].mass);
    };
    // One pass: the masses on BAND_BINS equal bins of P over [0, 1].
    std::vector<double> hist(BAND_BINS, 0.0);
    double counted = 0.0;
    for_each([&](double value, double weight) {
      const double t = std::clamp(value * BAND_BINS, 0.0, BAND_BINS - 1.0);
      hist[static_cast<int>(t)] += weight;
      counted += weight;
    });
    auto quantile = [&](double prob) {
      const double target = prob * counted;
      double below = 0.0;
      for (int k = 0; k < BAND_BINS; ++k) {
        if (below + hist[k] >= target && hist[k] > 0.0)
          return (k + (target - below) / hist[k]) / BAND_BINS;
        below += hist[k];
      }
      return 1.0;
    };
    point.lower95 = quantile(0.025);
    point.upper95 = quantile(0.975);
  });
  return curve;
}

// The best node of the fine pass polished by the simplex method.
BayesPoint maximum_of(const BayesProblem& p, const Support& support, const GridBox& box,
                      const GridValues& values) {
  std::size_t best_index = 0;
  double best = MINUS_INFINITY;
  for (std::size_t i = 0; i < values.values.size(); ++i)
    if (values.values[i] > best) {
      best = values.values[i];
      best_index = i;
    }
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

}  // namespace

BayesFit bayes_fit(std::span<const float> levels, std::span<const int> trials,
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
  GridBox box = find_bounds(problem, support, settings, values);
  Masses masses;
  box = integrate(problem, support, settings, box, values, masses);
  fit.grid_points = static_cast<long>(box.size());

  const BayesPoint best = maximum_of(problem, support, box, values);
  fit.log_posterior_at_maximum = bayes_log_posterior(problem, best);
  const SigmoidScale& scale = problem.scale;

  fit.midpoint = estimate_of(axis_marginal(box.axes[MIDPOINT], masses.axis[MIDPOINT]), best.midpoint);
  const GridAxis& aw = box.axes[WIDTH];
  const CellDensity width_cells = axis_density(aw, masses.axis[WIDTH]);
  fit.width = estimate_of(axis_marginal(aw, masses.axis[WIDTH]), best.width);
  const double span = scale.span;
  fit.gradient = estimate_of(
      marginal_from_cdf(span / aw.high, span / aw.low, MARGINAL_BINS,
                        [&](double b) { return 1.0 - cell_density_cdf(width_cells, aw.to_u(span / b)); }),
      span / best.width);
  fit.inverse_gradient = estimate_of(
      marginal_from_cdf(aw.low / span, aw.high / span, MARGINAL_BINS,
                        [&](double v) { return cell_density_cdf(width_cells, aw.to_u(v * span)); }),
      best.width / span);
  fit.lapse = model.fit_lapse
                  ? estimate_of(axis_marginal(box.axes[LAPSE], masses.axis[LAPSE]), best.lapse)
                  : fixed_estimate(model.lapse);
  fit.guess = model.fit_guess
                  ? estimate_of(axis_marginal(box.axes[GUESS], masses.axis[GUESS]), best.guess)
                  : fixed_estimate(model.guess);
  fit.eta = model.fit_eta ? estimate_of(axis_marginal(box.axes[ETA], masses.axis[ETA]), best.eta)
                          : fixed_estimate(0.0);

  double threshold_best = threshold_at(model.sigmoid, scale, criterion, best.midpoint, best.width,
                                       best.guess, best.lapse);
  if (model.log_levels) threshold_best = std::exp(threshold_best);
  // The threshold's histogram centred on the maximum's threshold, on the
  // scale of the width there.
  const double centre = threshold_at(model.sigmoid, scale, criterion, best.midpoint, best.width,
                                     best.guess, best.lapse);
  fit.threshold = estimate_of(
      threshold_marginal(problem, box, masses, std::isfinite(centre) ? centre : best.midpoint,
                         0.25 * best.width, fit.threshold_undefined),
      threshold_best);

  // Cautions.
  const BayesPriors& priors = problem.priors;
  double lo = fit.threshold.interval.lower95, hi = fit.threshold.interval.upper95;
  if (model.log_levels) {
    lo = std::log(lo);
    hi = std::log(hi);
  }
  const double overlap =
      std::min(hi, priors.midpoint_high) - std::max(lo, priors.midpoint_low);
  fit.prior_dominates_threshold = overlap > 0.5 * (priors.midpoint_high - priors.midpoint_low);
  fit.overdispersed = model.fit_eta && fit.eta.interval.median > 0.2;

  fit.curve = curve_of(problem, box, masses, best, settings.curve_points, settings.threads);
  (void)NaN;
  return fit;
}
