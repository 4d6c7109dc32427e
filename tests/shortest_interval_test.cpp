// The shortest interval of a given mass against closed forms: the normal
// distribution's (central), the exponential's (from 0), a density rising
// to its upper end (to 1), and a skewed one whose ends have equal density.
#include <gtest/gtest.h>

#include <cmath>

#include "numerics/shortest_interval.h"

namespace {
using tarnwick::shortest_interval;

// The standard normal quantile by bisection of erfc, independent of the
// program's own.
double normal_quantile(double p) {
  double low = -40, high = 40;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (low + high);
    (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p ? low : high) = mid;
  }
  return 0.5 * (low + high);
}

TEST(ShortestInterval, ClosedForms) {
  struct Case {
    const char* name;
    double (*quantile)(double);
    double mass, lower, upper;
  };
  const Case cases[] = {
      // Symmetric and unimodal: the central interval.
      {"normal 0.95", [](double p) { return normal_quantile(p); }, 0.95, -1.959963984540054,
       1.959963984540054},
      {"normal 0.5", [](double p) { return normal_quantile(p); }, 0.5, -0.6744897501960817,
       0.6744897501960817},
      // Exponential(1): the density falls from 0, so [0, -log(1 - c)].
      {"exponential 0.9", [](double p) { return -std::log1p(-p); }, 0.9, 0.0, std::log(10.0)},
      // Density 2x on [0, 1] (Q(p) = sqrt p): rising, so [sqrt(1 - c), 1].
      {"rising 0.68", [](double p) { return std::sqrt(p); }, 0.68, std::sqrt(0.32), 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto interval = shortest_interval(c.quantile, c.mass);
    EXPECT_NEAR(interval.lower, c.lower, 1e-6);
    EXPECT_NEAR(interval.upper, c.upper, 1e-6);
  }
}

// Gamma(2, 1), density x e^-x: at the ends of its highest-density interval
// the density is the same, and the interval holds the mass.
TEST(ShortestInterval, SkewedEndsHaveEqualDensity) {
  const auto cdf = [](double x) { return 1.0 - (1.0 + x) * std::exp(-x); };
  const auto quantile = [&](double p) {
    double low = 0, high = 100;
    for (int i = 0; i < 200; ++i) {
      const double mid = 0.5 * (low + high);
      (cdf(mid) < p ? low : high) = mid;
    }
    return 0.5 * (low + high);
  };
  for (const double mass : {0.5, 0.9, 0.99}) {
    SCOPED_TRACE(mass);
    const auto interval = shortest_interval(quantile, mass);
    const auto density = [](double x) { return x * std::exp(-x); };
    EXPECT_NEAR(density(interval.lower), density(interval.upper), 1e-6);
    EXPECT_NEAR(cdf(interval.upper) - cdf(interval.lower), mass, 1e-9);
    // Shorter than the central interval of the same mass.
    EXPECT_LT(interval.upper - interval.lower,
              quantile((1 + mass) / 2) - quantile((1 - mass) / 2));
  }
}

}  // namespace
