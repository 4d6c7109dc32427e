// Cody's rational approximations of erfc: the reference evaluation first,
// then the fast one, which gives the same floats.
//
// Rounding that defines the approximation: the polynomials are summed term
// by term in ascending powers, the running power starting at the variable
// and multiplied by it after each term; every partial sum and every power
// is rounded to float; the result is rounded to float.  The coefficients
// are single-precision values.
#include "probit/erfc.h"

#include <cmath>

#include "probit/exact_sum.h"

namespace tarnwick {

namespace {
using ld = long double;

// Small range, z < SMALL_RANGE_LIMIT: erfc = 1 - z N(z*z)/D(z*z).
constexpr float ERF_P[4] = {242.66795f, 21.979261f, 6.9963837f, -0.035609845f};
constexpr float ERF_Q[4] = {215.05887f, 91.1649f, 15.082798f, 1.0f};

// Upper range: erfc = exp(-z*z) N(z)/D(z).
constexpr float ERFC_P[8] = {300.45926f, 451.91895f, 339.32083f, 152.98929f,
                             43.162228f, 7.211758f,  0.5641955f, -1.3686486e-07f};
constexpr float ERFC_Q[8] = {300.45926f, 790.9509f,  931.35406f, 638.9803f,
                             277.58545f, 77.00015f,  12.782727f, 1.0f};

// Numerator and denominator of a rational function of v, each partial sum
// formed in long double and rounded to float.
template <int TERMS>
void rational_terms_reference(const float (&p)[TERMS], const float (&q)[TERMS], float v,
                              float* num, float* den) {
  float power = v;
  *num = p[0];
  *den = q[0];
  for (int k = 1; k < TERMS; ++k) {
    *num = static_cast<float>(static_cast<ld>(*num) + static_cast<ld>(p[k]) * power);
    *den = static_cast<float>(static_cast<ld>(*den) + static_cast<ld>(q[k]) * power);
    power = power * v;
  }
}
}  // namespace

float erfc_approx_reference(float z) {
  float num, den;
  if (z < SMALL_RANGE_LIMIT) {
    rational_terms_reference(ERF_P, ERF_Q, z * z, &num, &den);
    return static_cast<float>(1.0L - static_cast<ld>(z) * num / den);
  }
  rational_terms_reference(ERFC_P, ERFC_Q, z, &num, &den);
  const double e = std::exp(-static_cast<double>(z) * z);
  return static_cast<float>(static_cast<ld>(e) * num / den);
}

namespace {

// The numerator and denominator for N arguments v at once, summed in
// double.  Each partial sum, of a float and the exact product of two
// floats, is rounded once; doubtful[j] records where one might round to
// another float than in long double.  With the tables' leading
// coefficients above 200 and their variables between 0 and 3.6, every
// partial sum is a normal float well above 100, so only midpoints need the
// test.
template <int N, int TERMS>
void rational_terms(const float (&p)[TERMS], const float (&q)[TERMS], const float* v,
                    float* num, float* den, bool* doubtful) {
  float power[N];
  for (int j = 0; j < N; ++j) {
    power[j] = v[j];
    num[j] = p[0];
    den[j] = q[0];
    doubtful[j] = false;
  }
  for (int k = 1; k < TERMS; ++k) {
    for (int j = 0; j < N; ++j) {
      const double n = num[j] + static_cast<double>(p[k]) * power[j];
      const double d = den[j] + static_cast<double>(q[k]) * power[j];
      doubtful[j] |= at_float_midpoint(n);
      doubtful[j] |= at_float_midpoint(d);
      num[j] = static_cast<float>(n);
      den[j] = static_cast<float>(d);
      power[j] = power[j] * v[j];
    }
  }
}

// The small range: 1 - z*num/den in powers of z*z.
float erfc_lower(float z) {
  const float t = z * z;
  float num, den;
  bool doubtful;
  rational_terms<1>(ERF_P, ERF_Q, &t, &num, &den, &doubtful);
  // z*num is exact in double; the quotient and the difference are rounded.
  const double q = static_cast<double>(z) * num / den;
  const double s = 1.0 - q;
  doubtful |= !certain_within(s, (std::fabs(q) + std::fabs(s)) * DOUBLE_ERRORS);
  return __builtin_expect(doubtful, 0) ? erfc_approx_reference(z) : static_cast<float>(s);
}

// The upper range for N arguments at once: exp(-z*z)*num/den in powers of z.
template <int N>
void erfc_upper(const float* z, float* result, double* exponential) {
  float num[N], den[N];
  bool doubtful[N];
  rational_terms<N>(ERFC_P, ERFC_Q, z, num, den, doubtful);
  for (int j = 0; j < N; ++j) {
    // z*z is exact in double; the product and the quotient are rounded.
    const double e = std::exp(-static_cast<double>(z[j]) * z[j]);
    if (exponential) exponential[j] = e;
    const double s = e * num[j] / den[j];
    doubtful[j] |= !certain_within(s, std::fabs(s) * DOUBLE_ERRORS);
    result[j] =
        __builtin_expect(doubtful[j], 0) ? erfc_approx_reference(z[j]) : static_cast<float>(s);
  }
}
}  // namespace

float erfc_approx(float z) {
  if (z < SMALL_RANGE_LIMIT) return erfc_lower(z);
  float e;
  erfc_upper<1>(&z, &e, nullptr);
  return e;
}

void erfc_approx_upper_lanes(const float* z, float* result, double* exponential) {
  erfc_upper<ERFC_LANES>(z, result, exponential);
}

}  // namespace tarnwick
