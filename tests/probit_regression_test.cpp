// The weighted regression of working probits on stimulus level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "probit/inverse_normal.h"
#include "probit/probit_regression.h"

using namespace tarnwick;

namespace {

constexpr float UNSET = 42.0f;  // what every output holds before a call
constexpr int UNSET_DF = 4242;

struct Outputs {
  float intercept = UNSET, slope = UNSET, chi_squared = UNSET, threshold = UNSET,
        inverse_gradient = UNSET;
  int df = UNSET_DF;
  bool written = true;
  RegressionStatus status;
};

// One regression into a result whose every field was set beforehand; the
// reference form must agree with it field for field.
Outputs regress(const std::vector<float>& levels, const std::vector<float>& probits,
                const std::vector<float>& weights, float criterion = 0.5f) {
  RegressionResult r{{UNSET, UNSET}, UNSET, UNSET_DF, UNSET, UNSET};
  RegressionResult reference = r;
  Outputs o;
  o.status = probit_regression(levels, probits, weights, criterion, &r);
  EXPECT_EQ(probit_regression_reference(levels, probits, weights, criterion, &reference),
            o.status);
  EXPECT_EQ(std::memcmp(&r, &reference, sizeof r), 0);
  o.written = o.status == RegressionStatus::line;
  o.intercept = r.line.intercept;
  o.slope = r.line.slope;
  o.chi_squared = r.chi_squared;
  o.df = r.df;
  o.threshold = r.threshold;
  o.inverse_gradient = r.inverse_gradient;
  return o;
}

void expect_untouched(const Outputs& o) {
  EXPECT_FALSE(o.written);
  EXPECT_EQ(o.intercept, UNSET);
  EXPECT_EQ(o.slope, UNSET);
  EXPECT_EQ(o.chi_squared, UNSET);
  EXPECT_EQ(o.threshold, UNSET);
  EXPECT_EQ(o.inverse_gradient, UNSET);
  EXPECT_EQ(o.df, UNSET_DF);
}

TEST(ProbitRegression, ExactLine) {
  // y = -1 + 0.5 x at x = 1, 2, 3, unit weights.
  const Outputs o = regress({1, 2, 3}, {-0.5f, 0.0f, 0.5f}, {1, 1, 1});
  EXPECT_EQ(o.status, RegressionStatus::line);
  EXPECT_TRUE(o.written);
  EXPECT_FLOAT_EQ(o.slope, 0.5f);
  EXPECT_FLOAT_EQ(o.intercept, -1.0f);
  EXPECT_NEAR(o.chi_squared, 0.0f, 1e-6);
  EXPECT_EQ(o.df, 1);
  EXPECT_FLOAT_EQ(o.threshold, 2.0f);
  EXPECT_FLOAT_EQ(o.inverse_gradient, 2.0f);

  // The threshold is where the line reaches the probit of the criterion.
  const Outputs c = regress({1, 2, 3}, {-0.5f, 0.0f, 0.5f}, {1, 1, 1}, 0.975f);
  EXPECT_NEAR(c.threshold, (inverse_normal(0.975f) + 1.0) / 0.5, 1e-5);
}

TEST(ProbitRegression, WeightedLineAgreesWithDoublePrecision) {
  // Unequal weights and scattered points against the same least squares in
  // double precision: the sums are rounded to float at every addition, so
  // agreement is to a few float steps of the (uncancelled) result.
  const std::vector<float> x = {0.5f, 1.25f, 2.0f, 3.5f, 4.0f};
  const std::vector<float> y = {-1.3f, -0.4f, 0.2f, 0.9f, 1.7f};
  const std::vector<float> w = {3.0f, 12.5f, 20.0f, 8.0f, 1.5f};
  double sw = 0, sx = 0, sy = 0;
  for (size_t i = 0; i < x.size(); ++i) sw += w[i], sx += w[i] * x[i], sy += w[i] * y[i];
  double sxx = 0, sxy = 0, syy = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double dx = x[i] - sx / sw, dy = y[i] - sy / sw;
    sxx += w[i] * dx * dx, sxy += w[i] * dx * dy, syy += w[i] * dy * dy;
  }
  const double b = sxy / sxx, a = sy / sw - b * sx / sw, chi = syy - sxy * sxy / sxx;
  const Outputs o = regress(x, y, w, 0.8f);
  EXPECT_NEAR(o.slope, b, 1e-5 * std::fabs(b));
  EXPECT_NEAR(o.intercept, a, 1e-5 * std::fabs(a));
  EXPECT_NEAR(o.chi_squared, chi, 1e-4 * chi);
  EXPECT_NEAR(o.threshold, (inverse_normal(0.8f) - a) / b, 1e-5);
  EXPECT_NEAR(o.inverse_gradient, 1 / b, 1e-5);
  EXPECT_EQ(o.df, 3);
}

