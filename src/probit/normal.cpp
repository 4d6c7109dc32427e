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

#include "probit/exact_sum.h"

namespace {

using ld = long double;

// a * b for doubles in extended precision, rounded to float.
float product_of_doubles(double a, double b) {
  return float_of_rounded_once(a * b, [=] { return static_cast<ld>(a) * static_cast<ld>(b); });
}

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

}  // namespace

float normal_density(float x) {
  if (std::fabs(x) >= ARGUMENT_BOUND) x = ARGUMENT_BOUND;
  // -x*x*0.5 is exact in double; the product with the constant is formed
  // in extended precision and rounded once.
  const double e = std::exp(-static_cast<double>(x) * x * 0.5);
  return product_of_doubles(e, INV_SQRT_2PI);
}

namespace {
// Numerator and denominator of a rational function of v, summed term by
// term in ascending powers: the running power starts at v and is multiplied
// by v after each term; each partial sum is formed in long double and
// rounded to float, and so is each power.
template <int TERMS>
void rational_terms_extended(const float (&p)[TERMS], const float (&q)[TERMS], float v,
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

// erfc_approx as its rounding rules state it, in long double throughout.
float erfc_extended(float z) {
  float num, den;
  if (z < SMALL_RANGE_LIMIT) {
    rational_terms_extended(ERF_P, ERF_Q, z * z, &num, &den);
    return static_cast<float>(1.0L - static_cast<ld>(z) * num / den);
  }
  rational_terms_extended(ERFC_P, ERFC_Q, z, &num, &den);
  const double e = std::exp(-static_cast<double>(z) * z);
  return static_cast<float>(static_cast<ld>(e) * num / den);
}

namespace {

// The rational function's numerator and denominator for N arguments v at
// once (their chains of partial sums then overlap in the processor), summed
// in double in ascending powers of v.  Each partial sum, of a float and the
// exact product of two floats, is rounded once; doubtful[j] records where
// one might round to another float than in long double.  With the tables'
// leading coefficients above 200 and their variables between 0 and 3.6,
// every partial sum is a normal float well above 100, so only midpoints
// need the test.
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

// erfc_approx below SMALL_RANGE_LIMIT: 1 - z*num/den in powers of z*z.
float erfc_lower(float z) {
  const float t = z * z;
  float num, den;
  bool doubtful;
  rational_terms<1>(ERF_P, ERF_Q, &t, &num, &den, &doubtful);
  // z*num is exact in double; the quotient and the difference are rounded.
  const double q = static_cast<double>(z) * num / den;
  const double s = 1.0 - q;
  doubtful |= !certain_within(s, (std::fabs(q) + std::fabs(s)) * DOUBLE_ERRORS);
  return __builtin_expect(doubtful, 0) ? erfc_extended(z) : static_cast<float>(s);
}

// erfc_approx from SMALL_RANGE_LIMIT on, for N arguments at once:
// exp(-z*z)*num/den in powers of z.
template <int N>
void erfc_upper(const float* z, float* result, double* exponential = nullptr) {
  float num[N], den[N];
  bool doubtful[N];
  rational_terms<N>(ERFC_P, ERFC_Q, z, num, den, doubtful);
  for (int j = 0; j < N; ++j) {
    // z*z is exact in double; the product and the quotient are rounded.
    const double e = std::exp(-static_cast<double>(z[j]) * z[j]);
    if (exponential) exponential[j] = e;
    const double s = e * num[j] / den[j];
    doubtful[j] |= !certain_within(s, std::fabs(s) * DOUBLE_ERRORS);
    result[j] = __builtin_expect(doubtful[j], 0) ? erfc_extended(z[j]) : static_cast<float>(s);
  }
}

float clamp_argument(float x) {
  if (x > ARGUMENT_BOUND) x = ARGUMENT_BOUND;
  if (x < -ARGUMENT_BOUND) x = -ARGUMENT_BOUND;
  return x;
}

// The argument of erfc for a clamped x: |x|/sqrt(2), the extended product
// rounded to single precision.
float erfc_argument(float x) { return product(x < 0 ? -x : x, INV_SQRT_2); }

// The distribution function from erfc of the argument.  Halving is exact,
// and so is 1 minus the half in extended precision, so float arithmetic
// rounds them alike.
float cdf_from_erfc(float x, float e) { return x < 0 ? 0.5f * e : 1.0f - 0.5f * e; }

// normal_density(x) for a clamped x given e = exp(-z*z) of the erfc
// argument z = |x|/sqrt(2) rounded to float.  The exponent -x*x/2 differs
// from -z*z by delta = z*z - x*x/2, which is exact in double (the two
// squares are exact and within a factor 1 + 2^-22 of each other) and below
// 3.2e-6 in magnitude; exp(delta) = 1 + delta + delta^2/2 + delta^3/6 to
// within 1e-23.  So e * exp(delta) is exp(-x*x/2) to within a few units in
// the last place of double, as is the library's own exp(-x*x/2) (within one
// unit); the bound 2^-46 |s| leaves room for both, and where it does not
// settle the float, the density is formed from the library's exp itself.
float density_from_exponential(float x, float z, double e) {
  const float dx = std::fabs(x) >= ARGUMENT_BOUND ? ARGUMENT_BOUND : x;
  const double delta = static_cast<double>(z) * z - static_cast<double>(dx) * dx * 0.5;
  const double correction = 1.0 + delta * (1.0 + delta * (0.5 + delta * (1.0 / 6.0)));
  const double s = e * correction * INV_SQRT_2PI;
  if (__builtin_expect(certain_within(s, std::fabs(s) * 0x1p-46), 1)) return static_cast<float>(s);
  return normal_density(x);
}

// Upper-range arguments that normal_cdf_many evaluates together.
constexpr int LANES = 4;

}  // namespace

// The arithmetic of erfc_extended, in double where that is certain to give
// the same float; where it is not, erfc_extended decides.
float erfc_approx(float z) {
  if (z < SMALL_RANGE_LIMIT) return erfc_lower(z);
  float e;
  erfc_upper<1>(&z, &e);
  return e;
}

float normal_cdf(float x) {
  x = clamp_argument(x);
  return cdf_from_erfc(x, erfc_approx(erfc_argument(x)));
}

void normal_cdf_many(int count, const float* x, float* result, float* density) {
  // Arguments of the upper range wait in groups of LANES; the others are
  // evaluated at once.
  int waiting[LANES];
  float clamped[LANES];
  float z[LANES];
  float e[LANES];
  double exponential[LANES];
  int filled = 0;
  for (int i = 0; i < count; ++i) {
    const float xi = clamp_argument(x[i]);
    const float zi = erfc_argument(xi);
    if (!(zi >= SMALL_RANGE_LIMIT)) {
      result[i] = cdf_from_erfc(xi, erfc_approx(zi));
      if (density) density[i] = normal_density(x[i]);
      continue;
    }
    waiting[filled] = i;
    clamped[filled] = xi;
    z[filled] = zi;
    if (++filled < LANES) continue;
    erfc_upper<LANES>(z, e, exponential);
    for (int j = 0; j < LANES; ++j) {
      const int k = waiting[j];
      result[k] = cdf_from_erfc(clamped[j], e[j]);
      if (density) density[k] = density_from_exponential(x[k], z[j], exponential[j]);
    }
    filled = 0;
  }
  for (int j = 0; j < filled; ++j) {
    const int i = waiting[j];
    result[i] = cdf_from_erfc(clamped[j], erfc_approx(z[j]));
    if (density) density[i] = normal_density(x[i]);
  }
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
