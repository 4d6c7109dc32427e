// The marginal posterior of the slope at the threshold (described in
// slope_marginal.h).
#include "bayes/slope_marginal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "bayes/marginal.h"
#include "bayes/psychometric.h"
#include "distributions/sigmoid_table.h"

namespace tarnwick {

namespace {
constexpr int SLOPE_BINS = 1024;
// Nodes below this fraction of the largest mass set no range of the bins.
constexpr double NEGLIGIBLE = 1e-10;
// The parts of each cell in w, each spread evenly over its image.
constexpr int SUBCELLS = 4;
// Nodes below this fraction of the largest mass are spread in equal parts,
// their share of any quantile too small for the density to tell.
constexpr double WHOLE_CELL = 1e-7;
}  // namespace

namespace {
// What the slope at a node takes of its rates: (1 - guess - lapse) F'(z)
// at z = q(Q), and (z - q(1/2)) / span, the threshold's offset from m in
// units of w; NaN where the criterion is out of reach.
struct RateFactor {
  double density;
  double offset;
};

RateFactor rate_factor(const BayesProblem& p, double guess, double lapse) {
  const double range = 1.0 - guess - lapse;
  const double q = (p.criterion - guess) / range;
  if (!(q > 0.0 && q < 1.0))
    return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  const double z = sigmoid_quantile(p.model.sigmoid, q);
  return {range * sigmoid_density(p.model.sigmoid, z), (z - p.scale.half) / p.scale.span};
}

double slope_of(const BayesProblem& p, const RateFactor& f, double m, double w) {
  double slope = f.density * (p.scale.span / w);
  if (p.model.scale == LevelScale::logarithmic) slope = slope / to_level(p.model.scale, m + w * f.offset);
  return slope;
}
}  // namespace

double slope_at(const BayesProblem& p, double m, double w, double guess, double lapse) {
  return slope_of(p, rate_factor(p, guess, lapse), m, w);
}

Marginal slope_marginal(const BayesProblem& p, const GridBox& box, const GridMasses& masses,
                        const Marginal* same_bins) {
  const GridAxis &am = box.axes[MIDPOINT], &aw = box.axes[WIDTH], &al = box.axes[LAPSE],
                 &ag = box.axes[GUESS];
  double top = 0.0;
  for (const double v : masses.four) top = std::max(top, v);
  const int rates = al.count * ag.count;
  std::vector<RateFactor> factors(static_cast<std::size_t>(rates));
  for (int c = 0; c < al.count; ++c)
    for (int d = 0; d < ag.count; ++d)
      factors[static_cast<std::size_t>(c) * ag.count + d] =
          rate_factor(p, guess_at(p, al, c, ag, d), al.node(c));
  // The edges of the SUBCELLS parts of each cell in w, equal in u (each
  // cell's own edges at its ends).
  std::vector<double> edges(static_cast<std::size_t>(aw.count) * SUBCELLS + 1);
  for (int b = 0; b < aw.count; ++b)
    for (int sub = 0; sub <= SUBCELLS; ++sub)
      edges[static_cast<std::size_t>(b) * SUBCELLS + sub] =
          aw.fixed()     ? aw.low
          : sub == 0     ? aw.edge(b)
          : sub == SUBCELLS ? aw.edge(b + 1)
                         : aw.from_u(aw.to_u(aw.low) + (b + static_cast<double>(sub) / SUBCELLS) *
                                                           aw.u_step());
  // The range: the slopes at the edges of the parts of every node of
  // non-negligible mass.
  double low = INFINITY, high = -INFINITY;
  std::size_t node = 0;
  for (int a = 0; a < am.count; ++a)
    for (int b = 0; b < aw.count; ++b)
      for (int c = 0; c < al.count; ++c)
        for (int d = 0; d < ag.count; ++d, ++node) {
          if (masses.four[node] < NEGLIGIBLE * top) continue;
          const RateFactor& f = factors[static_cast<std::size_t>(c) * ag.count + d];
          for (const int e : {0, SUBCELLS}) {
            const double v =
                slope_of(p, f, am.node(a), edges[static_cast<std::size_t>(b) * SUBCELLS + e]);
            if (std::isnan(v)) continue;
            low = std::min(low, v);
            high = std::max(high, v);
          }
        }
  if (same_bins != nullptr) {
    low = same_bins->low;
    high = same_bins->high;
  }
  if (!(high >= low)) return Marginal{};  // no node with a slope
  if (!(high > low)) {
    const double pad = std::max(1e-12, 1e-9 * std::fabs(low));
    low -= pad;
    high += pad;
  }
  const double bin = (high - low) / SLOPE_BINS;
  std::vector<double> mass(SLOPE_BINS, 0.0), constant(SLOPE_BINS + 1, 0.0);
  auto bin_of = [&](double v) {
    return static_cast<int>(std::clamp((v - low) / bin, 0.0, SLOPE_BINS - 1.0));
  };
  // A mass spread evenly over [lo, hi] (in either order).
  auto spread = [&](double weight, double lo, double hi) {
    if (lo > hi) std::swap(lo, hi);
    lo = std::clamp(lo, low, high);
    hi = std::clamp(hi, low, high);
    const int j0 = bin_of(lo), j1 = bin_of(hi);
    if (j0 == j1 || !(hi > lo)) {
      mass[static_cast<std::size_t>(j0)] += weight;
      return;
    }
    const double density = weight / (hi - lo);
    mass[static_cast<std::size_t>(j0)] += density * (low + (j0 + 1) * bin - lo);
    mass[static_cast<std::size_t>(j1)] += density * (hi - (low + j1 * bin));
    constant[static_cast<std::size_t>(j0) + 1] += density * bin;
    constant[static_cast<std::size_t>(j1)] -= density * bin;
  };
  // Each row of nodes along w (at one m and one pair of rates): a node's
  // mass over the image of its cell in SUBCELLS parts equal in u, with the
  // masses that the density along w reconstructed from the row's cells
  // (marginal.h) gives them, as threshold_marginal.cpp does along m; a row
  // of negligible mass, or a fixed width, in equal parts.
  const double u_low = aw.to_u(aw.low), u_high = aw.to_u(aw.high);
  std::vector<double> row(static_cast<std::size_t>(aw.count));
  double counted = 0.0;
  for (int a = 0; a < am.count; ++a)
    for (int cd = 0; cd < rates; ++cd) {
      const RateFactor& f = factors[static_cast<std::size_t>(cd)];
      const double m = am.node(a);
      if (std::isnan(f.density)) continue;
      double row_total = 0.0;
      for (int b = 0; b < aw.count; ++b)
        row_total += row[static_cast<std::size_t>(b)] =
            masses.four[(static_cast<std::size_t>(a) * aw.count + b) * rates + cd];
      if (row_total == 0.0) continue;
      counted += row_total;
      const bool even = aw.fixed() || row_total < WHOLE_CELL * top;
      const CellDensity cells = even ? CellDensity{} : cell_density(row, u_low, u_high);
      const double h = even ? 0.0 : cells.step, hs = h / SUBCELLS;
      for (int b = 0; b < aw.count; ++b) {
        const double weight = row[static_cast<std::size_t>(b)];
        if (weight == 0.0) continue;
        const double* edge = edges.data() + static_cast<std::size_t>(b) * SUBCELLS;
        double before = slope_of(p, f, m, edge[0]);
        for (int sub = 0; sub < SUBCELLS; ++sub) {
          const double after = slope_of(p, f, m, edge[sub + 1]);
          const double offset = (sub + 0.5) * hs - 0.5 * h;
          const double part =
              even || weight < WHOLE_CELL * top
                  ? weight / SUBCELLS
                  : row_total * hs *
                        (cells.density[static_cast<std::size_t>(b)] +
                         cells.slope[static_cast<std::size_t>(b)] * offset);
          if (part > 0.0) spread(part, before, after);
          before = after;
        }
      }
    }
  if (!(counted > 0.0)) return Marginal{};
  // The running sum of the differences cancels only to its rounding where
  // the images end: a mass a few units of rounding below 0 is none.
  double running = 0.0;
  for (int j = 0; j < SLOPE_BINS; ++j) {
    running += constant[static_cast<std::size_t>(j)];
    mass[static_cast<std::size_t>(j)] = std::max(0.0, mass[static_cast<std::size_t>(j)] + running);
  }
  return marginal_from_masses(low, high, std::move(mass));
}

}  // namespace tarnwick
