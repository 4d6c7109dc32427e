// The normal hierarchical model of a group of observers' differences on its
// grid, against the same model integrated another way: for likelihoods that
// are normal, N(y_i, s_i^2), mu given tau is normal in closed form, so that
// the posteriors of mu, tau and each d_i are mixtures over tau alone of
// normals, integrated here on a fine equal grid of tau.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "bayes/observer_group.h"

namespace tarnwick {
namespace {

double phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// The masses of N(y, s^2) on the cells of range.
std::vector<double> normal_masses(double y, double s, const GroupRange& range) {
  std::vector<double> m(static_cast<std::size_t>(range.cells));
  const double h = (range.high - range.low) / range.cells;
  for (int j = 0; j < range.cells; ++j)
    m[static_cast<std::size_t>(j)] =
        phi((range.low + (j + 1) * h - y) / s) - phi((range.low + j * h - y) / s);
  return m;
}

// A mixture of normals with weights, each truncated to [-bound, bound],
// for its quantiles.
struct Mixture {
  std::vector<double> weight, mean, sd;
  double bound = INFINITY;
  double cdf(double x) const {
    double sum = 0;
    for (std::size_t k = 0; k < weight.size(); ++k) {
      const double below = phi((-bound - mean[k]) / sd[k]);
      const double inside = phi((bound - mean[k]) / sd[k]) - below;
      const double at = phi((std::clamp(x, -bound, bound) - mean[k]) / sd[k]) - below;
      sum += weight[k] * at / inside;
    }
    return sum;
  }
  double quantile(double p) const {
    double a = -10, b = 10;
    for (int i = 0; i < 60; ++i) (cdf(0.5 * (a + b)) < p ? a : b) = 0.5 * (a + b);
    return 0.5 * (a + b);
  }
};

// The direct integration: tau on an equal grid of [0, 3 span], mu given
// tau normal truncated to [-span, span].  The d_i given tau are taken as
// normal, as they are where mu's posterior has no mass beyond the span
// (outside: what mu's would have there without the bound).
struct Direct {
  Mixture mu;
  double outside = 0;
  std::vector<double> tau, tau_weight;
  std::vector<Mixture> d;
};

Direct direct(const std::vector<double>& y, const std::vector<double>& s, double span) {
  const int points = 6000;
  Direct out;
  out.d.resize(y.size());
  std::vector<double> log_w, outsides;
  for (int k = 1; k <= points; ++k) {
    const double tau = 3.0 * span * k / points;
    double a = 0, b = 0, lw = -0.5 * (tau / span) * (tau / span);
    for (std::size_t i = 0; i < y.size(); ++i) {
      const double v = s[i] * s[i] + tau * tau;
      a += 1 / v;
      b += y[i] / v;
      lw -= 0.5 * std::log(v);
    }
    const double m = b / a, vm = 1 / a;
    for (std::size_t i = 0; i < y.size(); ++i)
      lw -= 0.5 * (y[i] - m) * (y[i] - m) / (s[i] * s[i] + tau * tau);
    lw += 0.5 * std::log(vm);
    const double inside = phi((span - m) / std::sqrt(vm)) - phi((-span - m) / std::sqrt(vm));
    lw += std::log(inside);
    log_w.push_back(lw);
    outsides.push_back(1 / inside - 1);
    out.tau.push_back(tau);
    out.mu.mean.push_back(m);
    out.mu.sd.push_back(std::sqrt(vm));
    for (std::size_t i = 0; i < y.size(); ++i) {
      const double shrink = tau * tau / (tau * tau + s[i] * s[i]);
      out.d[i].mean.push_back(shrink * y[i] + (1 - shrink) * m);
      out.d[i].sd.push_back(std::sqrt(shrink * s[i] * s[i] + (1 - shrink) * (1 - shrink) * vm));
    }
  }
  double most = log_w[0], total = 0;
  for (const double lw : log_w) most = std::max(most, lw);
  for (const double lw : log_w) total += std::exp(lw - most);
  for (const double lw : log_w) out.tau_weight.push_back(std::exp(lw - most) / total);
  out.mu.weight = out.tau_weight;
  out.mu.bound = span;
  for (std::size_t k = 0; k < outsides.size(); ++k) out.outside += out.tau_weight[k] * outsides[k];
  for (Mixture& m : out.d) m.weight = out.tau_weight;
  return out;
}

double tau_quantile(const Direct& d, double p) {
  double sum = 0;
  for (std::size_t k = 0; k < d.tau.size(); ++k) {
    sum += d.tau_weight[k];
    if (sum >= p) return d.tau[k];
  }
  return d.tau.back();
}

TEST(ObserverGroup, PosteriorsAreThoseOfTheModelIntegratedInClosedFormOverMu) {
  struct Case {
    const char* what;
    std::vector<double> y, s;
  };
  const Case cases[] = {
      {"alike: the spread between observers within their own", {0.10, 0.13, 0.08, 0.11, 0.09, 0.12},
       {0.04, 0.05, 0.04, 0.03, 0.05, 0.04}},
      {"spread well beyond their own", {-0.05, 0.30, 0.12, 0.45, 0.02, 0.20},
       {0.03, 0.04, 0.03, 0.05, 0.04, 0.03}},
      {"one precise, one far out", {0.10, 0.14, 0.06, 0.60, 0.11}, {0.005, 0.05, 0.05, 0.08, 0.05}},
      {"three observers", {0.2, 0.05, 0.1}, {0.05, 0.05, 0.06}},
  };
  const double span = 1.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GroupRange range = group_range(c.y, c.s, span);
    std::vector<std::vector<double>> likelihoods;
    for (std::size_t i = 0; i < c.y.size(); ++i)
      likelihoods.push_back(normal_masses(c.y[i], c.s[i], range));
    const GroupPosterior g = group_posterior(likelihoods, range, span);
    ASSERT_TRUE(g.ok);
    const Direct d = direct(c.y, c.s, span);
    // Within a tenth of the narrowest likelihood's SD (a third of a cell).
    double smallest = c.s[0];
    for (const double s : c.s) smallest = std::min(smallest, s);
    const double tolerance = 0.1 * smallest;
    EXPECT_NEAR(g.mu.median, d.mu.quantile(0.5), tolerance);
    EXPECT_NEAR(g.mu.lower95, d.mu.quantile(0.025), tolerance);
    EXPECT_NEAR(g.mu.upper95, d.mu.quantile(0.975), tolerance);
    EXPECT_NEAR(g.mu.lower90, d.mu.quantile(0.05), tolerance);
    EXPECT_NEAR(g.mu.upper90, d.mu.quantile(0.95), tolerance);
    EXPECT_NEAR(g.mu_sd, 0.5 * (d.mu.quantile(0.8413) - d.mu.quantile(0.1587)), tolerance);
    EXPECT_NEAR(g.mu_probability_positive, 1 - d.mu.cdf(0), 0.005);
    EXPECT_NEAR(g.tau.median, tau_quantile(d, 0.5), tolerance);
    EXPECT_NEAR(g.tau.upper95, tau_quantile(d, 0.975), 2 * tolerance);
    ASSERT_EQ(g.shrunken.size(), c.y.size());
    if (d.outside > 2e-3) continue;
    // A d_i's posterior is a histogram on the cells: where the cells are
    // capped at GROUP_MOST_CELLS and wider than a third of the narrowest
    // SD, its quantiles are within a third of a cell.
    const double cell = (range.high - range.low) / range.cells;
    const double d_tolerance = std::max(tolerance, cell / 3);
    for (std::size_t i = 0; i < c.y.size(); ++i) {
      EXPECT_NEAR(g.shrunken[i].median, d.d[i].quantile(0.5), tolerance) << "observer " << i;
      EXPECT_NEAR(g.shrunken[i].lower95, d.d[i].quantile(0.025), d_tolerance) << "observer " << i;
      EXPECT_NEAR(g.shrunken[i].upper95, d.d[i].quantile(0.975), d_tolerance) << "observer " << i;
    }
  }
}

TEST(ObserverGroup, RangeHoldsEveryObserverAndItsCellsResolveTheNarrowest) {
  struct Case {
    std::vector<double> y, s;
    double span;
  };
  const Case cases[] = {
      {{0.1, 0.2, 0.3}, {0.05, 0.05, 0.05}, 2.0},      // widened on either side, within the span
      {{0.1, 0.2, 0.3}, {0.05, 0.05, 0.05}, 0.4},      // the span cuts the widening
      {{0.1, 0.2, 0.3}, {1e-5, 0.05, 0.05}, 2.0},      // the most cells
      {{1.5, 1.6, 1.7}, {0.05, 0.05, 0.05}, 1.0},      // observers beyond the span
      {{0.0, 0.0, 0.0}, {0.5, 0.5, 0.5}, 1.0},         // the least cells
  };
  for (const Case& c : cases) {
    const GroupRange r = group_range(c.y, c.s, c.span);
    for (std::size_t i = 0; i < c.y.size(); ++i) {
      EXPECT_LE(r.low, c.y[i] - 8 * c.s[i]);
      EXPECT_GE(r.high, c.y[i] + 8 * c.s[i]);
    }
    EXPECT_GE(r.low, std::min(-c.span, c.y[0] - 8 * c.s[0]) - 1e-12);
    EXPECT_LE(r.high, std::max(c.span, c.y[2] + 8 * c.s[2]) + 1e-12);
    EXPECT_GE(r.cells, GROUP_LEAST_CELLS);
    EXPECT_LE(r.cells, GROUP_MOST_CELLS);
    double smallest = c.s[0];
    for (const double s : c.s) smallest = std::min(smallest, s);
    if (r.cells < GROUP_MOST_CELLS) {
      EXPECT_LE((r.high - r.low) / r.cells, smallest / 3 * 1.0001);
    }
  }
}

TEST(ObserverGroup, NoPosteriorFromLikelihoodsWithoutMassOrOfTheWrongSize) {
  const GroupRange range{-1.0, 1.0, 200};
  std::vector<std::vector<double>> likelihoods{normal_masses(0.1, 0.05, range),
                                               normal_masses(0.2, 0.05, range),
                                               std::vector<double>(200, 0.0)};
  EXPECT_FALSE(group_posterior(likelihoods, range, 1.0).ok);
  likelihoods[2] = std::vector<double>(100, 0.01);
  EXPECT_FALSE(group_posterior(likelihoods, range, 1.0).ok);
  // Likelihoods far beyond mu's prior, where tau cannot reach: none.
  const GroupRange far{40.0, 41.0, 200};
  const std::vector<std::vector<double>> beyond{normal_masses(40.5, 0.01, far),
                                                normal_masses(40.5, 0.01, far),
                                                normal_masses(40.5, 0.01, far)};
  EXPECT_FALSE(group_posterior(beyond, far, 1.0).ok);
}

}  // namespace
}  // namespace tarnwick
