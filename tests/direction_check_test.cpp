// The trend of the proportions against R's prop.trend.test (whose
// statistic is Z^2; the scores the levels), and the sets without a trend to
// measure.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "methods/direction_check.h"

using namespace tarnwick;

namespace {

// R 4.2: prop.trend.test(positives, trials, score = levels)$statistic.
TEST(DirectionCheck, TrendAgreesWithRsTrendTest) {
  struct Case {
    const char* name;
    std::vector<double> levels;
    std::vector<int> trials, positives;
    double r_statistic;
    double sign;
  };
  const Case cases[] = {
      {"falling yes/no",
       {1, 2, 3, 4, 5, 6, 7, 8},
       {50, 50, 50, 50, 50, 50, 50, 50},
       {49, 48, 46, 38, 26, 12, 4, 1},
       216.88504947433515,
       -1},
      {"a weak rise", {1, 2, 3, 4}, {20, 20, 20, 20}, {3, 5, 4, 6}, 0.91756272401433869, 1},
  };
  for (const Case& c : cases) {
    const double z = trend_z(c.levels, c.trials, c.positives);
    EXPECT_NEAR(z * z, c.r_statistic, 1e-12 * c.r_statistic) << c.name;
    EXPECT_EQ(std::copysign(1.0, z), c.sign) << c.name;
  }
}

TEST(DirectionCheck, NoTrendWithoutSpreadInLevelsOrResponses) {
  const std::vector<double> one_level{2, 2, 2}, levels{1, 2, 3};
  const std::vector<int> trials{10, 10, 10};
  EXPECT_TRUE(std::isnan(trend_z(one_level, trials, std::vector<int>{1, 5, 9})));
  EXPECT_TRUE(std::isnan(trend_z(levels, trials, std::vector<int>{0, 0, 0})));
  EXPECT_TRUE(std::isnan(trend_z(levels, trials, std::vector<int>{10, 10, 10})));
  EXPECT_EQ(trend_z(levels, trials, std::vector<int>{4, 7, 4}), 0.0);
}

}  // namespace
