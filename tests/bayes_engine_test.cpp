// The pieces of the Bayesian engine, each against something independent:
// the log rising factorial against sums of logarithms in long double, its
// table against the exact function, the priors' shapes, the grid's values
// against the direct log posterior, the marginal reconstruction and the
// convolution of differences against normal laws in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bayes/bayes_difference.h"
#include "bayes/bayes_problem.h"
#include "bayes/grid_posterior.h"
#include "bayes/log_posterior.h"
#include "bayes/log_rising_factorial.h"
#include "bayes/marginal.h"
#include "bayes/prior.h"

using namespace tarnwick;

namespace {

long double log_rising_l(long double a, int k) {
  long double sum = 0;
  for (int j = 0; j < k; ++j) sum += std::log(a + j);
  return sum;
}

TEST(BayesLogRisingFactorial, AgreesWithLongDoubleSumsInEveryBranch) {
  // Each branch: the series (a > 1000 k), the sum (k <= 8), lgamma_r.
  for (int k : {1, 2, 5, 8, 9, 40, 333, 5000})
    for (double a : {1e-12, 1e-3, 0.37, 1.0, 7.5, 123.0, 4e4, 3e6, 5e9, 1e14}) {
      const long double exact = log_rising_l(a, k);
      // The bound of log_rising_factorial.h.
      const double tolerance = 4e-16 * (a + k) * std::fabs(std::log(a + k)) + 1e-13;
      EXPECT_NEAR(log_rising_factorial(a, k), static_cast<double>(exact), tolerance)
          << "a = " << a << ", k = " << k;
    }
  EXPECT_EQ(log_rising_factorial(3.5, 0), 0.0);
  EXPECT_EQ(log_rising_factorial(0.0, 3), -INFINITY);
}

TEST(BayesLogRisingFactorial, TableIsWithinItsErrorBound) {
  for (int k : {1, 3, 17, 60, 400}) {
    const LogRisingTable table = make_log_rising_table(k);
    double worst = 0;
    for (double u = -30.0; u <= 21.0; u += 0.00731) {
      const double exact = static_cast<double>(log_rising_l(std::exp(static_cast<long double>(u)), k));
      worst = std::fmax(worst, std::fabs(log_rising_lookup(table, u) - exact));
    }
    EXPECT_LT(worst, 5e-8 * k + 1e-11) << "k = " << k;
    EXPECT_GT(worst, 0.0);
    EXPECT_EQ(log_rising_lookup(table, -INFINITY), -INFINITY);
  }
}

TEST(BayesPriors, ShapesOfTheDefaultPriors) {
  // Levels 0 .. 4 in steps of 0.5: s = 4, d = 0.5.
  const BayesPriors p = default_priors(0.0, 4.0, 0.5, 0.5, 0.5);
  EXPECT_EQ(log_prior_midpoint(p, 0.0), 0.0);
  EXPECT_EQ(log_prior_midpoint(p, 4.0), 0.0);
  EXPECT_NEAR(log_prior_midpoint(p, -1.0), std::log(0.5), 1e-15);  // half-way down the flank
  EXPECT_NEAR(log_prior_midpoint(p, 5.0), std::log(0.5), 1e-15);
  EXPECT_EQ(log_prior_midpoint(p, -2.0), -INFINITY);
  EXPECT_EQ(log_prior_midpoint(p, 6.0), -INFINITY);
  EXPECT_EQ(log_prior_width(p, 1.0), 0.0);   // [2d, s] = [1, 4]
  EXPECT_EQ(log_prior_width(p, 4.0), 0.0);
  EXPECT_NEAR(log_prior_width(p, 0.75), std::log(0.5), 1e-15);  // rising from d to 2d
  EXPECT_NEAR(log_prior_width(p, 8.0), std::log(0.5), 1e-15);   // falling from s to 3s
  EXPECT_EQ(log_prior_width(p, 0.5), -INFINITY);
  EXPECT_EQ(log_prior_width(p, 12.0), -INFINITY);
  // Beta(1, 10): density 10 (1 - r)^9.
  EXPECT_NEAR(log_prior_rate(0.1, 0.5), std::log(10.0 * std::pow(0.9, 9)), 1e-14);
  EXPECT_EQ(log_prior_rate(0.6, 0.5), -INFINITY);
  EXPECT_NEAR(log_prior_eta(0.3), std::log(10.0 * std::pow(0.7, 9)), 1e-14);
  // Another Beta density for eta: Beta(2, 8) = 72 eta (1 - eta)^7.
  BayesPriors slab = p;
  slab.eta_a = 2.0;
  slab.eta_b = 8.0;
  EXPECT_NEAR(log_prior_eta(slab, 0.3), std::log(72.0 * 0.3 * std::pow(0.7, 7)), 1e-13);
  EXPECT_EQ(log_prior_eta(slab, 1.0), -INFINITY);
  EXPECT_EQ(log_prior_eta(p, 0.3), log_prior_eta(0.3));
}

TEST(BayesGrid, ValuesAgreeWithTheDirectLogPosterior) {
  const std::vector<double> x = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 1.5f};
  const std::vector<int> n = {30, 30, 30, 60, 30, 30}, y = {3, 9, 14, 41, 25, 29};
  for (bool fit_eta : {false, true}) {
    BayesModel model;
    model.sigmoid = Sigmoid::logit;
    model.fit_guess = true;
    model.fit_eta = fit_eta;
    BayesProblem problem;
    ASSERT_EQ(prepare_bayes_problem(x, n, y, 0.5, model, problem), BayesStatus::ok);
    GridBox box;
    box.axes = {GridAxis{-0.5, 1.0, 4, 0.2, 0.3}, GridAxis{0.6, 3.0, 3},
                GridAxis{0.0, 0.2, 3, 0.0, 0.02}, GridAxis{0.0, 0.3, 2},
                fit_eta ? GridAxis{0.0, 0.6, 3, 0.05, 0.05} : GridAxis{0.0, 0.0, 1}};
    GridValues values, binomial;
    grid_log_posterior(problem, box, 2, values, &binomial);
    // The binomial model's values beside a free eta's, at the nodes of
    // (m, w, lapse, guess): those of the model without eta.
    BayesProblem problem0 = problem;
    problem0.model.fit_eta = false;
    ASSERT_EQ(binomial.values.size(), fit_eta ? values.values.size() / 3 : 0u);
    std::size_t index0 = 0;
    if (fit_eta)
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 3; ++b)
          for (int c = 0; c < 3; ++c)
            for (int d = 0; d < 2; ++d) {
              const BayesPoint point{box.axes[0].node(a), box.axes[1].node(b), box.axes[2].node(c),
                                     box.axes[3].node(d), 0.0};
              EXPECT_NEAR(binomial.values[index0++], bayes_log_posterior(problem0, point), 1e-9)
                  << "node " << a << b << c << d;
            }
    std::size_t index = 0;
    int compared = 0;
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 3; ++b)
        for (int c = 0; c < 3; ++c)
          for (int d = 0; d < 2; ++d)
            for (int e = 0; e < box.axes[4].count; ++e, ++compared) {
              const BayesPoint point{box.axes[0].node(a), box.axes[1].node(b), box.axes[2].node(c),
                                     box.axes[3].node(d), box.axes[4].node(e)};
              EXPECT_NEAR(values.values[index++], bayes_log_posterior(problem, point), 2e-5)
                  << "node " << a << b << c << d << e;
            }
    EXPECT_EQ(static_cast<std::size_t>(compared), values.values.size());
  }
}

