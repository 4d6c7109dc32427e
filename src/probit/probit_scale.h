// The pieces of the probit scale that the normal functions, the fit, the
// plot curve and the bootstrap share: the bound on normal deviates and
// working probits, the line at a level, the level at a proportion, and an
// observed proportion with its probit.
#ifndef TARNWICK_PROBIT_PROBIT_SCALE_H
#define TARNWICK_PROBIT_PROBIT_SCALE_H

#include "probit/exact_sum.h"
#include "probit/inverse_normal.h"
#include "records/fit_outcome.h"

namespace tarnwick {

// Normal deviates beyond this many standard deviations are treated as at
// it, in the density, the distribution function and the working probits.
constexpr float DEVIATE_BOUND = 5.0f;

// x held to [-DEVIATE_BOUND, DEVIATE_BOUND]; NaN stays NaN.
inline float clamp_deviate(float x) {
  if (x > DEVIATE_BOUND) x = DEVIATE_BOUND;
  if (x < -DEVIATE_BOUND) x = -DEVIATE_BOUND;
  return x;
}

// The line's probit at level x, slope * x + intercept, formed in extended
// precision and rounded once to float; line_at gives the same float as the
// reference by way of double.
inline float line_at_reference(const ProbitLine& line, float x) {
  return static_cast<float>(static_cast<long double>(line.slope) * x + line.intercept);
}
inline float line_at(const ProbitLine& line, float x) {
  return sum_of_product(line.intercept, line.slope, x);
}

// The level at which the line reaches the probit of proportion p,
// (inverse_normal(p) - intercept) / slope, formed in extended precision and
// rounded once to float.
inline float level_at(const ProbitLine& line, float p) {
  using ld = long double;
  return static_cast<float>((static_cast<ld>(inverse_normal(p)) - line.intercept) / line.slope);
}

// An observed proportion and its probit.
struct ObservedPoint {
  float proportion;  // positives / trials, formed in extended precision
  float probit;      // inverse_normal(proportion)
};

inline float observed_proportion(int positives, int trials) {
  return static_cast<float>(static_cast<long double>(positives) / trials);
}

inline ObservedPoint observed_point(int positives, int trials) {
  const float p = observed_proportion(positives, trials);
  return ObservedPoint{p, inverse_normal(p)};
}

}  // namespace tarnwick

#endif
