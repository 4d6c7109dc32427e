// Weighted probit regression.  Six sums are accumulated in single precision
// in the order of the points, Sw, Sw.x, Sw.y, Sw.x^2, Sw.y^2 and Sw.x.y,
// each addition formed in long double and rounded to float; each derived
// quantity is formed in long double and rounded once to float.  The
// reference accumulates as stated; the fast form computes each addition in
// double where that provably rounds alike.
#include "probit/probit_regression.h"

#include <cmath>

#include "probit/exact_sum.h"
#include "probit/probit_scale.h"

namespace tarnwick {

namespace {
using ld = long double;

// Smallest sum of weights, and smallest squared slope, that count as nonzero
// (a double-precision value).
constexpr double NEGLIGIBLE = 1.19e-7;

struct Sums {
  float sw = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
};

// sum + w*x, formed in extended precision and rounded to float.
float add_weighted_reference(float sum, float w, float x) {
  return static_cast<float>(sum + static_cast<ld>(w) * x);
}
// The product of two floats is exact in double, so the double sum is
// rounded once.
float add_weighted(float sum, float w, float x) { return sum_of_product(sum, w, x); }

// sum + w*x*y, formed in extended precision and rounded to float.
float add_weighted_product_reference(float sum, float w, float x, float y) {
  return static_cast<float>(sum + static_cast<ld>(w) * x * y);
}
// w*x is exact in double; (w*x)*y and the sum are rounded once each.
float add_weighted_product(float sum, float w, float x, float y) {
  const double term = static_cast<double>(w) * x * y;
  const double s = sum + term;
  return float_within(s, (std::fabs(static_cast<double>(sum)) + std::fabs(term)) * DOUBLE_ERRORS,
                      [=] { return add_weighted_product_reference(sum, w, x, y); });
}

struct ReferenceSums {
  static void add(Sums* s, float w, float x, float y) {
    s->sw = static_cast<float>(s->sw + static_cast<ld>(w));
    s->sx = add_weighted_reference(s->sx, w, x);
    s->sy = add_weighted_reference(s->sy, w, y);
    s->sxx = add_weighted_product_reference(s->sxx, w, x, x);
    s->syy = add_weighted_product_reference(s->syy, w, y, y);
    s->sxy = add_weighted_product_reference(s->sxy, w, x, y);
  }
};

struct FastSums {
  static void add(Sums* s, float w, float x, float y) {
    // The sum of two floats rounded to long double and then to float is
    // their sum rounded to float (64 >= 2*24 + 2 bits), so float does.
    s->sw = s->sw + w;
    s->sx = add_weighted(s->sx, w, x);
    s->sy = add_weighted(s->sy, w, y);
    s->sxx = add_weighted_product(s->sxx, w, x, x);
    s->syy = add_weighted_product(s->syy, w, y, y);
    s->sxy = add_weighted_product(s->sxy, w, x, y);
  }
};

bool all_levels_equal(std::span<const float> levels) {
  for (const float x : levels)
    if (x != levels[0]) return false;
  return true;
}

template <class Accumulate>
RegressionStatus regression(std::span<const float> levels, std::span<const float> probits,
                            std::span<const float> weights, float criterion,
                            RegressionResult* result) {
  Sums s;
  for (std::size_t i = 0; i < levels.size(); ++i) Accumulate::add(&s, weights[i], levels[i], probits[i]);
  if (s.sw <= NEGLIGIBLE) return RegressionStatus::no_weight;

  const float mean_x = s.sx / s.sw;
  const float mean_y = s.sy / s.sw;
  const float ssxx = static_cast<float>(s.sxx - static_cast<ld>(s.sx) * s.sx / s.sw);
  const float ssyy = static_cast<float>(s.syy - static_cast<ld>(s.sy) * s.sy / s.sw);
  const float spxy = static_cast<float>(s.sxy - static_cast<ld>(s.sx) * s.sy / s.sw);

  // Equal levels leave ssxx at zero or at a rounding residue of either sign:
  // no slope can be had from them.
  if (all_levels_equal(levels) || !(ssxx > 0)) return RegressionStatus::no_line;

  const float b = spxy / ssxx;
  const float a = static_cast<float>(mean_y - static_cast<ld>(b) * mean_x);
  const float chi = static_cast<float>(ssyy - static_cast<ld>(spxy) * spxy / ssxx);
  if (static_cast<ld>(b) * b <= static_cast<ld>(NEGLIGIBLE)) return RegressionStatus::no_line;
  // Sums that overflowed single precision give no usable line either.
  if (!std::isfinite(a) || !std::isfinite(b)) return RegressionStatus::no_line;

  const ProbitLine line{a, b};
  result->line = line;
  result->chi_squared = chi;
  result->df = static_cast<int>(levels.size()) - 2;
  result->threshold = level_at(line, criterion);
  result->inverse_gradient = static_cast<float>(1.0L / b);
  return RegressionStatus::line;
}
}  // namespace

RegressionStatus probit_regression_reference(std::span<const float> levels,
                                             std::span<const float> probits,
                                             std::span<const float> weights, float criterion,
                                             RegressionResult* result) {
  return regression<ReferenceSums>(levels, probits, weights, criterion, result);
}

RegressionStatus probit_regression(std::span<const float> levels, std::span<const float> probits,
                                   std::span<const float> weights, float criterion,
                                   RegressionResult* result) {
  return regression<FastSums>(levels, probits, weights, criterion, result);
}

}  // namespace tarnwick