// Masses of a normal law on cells: the reconstruction's quantiles and the
// convolution of two such marginals against the closed forms.
std::vector<double> normal_cells(double mean, double sd, double low, double high, int cells) {
  std::vector<double> m(cells);
  const double h = (high - low) / cells;
  for (int k = 0; k < cells; ++k) {
    const double a = (low + k * h - mean) / sd, b = (low + (k + 1) * h - mean) / sd;
    m[k] = 0.5 * (std::erfc(-b / std::sqrt(2.0)) - std::erfc(-a / std::sqrt(2.0)));
  }
  return m;
}

Marginal normal_marginal(double mean, double sd, int cells) {
  const double low = mean - 6 * sd, high = mean + 6 * sd;
  const CellDensity d = cell_density(normal_cells(mean, sd, low, high, cells), low, high);
  return marginal_from_cdf(low, high, MARGINAL_BINS, [&](double v) { return cell_density_cdf(d, v); });
}

TEST(BayesMarginal, QuantilesOfANormalLawFromTwentyFourCells) {
  const Marginal m = normal_marginal(1.0, 2.0, 24);  // cells of half a standard deviation
  const CredibleSummary s = credible_summary(m);
  const double width = 2 * 1.959963984540054 * 2.0;
  EXPECT_NEAR(s.median, 1.0, 1e-3 * width);
  EXPECT_NEAR(s.lower95, 1.0 - 1.959963984540054 * 2.0, 2e-3 * width);
  EXPECT_NEAR(s.upper95, 1.0 + 1.959963984540054 * 2.0, 2e-3 * width);
  EXPECT_NEAR(s.lower90, 1.0 - 1.6448536269514722 * 2.0, 2e-3 * width);
  EXPECT_NEAR(marginal_mean(m), 1.0, 1e-3);
  // The density on 64 points: the normal density to within what a linear
  // density in each cell of width h = 1 allows, h^2 / 8 + h^2 / 24 (the
  // cell's mean against its middle) times max |f''| = 1 / (sigma^3 sqrt(2
  // pi)) = 0.05, and integrating to 1.
  const std::vector<DensityPoint> density = marginal_density(m, 64);
  ASSERT_EQ(density.size(), 64u);
  double integral = 0;
  for (const DensityPoint& p : density) {
    const double z = (p.value - 1.0) / 2.0;
    EXPECT_NEAR(p.density, std::exp(-0.5 * z * z) / (2.0 * std::sqrt(2 * M_PI)),
                (1.0 / 8 + 1.0 / 24) * 0.05);
    integral += p.density * (m.high - m.low) / 64;
  }
  EXPECT_NEAR(integral, 1.0, 1e-12);
  EXPECT_NEAR(std::sqrt(marginal_variance(m)), 2.0, 5e-3);
}

