// The simplex method of Nelder and Mead on Rosenbrock's function, whose
// minimum is known in closed form: inside its box and on the box's edge.
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "numerics/nelder_mead.h"

using namespace tarnwick;

namespace {

TEST(NelderMead, FindsRosenbrocksMinimumAndRespectsTheBox) {
  auto rosenbrock = [](std::span<const double> v) {
    return 100 * (v[1] - v[0] * v[0]) * (v[1] - v[0] * v[0]) + (1 - v[0]) * (1 - v[0]);
  };
  std::vector<double> x = {-1.2, 1.0};
  const std::vector<double> step = {0.1, 0.1}, low = {-5, -5}, high = {5, 5}, tol = {1e-10, 1e-10};
  nelder_mead(rosenbrock, x, step, low, high, tol, 1e-20, 5000);
  EXPECT_NEAR(x[0], 1.0, 1e-6);
  EXPECT_NEAR(x[1], 1.0, 1e-6);
  // With the minimum outside the box, the best point on the box's edge.
  std::vector<double> y = {0.0, 0.0};
  const std::vector<double> high2 = {0.5, 5};
  nelder_mead(rosenbrock, y, step, low, high2, tol, 1e-20, 5000);
  EXPECT_EQ(y[0], 0.5);
  EXPECT_NEAR(y[1], 0.25, 1e-6);
}

}  // namespace
