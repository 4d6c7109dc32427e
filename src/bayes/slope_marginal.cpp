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
}  // namespace

double slope_at(const BayesProblem& p, double m, double w, double guess, double lapse) {
  const double range = 1.0 - guess - lapse;
  const double q = (p.criterion - guess) / range;
  if (!(q > 0.0 && q < 1.0)) return std::numeric_limits<double>::quiet_NaN();
  const double z = sigmoid_quantile(p.model.sigmoid, q);
  double slope = range * (p.scale.span / w) * sigmoid_density(p.model.sigmoid, z);
  if (p.model.scale == LevelScale::logarithmic)
    slope = slope / to_level(p.model.scale, m + w * (z - p.scale.half) / p.scale.span);
  return slope;
}

Marginal slope_marginal(const BayesProblem& p, const GridBox& box, const GridMasses& masses,
                        const Marginal* same_bins) {
  const GridAxis &am = box.axes[MIDPOINT], &aw = box.axes[WIDTH], &al = box.axes[LAPSE],
                 &ag = box.axes[GUESS];
  std::vector<double> values(masses.four.size());
  double top = 0.0;
  for (const double v : masses.four) top = std::max(top, v);
  double low = INFINITY, high = -INFINITY;
  std::size_t node = 0;
  for (int a = 0; a < am.count; ++a)
    for (int b = 0; b < aw.count; ++b)
      for (int c = 0; c < al.count; ++c)
        for (int d = 0; d < ag.count; ++d, ++node) {
          const double v =
              slope_at(p, am.node(a), aw.node(b), guess_at(p, al, c, ag, d), al.node(c));
          values[node] = v;
          if (std::isnan(v) || masses.four[node] < NEGLIGIBLE * top) continue;
          low = std::min(low, v);
          high = std::max(high, v);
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
  std::vector<double> mass(SLOPE_BINS, 0.0);
  double counted = 0.0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (std::isnan(values[k])) continue;
    const double t = std::clamp((values[k] - low) / bin, 0.0, SLOPE_BINS - 1.0);
    mass[static_cast<std::size_t>(t)] += masses.four[k];
    counted += masses.four[k];
  }
  if (!(counted > 0.0)) return Marginal{};
  return marginal_from_masses(low, high, std::move(mass));
}

}  // namespace tarnwick