TEST(BayesDifferenceConvolution, DifferenceOfNormalLawsIsNormal) {
  // N(3, 0.5) - N(1, 1.2) = N(2, 1.3).
  const Marginal first = normal_marginal(1.0, 1.2, 40), second = normal_marginal(3.0, 0.5, 40);
  const BayesDifference d = marginal_difference(first, second);
  const double sd = 1.3, width = 2 * 1.959963984540054 * sd;
  EXPECT_NEAR(d.interval.median, 2.0, 0.005 * width);
  EXPECT_NEAR(d.interval.lower95, 2.0 - 1.959963984540054 * sd, 0.005 * width);
  EXPECT_NEAR(d.interval.upper95, 2.0 + 1.959963984540054 * sd, 0.005 * width);
  EXPECT_NEAR(d.interval.lower90, 2.0 - 1.6448536269514722 * sd, 0.005 * width);
  EXPECT_NEAR(d.interval.upper90, 2.0 + 1.6448536269514722 * sd, 0.005 * width);
  EXPECT_NEAR(d.sd, sd, 0.005 * sd);
  // P(D > 0) = Phi(2 / 1.3).
  EXPECT_NEAR(d.probability_positive, 0.5 * std::erfc(-2.0 / 1.3 / std::sqrt(2.0)), 1e-3);
  // Swapped, the difference changes sign.
  const BayesDifference r = marginal_difference(second, first);
  EXPECT_NEAR(r.interval.lower95, -d.interval.upper95, 1e-3 * width);
  EXPECT_NEAR(r.probability_positive, 1.0 - d.probability_positive, 1e-6);
  EXPECT_TRUE(std::isnan(marginal_difference(Marginal{}, first).interval.median));
}

}  // namespace
