// The fitted curve at the maximum and its pointwise credible band
// (described in curve_band.h).
#include "bayes/curve_band.h"

#include <algorithm>
#include <cmath>

#include "numerics/percentile.h"

namespace tarnwick {

namespace {

constexpr int BAND_BINS = 8192;
constexpr double BAND_NEGLIGIBLE = 1e-8;

// The nodes of one grid whose mass counts for the band, grouped by (m, w):
// each pair's nodes of (lapse, guess) with their masses, times the grid's
// share of the posterior.
struct BandNodes {
  struct Node {
    int rates;  // index of (lapse, guess)
    double mass;
  };
  std::vector<double> nodes_m, nodes_w, floor_of, range_of;
  int widths = 0;
  std::vector<int> pairs;          // (m, w) indices with a node that counts
  std::vector<std::size_t> first;  // their nodes: nodes[first[p] .. first[p + 1])
  std::vector<Node> nodes;
};

BandNodes band_nodes(const BandGrid& g) {
  const GridBox& box = *g.box;
  const GridMasses& masses = *g.masses;
  const GridAxis &am = box.axes[MIDPOINT], &aw = box.axes[WIDTH], &al = box.axes[LAPSE],
                 &ag = box.axes[GUESS];
  const int rates = al.count * ag.count;
  BandNodes b;
  b.widths = aw.count;
  double top = 0.0;
  for (double v : masses.four) top = std::max(top, v);
  b.nodes_m.resize(am.count);
  b.nodes_w.resize(aw.count);
  b.floor_of.resize(rates);
  b.range_of.resize(rates);
  for (int a = 0; a < am.count; ++a) b.nodes_m[a] = am.node(a);
  for (int k = 0; k < aw.count; ++k) b.nodes_w[k] = aw.node(k);
  for (int c = 0; c < al.count; ++c)
    for (int d = 0; d < ag.count; ++d) {
      b.floor_of[c * ag.count + d] = ag.node(d);
      b.range_of[c * ag.count + d] = 1.0 - ag.node(d) - al.node(c);
    }
  for (int ab = 0; ab < am.count * aw.count; ++ab) {
    const std::size_t before = b.nodes.size();
    for (int cd = 0; cd < rates; ++cd) {
      const double mass = masses.four[static_cast<std::size_t>(ab) * rates + cd];
      if (mass >= BAND_NEGLIGIBLE * top) b.nodes.push_back({cd, mass * g.share});
    }
    if (b.nodes.size() > before) {
      b.pairs.push_back(ab);
      b.first.push_back(before);
    }
  }
  b.first.push_back(b.nodes.size());
  return b;
}

}  // namespace

std::vector<BayesCurvePoint> curve_band(const BayesProblem& p, const GridBox& box,
                                        const GridMasses& masses, const BayesPoint& best,
                                        int points, int threads) {
  const BandGrid grid{&box, &masses, 1.0};
  return curve_band(p, std::span<const BandGrid>(&grid, 1), best, points, threads);
}

// The fitted curve at the maximum and the pointwise 95 % band.
std::vector<BayesCurvePoint> curve_band(const BayesProblem& p, std::span<const BandGrid> grids,
                                        const BayesPoint& best, int points, int threads) {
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
  std::vector<BandNodes> bands;
  std::size_t counted_nodes = 0;
  for (const BandGrid& g : grids) {
    bands.push_back(band_nodes(g));
    counted_nodes += bands.back().nodes.size();
  }
  for_each_row(n, threads_for(static_cast<long>(n) * static_cast<long>(counted_nodes), threads), [&](int j) {
    const double x = lo + (hi - lo) * j / (n - 1);
    BayesCurvePoint& point = curve[j];
    point.level = to_level(p.model.scale, x);
    point.proportion =
        proportion_at(sigmoid, scale, x, best.midpoint, best.width, best.guess, best.lapse).positive;
    // One pass: the masses on BAND_BINS equal bins of P over [0, 1].
    std::vector<double> hist(BAND_BINS, 0.0);
    double counted = 0.0;
    for (const BandNodes& b : bands) {
      std::vector<double> cdf(b.pairs.size());
      for (std::size_t q = 0; q < b.pairs.size(); ++q) {
        const int a = b.pairs[q] / b.widths, k = b.pairs[q] % b.widths;
        cdf[q] = sigmoid_values(sigmoid, scale.half + scale.span * (x - b.nodes_m[a]) / b.nodes_w[k]).cdf;
      }
      for (std::size_t q = 0; q < b.pairs.size(); ++q)
        for (std::size_t r = b.first[q]; r < b.first[q + 1]; ++r) {
          const double value = b.floor_of[b.nodes[r].rates] + b.range_of[b.nodes[r].rates] * cdf[q];
          const double weight = b.nodes[r].mass;
          const double t = std::clamp(value * BAND_BINS, 0.0, BAND_BINS - 1.0);
          hist[static_cast<int>(t)] += weight;
          counted += weight;
        }
    }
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
