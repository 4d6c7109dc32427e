// Normal distribution functions.
//
// erfc_approx follows W. J. Cody (1969), "Rational Chebyshev approximations
// for the error function", Math. Comp. 23, 631-637, with the coefficients
// shortened to single precision.  inverse_normal is algorithm AS 70:
// R. E. Odeh and J. O. Evans (1974), "The percentage points of the normal
// distribution", Applied Statistics 23, 96-97.
//
// Rounding: every stored value is a float; each expression is evaluated in
// long double (the x87 extended format) and rounded once when stored.  The
// constants written as double literals are double-precision values widened
// exactly; the coefficient tables are single-precision values.
#include "probit/normal.h"

#include <cmath>

namespace {

// Bound on the argument of the density and distribution function.
constexpr float ARGUMENT_BOUND = 5.0f;
// Smallest distance of a proportion from 0 or 1 (a double-precision value).
constexpr double PROPORTION_BOUND = 1.19e-7;
// 1/sqrt(2*pi) as the program uses it: the reciprocal of 2.506628.
constexpr double INV_SQRT_2PI = 0.3989423241103187;
// 1/sqrt(2), to turn a normal deviate into the argument of erfc.
constexpr double INV_SQRT_2 = 0.7071067811865475;
// Below this argument erfc is formed as 1 - erf from the small-range table.
constexpr float SMALL_RANGE_LIMIT = 0.46875f;

constexpr float ERF_P[4] = {242.66795f, 21.979261f, 6.9963837f, -0.035609845f};
constexpr float ERF_Q[4] = {215.05887f, 91.1649f, 15.082798f, 1.0f};

constexpr float ERFC_P[8] = {300.45926f, 451.91895f, 339.32083f, 152.98929f,
                             43.162228f, 7.211758f,  0.5641955f, -1.3686486e-07f};
constexpr float ERFC_Q[8] = {300.45926f, 790.9509f,  931.35406f, 638.9803f,
                             277.58545f, 77.00015f,  12.782727f, 1.0f};

// AS 70 coefficients.
constexpr float AS70_P0 = -0.32223243f, AS70_P1 = -1.0f, AS70_P2 = -0.3422421f,
                AS70_P3 = -0.020423122f, AS70_P4 = -4.536422e-05f;
constexpr float AS70_Q0 = 0.09934846f, AS70_Q1 = 0.58858156f, AS70_Q2 = 0.5311035f,
                AS70_Q3 = 0.10353775f, AS70_Q4 = 0.00385607f;

using ld = long double;

}  // namespace

float normal_density(float x) {
  if (std::fabs(x) >= ARGUMENT_BOUND) x = ARGUMENT_BOUND;
  const double e = std::exp(static_cast<double>(-static_cast<ld>(x) * x * 0.5));
  return static_cast<float>(static_cast<ld>(e) * static_cast<ld>(INV_SQRT_2PI));
}

float erfc_approx(float z) {
  if (z < SMALL_RANGE_LIMIT) {
    // Numerator and denominator in ascending powers of t = z*z, each partial
    // sum and each power rounded to single precision.
    const float t = z * z;
    float power = t;
    float num = ERF_P[0];
    float den = ERF_Q[0];
    for (int k = 1; k < 4; ++k) {
      num = static_cast<float>(static_cast<ld>(num) + static_cast<ld>(ERF_P[k]) * power);
      den = static_cast<float>(static_cast<ld>(den) + static_cast<ld>(ERF_Q[k]) * power);
      power = power * t;
    }
    return static_cast<float>(1.0L - static_cast<ld>(z) * num / den);
  }
  // Ascending powers of z; the last denominator coefficient is 1, whose
  // product with the power is the power itself.
  float power = z;
  float num = ERFC_P[0];
  float den = ERFC_Q[0];
  for (int k = 1; k < 8; ++k) {
    num = static_cast<float>(static_cast<ld>(num) + static_cast<ld>(ERFC_P[k]) * power);
    den = static_cast<float>(static_cast<ld>(den) + static_cast<ld>(ERFC_Q[k]) * power);
    power = power * z;
  }
  const double e = std::exp(static_cast<double>(-static_cast<ld>(z) * z));
  return static_cast<float>(static_cast<ld>(e) * num / den);
}

float normal_cdf(float x) {
  if (x > ARGUMENT_BOUND) x = ARGUMENT_BOUND;
  if (x < -ARGUMENT_BOUND) x = -ARGUMENT_BOUND;
  if (x < 0) {
    const float e = erfc_approx(static_cast<float>(-static_cast<ld>(x) * static_cast<ld>(INV_SQRT_2)));
    return static_cast<float>(0.5L * e);
  }
  const float e = erfc_approx(static_cast<float>(static_cast<ld>(x) * static_cast<ld>(INV_SQRT_2)));
  return static_cast<float>(1.0L - 0.5L * e);
}

float inverse_normal(float p) {
  float q = p;
  if (p > 0.5f) q = 1.0f - p;
  if (q < PROPORTION_BOUND) q = static_cast<float>(PROPORTION_BOUND);
  if (q == 0.5f) return 0.0f;
  const ld reciprocal = 1.0L / (static_cast<ld>(q) * q);
  const float y = static_cast<float>(std::sqrt(std::log(static_cast<double>(reciprocal))));
  const ld yl = y;
  const ld num = (((yl * AS70_P4 + AS70_P3) * yl + AS70_P2) * yl + AS70_P1) * yl + AS70_P0;
  const ld den = (((yl * AS70_Q4 + AS70_Q3) * yl + AS70_Q2) * yl + AS70_Q1) * yl + AS70_Q0;
  const float x = static_cast<float>(yl + num / den);
  return p >= 0.5f ? x : -x;
}
