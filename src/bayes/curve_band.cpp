// The fitted curve at the maximum and its pointwise credible band
// (described in curve_band.h).
#include "bayes/curve_band.h"

#include <algorithm>
#include <cmath>

#include "numerics/percentile.h"
#include "parallel/parallel_for.h"
#include "parallel/thread_policy.h"

namespace tarnwick {

namespace {

// Every level fills its own histogram of this size, and quantile() interpolates inside a bin, so
// the bin width limits how finely the band resolves P.
constexpr int BAND_BINS = 8192;
// Relative to the largest entry of masses.four, so the cut does not depend on how the masses are
// scaled.
constexpr double BAND_NEGLIGIBLE = 1e-8;

}  // namespace

// The fitted curve at the maximum and the pointwise 95 % band.
std::vector<BayesCurvePoint> curve_band(const BayesProblem& p, const GridBox& box,
                                      const GridMasses& masses, const BayesPoint& best, int points,
                                      int threads) {
  const Sigmoid sigmoid = p.model.sigmoid;
  const SigmoidScale& scale = p.scale;
  double lo = best.midpoint + best.width * (sigmoid_quantile(sigmoid, 0.01) - scale.half) / scale.span;
  double hi = best.midpoint + best.width * (sigmoid_quantile(sigmoid, 0.99) - scale.half) / scale.span;
  if (lo > hi) std::swap(lo, hi);  // a falling function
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
      const double guess = guess_at(p, al, c, ag, d);
      floor_of[c * ag.count + d] = guess;
      range_of[c * ag.count + d] = 1.0 - guess - al.node(c);
    }
  // The nodes whose mass counts, grouped by (m, w): the index of each one's
  // (lapse, guess), its mass read from masses.four.
  std::vector<int> pairs;          // (m, w) indices with a node that counts
  std::vector<std::size_t> first;  // their nodes: nodes[first[p] .. first[p + 1])
  std::vector<int> nodes;
  for (int ab = 0; ab < am.count * aw.count; ++ab) {
    const std::size_t before = nodes.size();
    for (int cd = 0; cd < rates; ++cd) {
      const double mass = masses.four[static_cast<std::size_t>(ab) * rates + cd];
      if (mass >= BAND_NEGLIGIBLE * top) nodes.push_back(cd);
    }
    if (nodes.size() > before) {
      pairs.push_back(ab);
      first.push_back(before);
    }
  }
  first.push_back(nodes.size());
  // Each point's work: its sigmoid and its bin for every node counted,
  // and the reading of the bins, in node-levels (parallel/thread_policy.h).
  const long long point_work = 2 * static_cast<long long>(nodes.size()) + BAND_BINS / 4;
  parallel_for(n, grid_threads(n * point_work, threads), [&](int j) {
    const double x = lo + (hi - lo) * j / (n - 1);
    BayesCurvePoint& point = curve[j];
    point.level = to_level(p.model.scale, x);
    point.proportion =
        proportion_at(sigmoid, scale, x, best.midpoint, best.width, best.guess, best.lapse).positive;
    std::vector<double> cdf(pairs.size());
    for (std::size_t q = 0; q < pairs.size(); ++q) {
      const int a = pairs[q] / aw.count, b = pairs[q] % aw.count;
      cdf[q] = sigmoid_values(sigmoid, scale.half + scale.span * (x - nodes_m[a]) / nodes_w[b]).cdf;
    }
    auto for_each = [&](auto f) {
      for (std::size_t q = 0; q < pairs.size(); ++q) {
        const double* mass = masses.four.data() + static_cast<std::size_t>(pairs[q]) * rates;
        for (std::size_t r = first[q]; r < first[q + 1]; ++r)
          f(floor_of[nodes[r]] + range_of[nodes[r]] * cdf[q], mass[nodes[r]]);
      }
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
    point.lower95 = quantile(LOWER_95);
    point.upper95 = quantile(UPPER_95);
  });
  return curve;
}

}  // namespace tarnwick
