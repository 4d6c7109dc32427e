// AS 70: for q = min(p, 1 - p), y = sqrt(log(1/q^2)) and the probit
// y + P(y)/Q(y) with polynomials of degree 4, negated below 0.5.
//
// Rounding: only y and the result are rounded to float; 1/(q*q) is formed in
// long double (in float its last bit would change for some 4 million
// proportions), and so are the numerator, the denominator, the quotient and
// the sum.  The coefficients are single-precision values.
#include "probit/inverse_normal.h"

#include <cmath>

namespace tarnwick {

namespace {
using ld = long double;

constexpr float P0 = -0.32223243f, P1 = -1.0f, P2 = -0.3422421f, P3 = -0.020423122f,
                P4 = -4.536422e-05f;
constexpr float Q0 = 0.09934846f, Q1 = 0.58858156f, Q2 = 0.5311035f, Q3 = 0.10353775f,
                Q4 = 0.00385607f;
}  // namespace

float inverse_normal(float p) {
  float q = p;
  if (p > 0.5f) q = 1.0f - p;
  if (q < PROPORTION_BOUND) q = static_cast<float>(PROPORTION_BOUND);
  if (q == 0.5f) return 0.0f;
  const ld reciprocal = 1.0L / (static_cast<ld>(q) * q);
  const float y = static_cast<float>(std::sqrt(std::log(static_cast<double>(reciprocal))));
  const ld yl = y;
  const ld num = (((yl * P4 + P3) * yl + P2) * yl + P1) * yl + P0;
  const ld den = (((yl * Q4 + Q3) * yl + Q2) * yl + Q1) * yl + Q0;
  const float x = static_cast<float>(yl + num / den);
  return p >= 0.5f ? x : -x;
}

}  // namespace tarnwick
