// The random-effects estimate of a group of observers' differences (REML,
// Hartung-Knapp) and the plain mean, against R's metafor::rma and t.test
// (reference/random_effects.R), and Student's t quantiles against R's qt.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "distributions/student_t.h"
#include "ml/group_means.h"
#include "numerics/random_effects.h"
#include "reference_data.h"

namespace tarnwick {
namespace {

const std::string REFERENCE = TARNWICK_REFERENCE_DIR;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> numbers_of(const std::string& text) {
  std::vector<double> values;
  std::istringstream in(text);
  std::string field;
  while (std::getline(in, field, ';')) values.push_back(std::stod(field));
  return values;
}

TEST(RandomEffects, EstimateSeAndTau2AreMetaforsReml) {
  const auto rows = read_csv(REFERENCE + "/random_effects.csv");
  ASSERT_EQ(rows.size(), 7u);
  for (auto row : rows) {
    SCOPED_TRACE(row["case"]);
    const std::vector<double> y = numbers_of(row["y"]), sd = numbers_of(row["sd"]);
    std::vector<double> v;
    for (const double s : sd) v.push_back(s * s);
    const RandomEffects r = random_effects_reml(y, v);
    ASSERT_TRUE(r.converged);
    const double se = std::stod(row["se"]);
    const double tau2 = std::stod(row["tau2"]);
    // To some 10 digits: metafor stops its scoring at a change of 1e-14.
    EXPECT_NEAR(r.estimate, std::stod(row["estimate"]), 1e-10 * se);
    EXPECT_NEAR(r.se_hk, se, 1e-9 * se);
    EXPECT_NEAR(r.tau2, tau2, 1e-9 * (tau2 + v[0]));
    if (tau2 == 0) {
      EXPECT_EQ(r.tau2, 0.0);
    }
    // The intervals: the Hartung-Knapp one and the plain mean's t interval.
    const ObserverGroup g = ml_group_means(y, sd);
    EXPECT_NEAR(g.mean.lower95.value(), std::stod(row["lower95"]), 1e-9 * se);
    EXPECT_NEAR(g.mean.upper95.value(), std::stod(row["upper95"]), 1e-9 * se);
    ASSERT_TRUE(g.plain.has_value());
    EXPECT_NEAR(g.plain->lower95.value(), std::stod(row["plain_lower95"]), 1e-12);
    EXPECT_NEAR(g.plain->upper95.value(), std::stod(row["plain_upper95"]), 1e-12);
    EXPECT_EQ(g.mean.df, static_cast<int>(y.size()) - 1);
    EXPECT_EQ(g.members.size(), y.size());
  }
}

TEST(RandomEffects, EstimatesAtTheirSpreadsBoundsAndWithoutThem) {
  // Equal differences: no spread between them, tau^2 = 0 and the
  // Hartung-Knapp SE 0 (the residuals vanish).
  {
    const std::vector<double> y{0.3, 0.3, 0.3}, v{0.01, 0.04, 0.02};
    const RandomEffects r = random_effects_reml(y, v);
    ASSERT_TRUE(r.converged);
    EXPECT_EQ(r.tau2, 0.0);
    EXPECT_NEAR(r.estimate, 0.3, 1e-15);
    EXPECT_EQ(r.se_hk, 0.0);
  }
  // Differences far apart with tiny variances: tau^2 near their own
  // variance (REML's, with k - 1 in the denominator).
  {
    const std::vector<double> y{-1.0, 0.0, 1.0, 2.0}, v{1e-8, 1e-8, 1e-8, 1e-8};
    const RandomEffects r = random_effects_reml(y, v);
    ASSERT_TRUE(r.converged);
    EXPECT_NEAR(r.tau2, 5.0 / 3.0 - 1e-8, 1e-9);
    EXPECT_NEAR(r.estimate, 0.5, 1e-12);
  }
}

TEST(RandomEffects, NoEstimateFromTooFewOrUnusableDifferences) {
  struct Case {
    const char* what;
    std::vector<double> y, v;
  };
  const Case cases[] = {
      {"one difference", {0.1}, {0.01}},
      {"none", {}, {}},
      {"a variance of 0", {0.1, 0.2, 0.3}, {0.01, 0.0, 0.01}},
      {"a negative variance", {0.1, 0.2, 0.3}, {0.01, -0.01, 0.01}},
      {"a difference not a number", {0.1, NaN, 0.3}, {0.01, 0.01, 0.01}},
      {"an infinite variance", {0.1, 0.2, 0.3}, {0.01, INFINITY, 0.01}},
      {"sizes that differ", {0.1, 0.2, 0.3}, {0.01, 0.01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RandomEffects r = random_effects_reml(c.y, c.v);
    EXPECT_FALSE(r.converged);
    EXPECT_TRUE(std::isnan(r.estimate));
    EXPECT_TRUE(std::isnan(r.se_hk));
    EXPECT_TRUE(std::isnan(r.tau2));
  }
  // The group then has no random-effects mean, but still its plain mean.
  const std::vector<double> d{0.1, 0.2, 0.4}, sd{0.1, 0.0, 0.1};
  const ObserverGroup g = ml_group_means(d, sd);
  EXPECT_FALSE(g.mean.estimate.finite());
  ASSERT_TRUE(g.plain.has_value());
  EXPECT_NEAR(g.plain->estimate.value(), 0.7 / 3.0, 1e-15);
}

TEST(StudentT, QuantilesAreRs) {
  const auto rows = read_csv(REFERENCE + "/student_t.csv");
  ASSERT_EQ(rows.size(), 28u);
  for (auto row : rows) {
    const double df = std::stod(row["df"]), p = std::stod(row["p"]);
    const double expected = std::stod(row["quantile"]);
    SCOPED_TRACE(row["df"] + " " + row["p"]);
    EXPECT_NEAR(student_t_quantile(p, df), expected, 1e-12 * (1.0 + std::fabs(expected)));
  }
  for (const auto& [p, df] : {std::pair{0.975, 0.5}, {0.0, 4.0}, {1.0, 4.0}, {NaN, 4.0}, {0.5, NaN}})
    EXPECT_TRUE(std::isnan(student_t_quantile(p, df))) << p << " " << df;
}

}  // namespace
}  // namespace tarnwick
