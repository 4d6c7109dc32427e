// Maximum-likelihood fits at two edges of the start line: data with the
// same proportion at every level and a fixed lapse rate above 0 (the line
// of no trend, whose intercept and log-likelihood follow from the common
// proportion rescaled by the guess and the lapse rate), and graded levels
// beside a saturated level far from them (all positive above, or none
// below), which the least squares of the start leave out: wherever that
// level lies, the fit takes the same Newton steps to the same estimates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ml/ml_fit.h"

using namespace tarnwick;

namespace {

// The standard normal quantile by bisection on erfc.
double probit_quantile(double p) {
  double lo = -40, hi = 40;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

TEST(MlEdgeFits, EqualProportionsWithAFixedLapseRateGiveTheLevelLine) {
  struct Case {
    const char* what;
    Sigmoid sigmoid;
    double guess, lapse;
    int y, n;  // at every level
  };
  const Case cases[] = {
      {"yes/no, probit, lapse 0.05", Sigmoid::probit, 0.0, 0.05, 12, 20},
      {"2AFC, probit, lapse 0.02", Sigmoid::probit, 0.5, 0.02, 15, 20},
      {"4AFC, logit, lapse 0.1", Sigmoid::logit, 0.25, 0.1, 9, 20},
  };
  const std::vector<double> levels = {1, 2, 3, 4, 5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> trials(5, c.n), positives(5, c.y);
    const MlFit f = ml_fit(levels, trials, positives, {c.sigmoid, c.guess, c.lapse, false}, 0.5);
    EXPECT_EQ(f.status, MlStatus::no_threshold);
    EXPECT_EQ(f.cause, MlCause::no_trend);
    EXPECT_EQ(f.slope, 0.0);
    EXPECT_EQ(f.lapse, c.lapse);
    // P = g + (1 - g - l) F(a) is the common proportion y / n.
    const double p = static_cast<double>(c.y) / c.n;
    const double q = (p - c.guess) / (1 - c.guess - c.lapse);
    const double a = c.sigmoid == Sigmoid::probit ? probit_quantile(q) : std::log(q / (1 - q));
    EXPECT_NEAR(f.intercept, a, 1e-12);
    // The binomial log-likelihood at P = y / n, coefficients included: that
    // of the saturated model, so the deviance is 0.
    const double per_level = std::lgamma(c.n + 1.0) - std::lgamma(c.y + 1.0) -
                             std::lgamma(c.n - c.y + 1.0) + c.y * std::log(p) +
                             (c.n - c.y) * std::log(1 - p);
    EXPECT_NEAR(f.log_likelihood, 5 * per_level, 1e-10);
    EXPECT_NEAR(f.deviance, 0.0, 1e-10);
  }
}

TEST(MlEdgeFits, ASaturatedLevelFarFromTheGradedOnesCostsNoSteps) {
  struct Case {
    const char* what;
    MlModel model;
    std::vector<int> positives;  // at levels 1 .. 4, then the far level
    bool far_above;              // the far level above the others (else below)
    bool compare_alone;          // the graded levels alone have the same fit
  };
  const Case cases[] = {
      {"2AFC, all positive far above", {Sigmoid::probit, 0.5, 0.0, false}, {11, 14, 17, 19, 20},
       true, true},
      {"yes/no, all positive far above", {Sigmoid::probit, 0.0, 0.0, false}, {2, 8, 13, 18, 20},
       true, true},
      {"yes/no at a fixed lapse rate, none positive far below",
       {Sigmoid::logit, 0.0, 0.02, false}, {2, 8, 13, 18, 0}, false, true},
      // (The far level of all positive responses pins the fitted lapse rate
      // at 0, which the graded levels alone put at 0.02.)
      {"2AFC with a fitted lapse rate, all positive far above",
       {Sigmoid::probit, 0.5, 0.0, true}, {11, 14, 17, 19, 20}, true, false},
  };
  const std::vector<double> graded = {1, 2, 3, 4};
  const std::vector<int> trials(5, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> graded_positives(c.positives.begin(), c.positives.begin() + 4);
    const MlFit alone = ml_fit(graded, std::vector<int>(4, 20), graded_positives, c.model, 0.75);
    MlFit nearest{};
    bool first = true;
    for (float distance : {20.0f, 1e3f, 1e5f, 1e7f}) {
      SCOPED_TRACE(testing::Message() << "far level at " << (c.far_above ? "" : "-") << distance);
      std::vector<double> levels = graded;
      levels.push_back(c.far_above ? distance : -distance);
      const MlFit f = ml_fit(levels, trials, c.positives, c.model, 0.75);
      ASSERT_EQ(f.status, MlStatus::converged);
      if (first) nearest = f;
      first = false;
      EXPECT_EQ(f.iterations, nearest.iterations);
      EXPECT_NEAR(f.threshold, nearest.threshold, 1e-9);
      EXPECT_NEAR(f.slope, nearest.slope, 1e-9);
      EXPECT_NEAR(f.lapse, nearest.lapse, 1e-12);
      if (c.compare_alone) {
        EXPECT_EQ(f.iterations, alone.iterations);
        EXPECT_NEAR(f.threshold, alone.threshold, 1e-9);
        EXPECT_NEAR(f.slope, alone.slope, 1e-9);
      }
    }
  }
}

}  // namespace
