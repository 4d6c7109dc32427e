// The Bayesian model's choices beyond the brute force's
// (bayes_brute_force_test covers a lapse rate's Beta prior and equal
// asymptotes): a falling function against the rising fit of the same
// counts at mirrored levels, a fixed width and a fixed dispersion against a
// one-dimensional quadrature of the midpoint's posterior written here from
// the model's definition, and the Beta priors of the rates against values
// worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bayes/bayes_fit.h"
#include "bayes/marginal.h"
#include "bayes/prior.h"
#include "bayes_brute_force.h"

using namespace tarnwick;

namespace {

struct Counts {
  std::vector<double> levels;
  std::vector<int> trials, positives;
};

// A yes/no run with lapses at the top, as rising counts.
const Counts RISING{{1, 2, 3, 4, 5, 6, 7, 8},
                    {50, 50, 50, 50, 50, 50, 50, 50},
                    {1, 4, 12, 26, 38, 46, 48, 49}};

// A falling function is the rising one seen in a mirror: the same counts at
// the levels reflected about a point (for the Weibull, whose scale is the
// logarithm, at the reciprocal levels) give the reflected threshold and
// intervals, the same width and rates, and gradients of the opposite sign.
// The priors of m and w are symmetric under the reflection, so the two
// posteriors are images of each other; the grids are placed by the same
// rules on either side, so they agree to a small part of an interval.
TEST(BayesModelChoices, FallingIsTheRisingFitInAMirror) {
  struct Case {
    const char* name;
    Sigmoid sigmoid;
    LevelScale scale;
  };
  const Case cases[] = {{"probit", Sigmoid::probit, LevelScale::linear},
                        {"weibull", Sigmoid::gumbel, LevelScale::logarithmic}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool log = c.scale == LevelScale::logarithmic;
    auto mirror = [&](double x) { return log ? 1.0 / x : 9.0 - x; };
    Counts falling = RISING;
    for (double& level : falling.levels) level = mirror(level);
    BayesModel model;
    model.sigmoid = c.sigmoid;
    model.scale = c.scale;
    model.fit_guess = true;
    model.eta_mixture = true;
    const BayesFit up = bayes_fit(RISING.levels, RISING.trials, RISING.positives, 0.5, model);
    model.falling = true;
    const BayesFit down =
        bayes_fit(falling.levels, falling.trials, falling.positives, 0.5, model);
    ASSERT_EQ(up.status, BayesStatus::ok);
    ASSERT_EQ(down.status, BayesStatus::ok);
    const CredibleSummary& u = up.threshold.interval;
    const CredibleSummary& d = down.threshold.interval;
    // On the scale of the fit (the logarithm for the Weibull), where the
    // mirror is a reflection.
    auto on_scale = [&](double level) { return log ? std::log(level) : level; };
    const double spread = on_scale(u.upper95) - on_scale(u.lower95);
    const double tolerance = 0.002 * spread;
    EXPECT_NEAR(on_scale(down.threshold.at_maximum), on_scale(mirror(up.threshold.at_maximum)),
                tolerance);
    EXPECT_NEAR(on_scale(d.median), on_scale(mirror(u.median)), tolerance);
    EXPECT_NEAR(on_scale(d.lower95), on_scale(mirror(u.upper95)), tolerance);
    EXPECT_NEAR(on_scale(d.upper95), on_scale(mirror(u.lower95)), tolerance);
    EXPECT_NEAR(down.width.interval.median, up.width.interval.median,
                0.002 * (up.width.interval.upper95 - up.width.interval.lower95));
    EXPECT_NEAR(down.lapse.interval.median, up.lapse.interval.median, 1e-3);
    EXPECT_NEAR(down.guess.interval.median, up.guess.interval.median, 1e-3);
    // The gradients: negative, their intervals the negated ones.
    EXPECT_LT(down.gradient.at_maximum, 0);
    EXPECT_LT(down.inverse_gradient.interval.upper95, 0);
    const double gradient_spread = up.gradient.interval.upper95 - up.gradient.interval.lower95;
    EXPECT_NEAR(down.gradient.interval.lower95, -up.gradient.interval.upper95,
                0.002 * gradient_spread);
    EXPECT_NEAR(down.gradient.interval.upper95, -up.gradient.interval.lower95,
                0.002 * gradient_spread);
    EXPECT_NEAR(down.gradient.sd, up.gradient.sd, 0.002 * gradient_spread);
    // The gradient's histogram mirrored with it: its mass below its own
    // median is a half.
    ASSERT_FALSE(down.gradient.marginal.mass.empty());
    EXPECT_LT(down.gradient.marginal.high, 0);
    EXPECT_NEAR(marginal_cdf(down.gradient.marginal, down.gradient.interval.median), 0.5, 0.01);
    // The fitted curve falls.
    ASSERT_GE(down.curve.size(), 2u);
    EXPECT_GT(down.curve.front().proportion, 0.9);
    EXPECT_LT(down.curve.back().proportion, 0.1);
  }
}

// The log pmf of the beta-binomial law with mean p and dispersion eta
// (eta = 0: the binomial law), from lgamma.
double log_pmf(int y, int n, double p, double eta) {
  const double choose = std::lgamma(n + 1.0) - std::lgamma(y + 1.0) - std::lgamma(n - y + 1.0);
  if (eta == 0) return choose + y * std::log(p) + (n - y) * std::log1p(-p);
  const double nu = 1 / (eta * eta) - 1, a = p * nu, b = (1 - p) * nu;
  auto log_beta = [](double u, double v) {
    return std::lgamma(u) + std::lgamma(v) - std::lgamma(u + v);
  };
  return choose + log_beta(y + a, n - y + b) - log_beta(a, b);
}

// With the width, both rates and eta fixed, the posterior is one of m
// alone: its quantiles from a quadrature on 200000 nodes over the prior's
// support, against the engine's; the threshold is m shifted by a constant
// (its quantiles those of m, shifted), and the gradient is exact.
TEST(BayesModelChoices, FixedWidthAndDispersionAgreeWithAQuadratureOfTheMidpoint) {
  const std::vector<double> levels{-2.6, -2.4, -2.2, -2.0, -1.8, -1.6, -1.4};
  const std::vector<int> trials{60, 60, 60, 60, 60, 60, 60};
  const std::vector<int> positives{31, 35, 38, 47, 52, 58, 60};
  const double guess = 0.5, lapse = 0.02, width = 0.9, criterion = 0.75;
  brute::Model plain;
  for (double x : levels) plain.x.push_back(x);
  const brute::Priors priors(plain);
  for (const double eta : {0.0, 0.15}) {
    SCOPED_TRACE(eta);
    BayesModel model;
    model.guess = guess;
    model.fit_lapse = false;
    model.lapse = lapse;
    model.fit_width = false;
    model.width = width;
    model.fit_eta = false;
    model.eta = eta;
    const BayesFit fit = bayes_fit(levels, trials, positives, criterion, model);
    ASSERT_EQ(fit.status, BayesStatus::ok);

    const int nodes = 200000;
    const double low = priors.low - priors.spread / 2, high = priors.high + priors.spread / 2;
    const double cell = (high - low) / nodes;
    std::vector<double> log_density(nodes), cdf(nodes + 1, 0.0);
    double top = -INFINITY;
    for (int k = 0; k < nodes; ++k) {
      const double m = low + (k + 0.5) * cell;
      double sum = std::log(priors.midpoint(m));
      for (std::size_t i = 0; i < levels.size(); ++i) {
        const double p = guess + (1 - guess - lapse) *
                                     brute::phi(2 * brute::Z95 * (levels[i] - m) / width);
        sum += log_pmf(positives[i], trials[i], p, eta);
      }
      log_density[k] = sum;
      top = std::max(top, sum);
    }
    for (int k = 0; k < nodes; ++k) cdf[k + 1] = cdf[k] + std::exp(log_density[k] - top);
    auto quantile = [&](double q) {
      const double target = q * cdf[nodes];
      int k = 0;
      while (cdf[k + 1] < target) ++k;
      return low + (k + (target - cdf[k]) / (cdf[k + 1] - cdf[k])) * cell;
    };
    const double q025 = quantile(0.025), q5 = quantile(0.5), q975 = quantile(0.975);
    const double tolerance = 0.005 * (q975 - q025);
    EXPECT_NEAR(fit.midpoint.interval.lower95, q025, tolerance);
    EXPECT_NEAR(fit.midpoint.interval.median, q5, tolerance);
    EXPECT_NEAR(fit.midpoint.interval.upper95, q975, tolerance);
    const double shift =
        width * brute::phi_inverse((criterion - guess) / (1 - guess - lapse)) / (2 * brute::Z95);
    EXPECT_NEAR(fit.threshold.interval.median, q5 + shift, tolerance);
    EXPECT_NEAR(fit.threshold.interval.upper95, q975 + shift, tolerance);
    // The fixed width and its gradient: exact, without spread.
    EXPECT_EQ(fit.width.at_maximum, width);
    EXPECT_DOUBLE_EQ(fit.gradient.at_maximum, 2 * brute::Z95 / width);
    EXPECT_EQ(fit.gradient.sd, 0.0);
    EXPECT_EQ(fit.gradient.interval.lower95, fit.gradient.at_maximum);
    EXPECT_EQ(fit.eta.at_maximum, eta);
  }
}

// The rates' Beta priors: the log density of Beta(a, b), truncated to the
// rate's support, against values worked by hand; Beta(1, 10) as it always
// was.
TEST(BayesModelChoices, BetaPriorsOfTheRatesAreTheirDensities) {
  struct Case {
    double r, high, a, b, density;
  };
  const Case cases[] = {
      // 1 / B(2, 5) = 30: 30 * 0.1 * 0.9^4.
      {0.1, 0.5, 2, 5, 30 * 0.1 * 0.6561},
      // 1 / B(1, 1) = 1: flat.
      {0.3, 0.5, 1, 1, 1.0},
      // 1 / B(3, 3) = 30: 30 * 0.25^2 * 0.75^2.
      {0.25, 0.5, 3, 3, 30 * 0.0625 * 0.5625},
      // 1 / B(1, 10) = 10: 10 * 0.8^9, the default.
      {0.2, 0.5, 1, 10, 10 * std::pow(0.8, 9)},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(std::exp(log_prior_rate(c.r, c.high, c.a, c.b)), c.density, 1e-12 * c.density)
        << c.a << ", " << c.b << " at " << c.r;
  EXPECT_EQ(log_prior_rate(0.2, 0.5, 1, 10), log_prior_rate(0.2, 0.5));
  EXPECT_EQ(log_prior_rate(0.6, 0.5, 2, 5), -INFINITY);
  EXPECT_EQ(log_prior_rate(0.0, 0.5, 2, 5), -INFINITY);  // density 0 at 0 for a > 1
  EXPECT_TRUE(std::isfinite(log_prior_rate(0.0, 0.5, 1, 5)));
}

}  // namespace
