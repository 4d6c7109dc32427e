// Brent's minimiser on functions whose minima are known in closed form: an
// interior minimum of a smooth function found to its tolerance, and a
// function that falls towards a bound of the bracket.
#include <gtest/gtest.h>

#include <cmath>

#include "numerics/brent_minimum.h"

using namespace tarnwick;

namespace {

TEST(BrentMinimum, FindsKnownMinimaToItsTolerance) {
  struct Case {
    const char* name;
    double (*f)(double);
    double lower, upper, minimum;
  };
  const Case cases[] = {
      {"parabola", [](double x) { return (x - 1.0 / 3.0) * (x - 1.0 / 3.0) + 2.0; }, 0.0, 1.0,
       1.0 / 3.0},
      {"cosine", [](double x) { return std::cos(x); }, 2.0, 5.0, M_PI},
      {"exp(x) - 4x", [](double x) { return std::exp(x) - 4.0 * x; }, 0.0, 3.0, std::log(4.0)},
      // Flat to fourth order: the parabolas fit badly, golden sections take over.
      {"quartic", [](double x) { return std::pow(x - 0.7, 4); }, -1.0, 2.0, 0.7},
  };
  const BrentTolerance tolerance{1.4901161193847656e-08, 1e-10};
  for (const Case& c : cases) {
    const BrentMinimum m = brent_minimise(c.f, c.lower, c.upper, tolerance);
    const double tol = tolerance.relative * std::fabs(c.minimum) + tolerance.absolute;
    // A quartic's minimum is determined only to the fourth root of the
    // rounding of its values.
    const double allowed = c.f == cases[3].f ? 1e-3 : 3 * tol;
    EXPECT_NEAR(m.x, c.minimum, allowed) << c.name;
    EXPECT_EQ(m.fx, c.f(m.x)) << c.name;
    EXPECT_LT(m.evaluations, 60) << c.name;
  }
}

TEST(BrentMinimum, EndsNearTheBoundTowardsWhichTheFunctionFalls) {
  const BrentTolerance tolerance{1.4901161193847656e-08, 1e-6};
  const BrentMinimum rising = brent_minimise([](double x) { return x; }, 0.0, 0.06, tolerance);
  EXPECT_GE(rising.x, 0.0);
  EXPECT_LE(rising.x, 2.0 * (tolerance.relative * rising.x + tolerance.absolute));
  const BrentMinimum falling = brent_minimise([](double x) { return -x; }, 0.0, 0.06, tolerance);
  EXPECT_LE(falling.x, 0.06);
  EXPECT_GE(falling.x, 0.06 - 2.0 * (tolerance.relative * falling.x + tolerance.absolute));
}

}  // namespace
