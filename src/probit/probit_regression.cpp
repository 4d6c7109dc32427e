// Weighted probit regression: the least-squares step of classical probit
// analysis (D. J. Finney, Probit Analysis, 3rd ed., Cambridge University Press, 1971).
//
// Sums are accumulated in single precision in the order of the points;
// each derived quantity is formed in long double and rounded once to float.
#include "probit/probit_regression.h"

#include <cmath>

#include "probit/exact_sum.h"
#include "probit/normal.h"

namespace {
// Smallest sum of weights, and smallest squared slope, that count as nonzero
// (a double-precision value).
constexpr double NEGLIGIBLE = 1.19e-7;
using ld = long double;

// sum + term, the term formed in double with one rounding, rounded to float
// as the long double expression extended() is.
template <class Extended>
float accumulate(float sum, double term, Extended extended) {
  const double s = sum + term;
  return float_within(s, (std::fabs(static_cast<double>(sum)) + std::fabs(term)) * DOUBLE_ERRORS,
                      extended);
}

bool all_levels_equal(int count, const float* levels) {
  for (int i = 1; i < count; ++i)
    if (levels[i] != levels[0]) return false;
  return true;
}
}  // namespace

int probit_regression(int count, const float* levels, const float* probits,
                      const float* weights, float criterion, float* intercept,
                      float* slope, float* chi_squared, int* df, float* threshold,
                      float* inverse_gradient, bool* line_written) {
  if (line_written) *line_written = false;
  float sw = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (int i = 0; i < count; ++i) {
    const float w = weights[i], x = levels[i], y = probits[i];
    // The sum of two floats rounded to long double and then to float is
    // their sum rounded to float (64 >= 2*24 + 2 bits), so float does.
    sw = sw + w;
    sx = sum_of_product(sx, w, x);
    sy = sum_of_product(sy, w, y);
    // w*x is exact in double; (w*x)*x and the sum are rounded once each.
    const double wx = static_cast<double>(w) * x;
    const double wxx = wx * x, wyy = static_cast<double>(w) * y * y, wxy = wx * y;
    sxx = accumulate(sxx, wxx, [=] { return sxx + static_cast<ld>(w) * x * x; });
    syy = accumulate(syy, wyy, [=] { return syy + static_cast<ld>(w) * y * y; });
    sxy = accumulate(sxy, wxy, [=] { return sxy + static_cast<ld>(w) * x * y; });
  }
  if (sw <= NEGLIGIBLE) return REGRESSION_NO_WEIGHT;

  const float mean_x = sx / sw;
  const float mean_y = sy / sw;
  const float ssxx = static_cast<float>(sxx - static_cast<ld>(sx) * sx / sw);
  const float ssyy = static_cast<float>(syy - static_cast<ld>(sy) * sy / sw);
  const float spxy = static_cast<float>(sxy - static_cast<ld>(sx) * sy / sw);

  // Equal levels leave ssxx at zero or at a rounding residue of either sign:
  // no slope can be had from them.
  if (all_levels_equal(count, levels) || !(ssxx > 0)) return REGRESSION_OK;

  const float b = spxy / ssxx;
  const float a = static_cast<float>(mean_y - static_cast<ld>(b) * mean_x);
  const float chi = static_cast<float>(ssyy - static_cast<ld>(spxy) * spxy / ssxx);
  if (static_cast<ld>(b) * b <= static_cast<ld>(NEGLIGIBLE)) return REGRESSION_OK;
  // Sums that overflowed single precision give no usable line either.
  if (!std::isfinite(a) || !std::isfinite(b)) return REGRESSION_OK;

  *threshold = static_cast<float>((static_cast<ld>(inverse_normal(criterion)) - a) / b);
  *inverse_gradient = static_cast<float>(1.0L / b);
  *intercept = a;
  *slope = b;
  *chi_squared = chi;
  *df = count - 2;
  if (line_written) *line_written = true;
  return REGRESSION_OK;
}