TEST(ProbitRegression, NegativeSlopeAndTwoPoints) {
  const Outputs o = regress({1, 3}, {1.0f, -1.0f}, {2, 2});
  EXPECT_TRUE(o.written);
  EXPECT_FLOAT_EQ(o.slope, -1.0f);
  EXPECT_FLOAT_EQ(o.intercept, 2.0f);
  EXPECT_FLOAT_EQ(o.threshold, 2.0f);
  EXPECT_FLOAT_EQ(o.inverse_gradient, -1.0f);
  EXPECT_EQ(o.df, 0);  // count - 2, no lower bound
  EXPECT_NEAR(o.chi_squared, 0.0f, 1e-6);
}

// Calls that write nothing: every output keeps its value.
struct NoLine {
  std::string what;
  std::vector<float> levels, probits, weights;
  RegressionStatus status;
};

TEST(ProbitRegression, NoLineLeavesEveryOutputUntouched) {
  const std::vector<NoLine> cases = {
      {"all weights zero", {1, 2, 3}, {-1, 0, 1}, {0, 0, 0}, RegressionStatus::no_weight},
      {"weights summing to 1.19e-7", {1, 2, 3}, {-1, 0, 1}, {0, 1.19e-7f, 0},
       RegressionStatus::no_weight},
      {"flat probits", {1, 2, 3, 4}, {0.3f, 0.3f, 0.3f, 0.3f}, {1, 2, 3, 4}, RegressionStatus::no_line},
      // slope 3e-4: squared 9e-8, at most 1.19e-7, counts as flat
      {"slope squared below 1.19e-7", {0, 1000}, {0, 0.3f}, {1, 1}, RegressionStatus::no_line},
      {"a single level", {2.5f}, {0.7f}, {10}, RegressionStatus::no_line},
      {"equal levels, SSxx exactly 0", {2, 2, 2}, {-1, 0, 1}, {1, 1, 1}, RegressionStatus::no_line},
      // Sums of squares of 0.1f with these weights leave SSxx at +8.3e-9, a
      // rounding residue (see the next test): the slope would be about 4.
      {"equal levels, SSxx a rounding residue", {0.1f, 0.1f}, {2.0f, 0.0f},
       {7.7f, 2.88f}, RegressionStatus::no_line},
      {"levels whose squares overflow", {1e19f, 2e19f, 3e19f}, {-1, 0, 1}, {1, 1, 1},
       RegressionStatus::no_line},
  };
  for (const NoLine& c : cases) {
    SCOPED_TRACE(c.what);
    const Outputs o = regress(c.levels, c.probits, c.weights);
    EXPECT_EQ(o.status, c.status);
    expect_untouched(o);
  }
}

TEST(ProbitRegression, TheEqualLevelCaseReallyLeavesAResidue) {
  // The sums as the regression forms them: each addition rounded to float,
  // the products Sx*Sx/Sw and Sx*Sy/Sw in extended precision.  Without the
  // check of the levels, this positive SSxx would give a slope of about 4,
  // far from flat, and a line would be written.
  const float w[2] = {7.7f, 2.88f};
  const float y[2] = {2.0f, 0.0f};
  const long double x = 0.1f;
  float sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < 2; ++i) {
    const long double wi = w[i];
    sw = static_cast<float>(sw + wi);
    sx = static_cast<float>(sx + wi * x);
    sy = static_cast<float>(sy + wi * y[i]);
    sxx = static_cast<float>(sxx + wi * x * x);
    sxy = static_cast<float>(sxy + wi * x * y[i]);
  }
  const float ssxx = static_cast<float>(sxx - static_cast<long double>(sx) * sx / sw);
  const float spxy = static_cast<float>(sxy - static_cast<long double>(sx) * sy / sw);
  ASSERT_GT(ssxx, 0.0f);
  const float slope = spxy / ssxx;
  EXPECT_GT(static_cast<double>(slope) * slope, 1.0);
}

TEST(ProbitRegression, SlightlyNegativeChiSquaredIsReportedUnchanged) {
  // Points within 1e-6 of y = -1.3 + 0.7 x with weights of 5e4 to 1e5: the
  // exact weighted residual sum of squares is about 1e-7, but formed in
  // single precision as SSyy - SPxy^2/SSxx it cancels to below zero.
  const std::vector<float> x = {0, 1, 2};
  const std::vector<float> y = {-1.30000091f, -0.600000978f, 0.0999990255f};
  const std::vector<float> w = {53301, 83358, 96442};
  double sw = 0, sx = 0, sy = 0;
  for (int i = 0; i < 3; ++i) sw += w[i], sx += w[i] * x[i], sy += w[i] * y[i];
  double sxx = 0, sxy = 0, syy = 0;
  for (int i = 0; i < 3; ++i) {
    const double dx = x[i] - sx / sw, dy = y[i] - sy / sw;
    sxx += w[i] * dx * dx, sxy += w[i] * dx * dy, syy += w[i] * dy * dy;
  }
  const double exact = syy - sxy * sxy / sxx;
  ASSERT_GE(exact, 0.0);
  ASSERT_LT(exact, 1e-3);

  const Outputs o = regress(x, y, w);
  EXPECT_TRUE(o.written);
  EXPECT_LT(o.chi_squared, 0.0f);
  EXPECT_GT(o.chi_squared, -0.1f);
  EXPECT_NEAR(o.slope, 0.7f, 1e-5);
  EXPECT_EQ(o.df, 1);
}

}  // namespace
