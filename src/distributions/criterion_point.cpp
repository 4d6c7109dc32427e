/*
 * Turns the criterion into a z by undoing guess and lapse, follows the line to a level, then takes
 * the slope from the density at that same z.
 */
#include "distributions/criterion_point.h"

#include <limits>

namespace tarnwick {

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

double criterion_z(Sigmoid sigmoid, double criterion, double guess, double lapse) {
  // Negated so that a NaN argument fails too; passing also keeps the divisor below positive.
  if (!(criterion > guess && criterion < 1.0 - lapse)) return NaN;
  // Criterion 0.75 with guess 0.5 and lapse 0 gives 0.25 / 0.5 = 0.5, the probit's z = 0.
  return sigmoid_quantile(sigmoid, (criterion - guess) / (1.0 - guess - lapse));
}

CriterionPoint criterion_point(Sigmoid sigmoid, LevelScale scale, double criterion, double x0,
                               double z0, double b, double guess, double lapse) {
  const double z = criterion_z(sigmoid, criterion, guess, lapse);
  // A flat line has no crossing to divide for; z != z holds only for NaN.
  if (!(b != 0.0) || z != z) return {NaN, NaN};
  const double x = x0 + (z - z0) / b;
  const double level = to_level(scale, x);
  double slope = (1.0 - guess - lapse) * b * sigmoid_density(sigmoid, z);
  if (scale == LevelScale::logarithmic) slope = slope / level;
  return {level, slope};
}

}  // namespace tarnwick
