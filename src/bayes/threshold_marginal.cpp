// The marginal posterior of the threshold (described in
// threshold_marginal.h).
#include "bayes/threshold_marginal.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bayes/marginal.h"

namespace tarnwick {

namespace {

// Nodes of (m, w, lapse, guess) below this fraction of the largest mass set
// no range of the histogram.
constexpr double NEGLIGIBLE = 1e-10;
constexpr int THRESHOLD_BINS = 1024;
// The histogram spans all but RANGE_TAIL of the mass on either side, found
// on PRE_BINS preliminary bins.
constexpr double RANGE_TAIL = 1e-6;
constexpr int PRE_BINS = 1 << 16;
// The parts of each cell in m whose masses follow the cell's reconstructed
// density (marginal.h), each spread evenly over its own image.
constexpr int SUBCELLS = 4;
// Nodes below this fraction of the largest mass are spread evenly over the
// whole image of their cell, as their share of any quantile is too small
// for the parts to tell.
constexpr double WHOLE_CELL = 1e-7;

// The multiplier k(lapse, guess) of the threshold t = m + w k on the
// sigmoid's scale; NaN where the criterion is out of reach.
double threshold_factor(const BayesProblem& p, double guess, double lapse) {
  return threshold_at(p.model.sigmoid, p.scale, p.criterion, 0.0, 1.0, guess, lapse);
}

}  // namespace

// The threshold's marginal: each node's mass of (m, w, lapse, guess) spread
// over the image of its cell in m, [edge_a + w k, edge_a+1 + w k] on the
// sigmoid's scale (its exponential for log levels), in SUBCELLS parts equal
// in u whose masses follow the density along m that the cells' masses
// reconstruct (linear in u within a cell, its slope from the neighbours,
// limited as in marginal.h), each part evenly over its image.
Marginal threshold_marginal(const BayesProblem& p, const GridBox& box, const GridMasses& masses,
                            double threshold_centre, double threshold_scale, double& undefined,
                            const Marginal* same_bins) {
  const GridAxis &am = box.axes[MIDPOINT], &aw = box.axes[WIDTH], &al = box.axes[LAPSE],
                 &ag = box.axes[GUESS];
  const LevelScale scale = p.model.scale;
  std::vector<double> factor(static_cast<std::size_t>(al.count) * ag.count);
  for (int c = 0; c < al.count; ++c)
    for (int d = 0; d < ag.count; ++d)
      factor[c * ag.count + d] = threshold_factor(p, guess_at(p, al, c, ag, d), al.node(c));
  double top = 0.0;
  for (double v : masses.four) top = std::max(top, v);
  std::vector<double> edges_m(am.count + 1), nodes_w(aw.count);
  for (int a = 0; a <= am.count; ++a) edges_m[a] = am.fixed() ? am.low : am.edge(a);
  for (int b = 0; b < aw.count; ++b) nodes_w[b] = aw.node(b);
  // The range of the histogram: where all but RANGE_TAIL of the mass lies
  // on either side, found on a preliminary histogram of the nodes' centres
  // (the images of the cells' midpoints) in u = asinh((t - t_c) / s_c),
  // which keeps the centre finely resolved however far the few nodes where
  // the criterion is barely reached throw their thresholds.
  const double t_c = threshold_centre, s_c = threshold_scale;
  const std::size_t rates = static_cast<std::size_t>(al.count) * ag.count;
  std::vector<double> nodes_m(am.count), centres;
  for (int a = 0; a < am.count; ++a) nodes_m[a] = am.node(a);
  // The centres counted first, so that their array is sized once.
  std::size_t counted_nodes = 0;
  for (std::size_t node = 0; node < masses.four.size(); ++node)
    if (!std::isnan(factor[node % rates]) && !(masses.four[node] < NEGLIGIBLE * top))
      ++counted_nodes;
  centres.reserve(counted_nodes);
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
  if (same_bins != nullptr) {
    range_low = same_bins->low;
    range_high = same_bins->high;
  } else if (u_max > u_min) {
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
    range_low = to_level(scale, range_low);
    range_high = to_level(scale, range_high);
  }
  undefined = missing / total;
  // No node with a threshold: no posterior of it.
  if (!(missing < total)) return Marginal{};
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
  // One node's mass spread evenly over [lo, hi] on the sigmoid's scale.
  auto spread = [&](double weight, double lo, double hi) {
    lo = std::clamp(to_level(scale, lo), range_low, range_high);
    hi = std::clamp(to_level(scale, hi), range_low, range_high);
    const int j0 = bin_of(lo), j1 = bin_of(hi);
    if (j0 == j1 || !(hi > lo)) {
      mass[j0] += weight;
      return;
    }
    const double density = weight / (hi - lo);
    mass[j0] += density * (range_low + (j0 + 1) * bin - lo);
    mass[j1] += density * (hi - (range_low + j1 * bin));
    // The bins between, each density * bin, through a difference array.
    constant[j0 + 1] += density * bin;
    constant[j1] -= density * bin;
  };
  const int rates_count = al.count * ag.count;
  std::vector<double> row(am.count);
  const double u_low = am.to_u(am.low), u_high = am.to_u(am.high);
  // The edges of the SUBCELLS parts of each cell in m, equal in u.
  std::vector<double> sub_edges(static_cast<std::size_t>(am.count) * SUBCELLS + 1);
  for (int a = 0; a < am.count; ++a)
    for (int sub = 0; sub < SUBCELLS; ++sub)
      sub_edges[static_cast<std::size_t>(a) * SUBCELLS + sub] =
          sub == 0 ? edges_m[a]
                   : am.from_u(u_low + (a + static_cast<double>(sub) / SUBCELLS) * am.u_step());
  sub_edges.back() = edges_m[am.count];
  for (int b = 0; b < aw.count; ++b)
    for (int cd = 0; cd < rates_count; ++cd) {
      const double k = factor[cd];
      if (std::isnan(k)) continue;
      double row_total = 0.0;
      for (int a = 0; a < am.count; ++a)
        row_total += row[a] = masses.four[(static_cast<std::size_t>(a) * aw.count + b) * rates_count + cd];
      if (row_total == 0.0) continue;
      const double shift = nodes_w[b] * k;
      if (am.fixed() || row_total < WHOLE_CELL * top) {
        for (int a = 0; a < am.count; ++a)
          if (row[a] != 0.0) spread(row[a], edges_m[a] + shift, edges_m[a + 1] + shift);
        continue;
      }
      const CellDensity cells = cell_density(row, u_low, u_high);
      const double h = cells.step, hs = h / SUBCELLS;
      for (int a = 0; a < am.count; ++a) {
        if (row[a] == 0.0) continue;
        if (row[a] < WHOLE_CELL * top) {
          spread(row[a], edges_m[a] + shift, edges_m[a + 1] + shift);
          continue;
        }
        const double* edge = sub_edges.data() + static_cast<std::size_t>(a) * SUBCELLS;
        for (int sub = 0; sub < SUBCELLS; ++sub) {
          const double offset = (sub + 0.5) * hs - 0.5 * h;
          const double part = row_total * hs * (cells.density[a] + cells.slope[a] * offset);
          if (part > 0.0) spread(part, edge[sub] + shift, edge[sub + 1] + shift);
        }
      }
    }
  // The running sum of the differences cancels only to its rounding where
  // the images end, and a cell's part in its end bins to that of the bins'
  // edges: a mass a few units of rounding below 0 is none.
  double running = 0.0;
  for (int j = 0; j < THRESHOLD_BINS; ++j) {
    running += constant[j];
    mass[j] = std::max(0.0, mass[j] + running);
  }
  return marginal_from_masses(range_low, range_high, std::move(mass));
}

}  // namespace tarnwick
