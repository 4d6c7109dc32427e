// The fitted curve of the Bayesian method and its pointwise 95 % credible
// band, for a 2AFC fit (guess rate 0.5, lapse rate fitted): the curve at the
// posterior's maximum over its own range (from the level where the
// maximum's sigmoid is 1 % to where it is 99 %, widened to the data), and
// the band, which never falls below the guess rate, holds the curve of this
// well-determined fit, and has the brute force's 2.5 % and 97.5 % points of
// P at each level (support/bayes_brute_force.h, the same model summed on a
// plain fine grid).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bayes/bayes_fit.h"
#include "bayes_brute_force.h"

using namespace tarnwick;

namespace {

// 2afc_observer_a: the posterior is well determined.
const std::vector<double> LEVELS = {-2.6f, -2.4f, -2.2f, -2.0f, -1.8f, -1.6f, -1.4f};
const std::vector<int> TRIALS(7, 60), POSITIVES = {31, 35, 38, 47, 52, 58, 60};

BayesModel binomial_2afc() {
  BayesModel model;
  model.guess = 0.5;
  model.fit_lapse = true;
  model.fit_eta = false;
  return model;
}

// The default grid's 10 lapse nodes put the band's upper end at the top
// level some 0.002 below the brute force's (the maximum's lapse rate is 0,
// and the posterior's mass near it is resolved by the first node alone);
// with 40 the band agrees with the brute force to some 2e-4.
BayesSettings fine_lapse() {
  BayesSettings s;
  s.fine.lapse = 40;
  return s;
}

TEST(CurveBand, CoversTheCurvesOwnRangeAtTheMaximum) {
  const BayesFit f = bayes_fit(LEVELS, TRIALS, POSITIVES, 0.75, binomial_2afc());
  ASSERT_EQ(f.status, BayesStatus::ok);
  ASSERT_EQ(f.curve.size(), 51u);
  const double m = f.midpoint.at_maximum, w = f.width.at_maximum, lapse = f.lapse.at_maximum;
  // The maximum's sigmoid at 1 % and 99 %, widened to the levels.
  const double at_1 = m + w * brute::phi_inverse(0.01) / (2 * brute::Z95);
  const double at_99 = m + w * brute::phi_inverse(0.99) / (2 * brute::Z95);
  const double low = std::min(at_1, -2.6), high = std::max(at_99, -1.4);
  ASSERT_LT(at_1, -2.6);  // this fit's range reaches beyond the levels at both ends
  ASSERT_GT(at_99, -1.4);
  brute::Model model;
  model.guess = 0.5;
  for (std::size_t j = 0; j < f.curve.size(); ++j) {
    const BayesCurvePoint& p = f.curve[j];
    EXPECT_NEAR(p.level, low + (high - low) * static_cast<double>(j) / 50, 1e-12) << j;
    EXPECT_NEAR(p.proportion, brute::proportion(model, p.level, m, w, lapse), 1e-12) << j;
  }
  EXPECT_NEAR(f.curve.front().proportion, 0.5 + (0.5 - lapse) * 0.01, 1e-12);
  EXPECT_NEAR(f.curve.back().proportion, 0.5 + (0.5 - lapse) * 0.99, 1e-12);
}

TEST(CurveBand, NeverBelowTheGuessRateAndHoldsTheCurve) {
  for (const BayesSettings& settings : {BayesSettings{}, fine_lapse()}) {
    const BayesFit f = bayes_fit(LEVELS, TRIALS, POSITIVES, 0.75, binomial_2afc(), settings);
    ASSERT_EQ(f.status, BayesStatus::ok);
    for (std::size_t j = 0; j < f.curve.size(); ++j) {
      const BayesCurvePoint& p = f.curve[j];
      EXPECT_GE(p.lower95, 0.5) << j;
      EXPECT_LE(p.upper95, 1.0) << j;
      EXPECT_LT(p.lower95, p.upper95) << j;
    }
    // At the low end the band reaches down to the floor of 0.5.
    EXPECT_LT(f.curve.front().lower95, 0.5005);
  }
  // The curve lies within the band at every point (on the default grid the
  // last point's upper end falls short of the curve's 0.995 by 3e-4: see
  // fine_lapse).
  const BayesFit f = bayes_fit(LEVELS, TRIALS, POSITIVES, 0.75, binomial_2afc(), fine_lapse());
  for (std::size_t j = 0; j < f.curve.size(); ++j) {
    EXPECT_LE(f.curve[j].lower95, f.curve[j].proportion) << j;
    EXPECT_GE(f.curve[j].upper95, f.curve[j].proportion) << j;
  }
}

TEST(CurveBand, EdgesAreTheBruteForcesQuantilesOfP) {
  brute::Model model;
  for (double x : LEVELS) model.x.push_back(x);
  model.n = TRIALS;
  model.y = POSITIVES;
  model.guess = 0.5;
  const brute::Posterior posterior = brute::posterior(model, 120, 120, 48);
  const BayesFit f = bayes_fit(LEVELS, TRIALS, POSITIVES, 0.75, binomial_2afc(), fine_lapse());
  ASSERT_EQ(f.status, BayesStatus::ok);
  // Every fifth point, from the first to the last.
  for (std::size_t j = 0; j < f.curve.size(); j += 5) {
    const BayesCurvePoint& p = f.curve[j];
    const std::vector<double> q = brute::band_quantiles(model, posterior, p.level, {0.025, 0.975});
    EXPECT_NEAR(p.lower95, q[0], 5e-4) << "point " << j << " at " << p.level;
    EXPECT_NEAR(p.upper95, q[1], 5e-4) << "point " << j << " at " << p.level;
  }
}

}  // namespace
