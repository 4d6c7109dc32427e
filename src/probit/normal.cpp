// The normal density and distribution function: the reference forms first,
// then the fast ones.
//
// Rounding: every stored value is a float; each expression is evaluated in
// long double (the x87 extended format) and rounded once when stored.  The
// constants written as double literals are double-precision values widened
// exactly.
#include "probit/normal.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "probit/erfc.h"
#include "probit/exact_sum.h"
#include "probit/probit_scale.h"

namespace tarnwick {

namespace {
using ld = long double;

// 1/sqrt(2*pi) as the program uses it: the reciprocal of 2.506628.
constexpr double INV_SQRT_2PI = 0.3989423241103187;
// 1/sqrt(2), to turn a normal deviate into the argument of erfc.
constexpr double INV_SQRT_2 = 0.7071067811865475;

// exp(-x*x/2) for a clamped x: -x*x*0.5 is exact in double.
double half_square_exponential(float x) { return std::exp(-static_cast<double>(x) * x * 0.5); }

// The argument of erfc for a clamped x: |x|/sqrt(2), the extended product
// rounded to single precision.
float erfc_argument_reference(float x) {
  return static_cast<float>(static_cast<ld>(x < 0 ? -x : x) * static_cast<ld>(INV_SQRT_2));
}
float erfc_argument(float x) { return product(x < 0 ? -x : x, INV_SQRT_2); }

// The distribution function from erfc of the argument.  Halving is exact,
// and so is 1 minus the half in extended precision, so float arithmetic
// rounds them alike.
float cdf_from_erfc(float x, float e) { return x < 0 ? 0.5f * e : 1.0f - 0.5f * e; }
}  // namespace

float normal_density_reference(float x) {
  const double e = half_square_exponential(clamp_deviate(x));
  return static_cast<float>(static_cast<ld>(e) * static_cast<ld>(INV_SQRT_2PI));
}

float normal_cdf_reference(float x) {
  x = clamp_deviate(x);
  const float e = erfc_approx_reference(erfc_argument_reference(x));
  return x < 0 ? static_cast<float>(0.5L * e) : static_cast<float>(1.0L - 0.5L * e);
}

float normal_density(float x) {
  const double e = half_square_exponential(clamp_deviate(x));
  return float_of_rounded_once(e * INV_SQRT_2PI, [=] {
    return static_cast<ld>(e) * static_cast<ld>(INV_SQRT_2PI);
  });
}

float normal_cdf(float x) {
  x = clamp_deviate(x);
  return cdf_from_erfc(x, erfc_approx(erfc_argument(x)));
}

namespace {
// normal_density(x) given e = exp(-z*z) of the erfc argument z =
// |x|/sqrt(2) rounded to float, x already clamped.  The exponent -x*x/2
// differs from -z*z by delta = z*z - x*x/2, which is exact in double (the
// two squares are exact and within a factor 1 + 2^-22 of each other) and
// below 3.2e-6 in magnitude; exp(delta) = 1 + delta + delta^2/2 + delta^3/6
// to within 1e-23.  So e * exp(delta) is exp(-x*x/2) to within a few units
// in the last place of double, as is the library's own exp(-x*x/2) (within
// one unit); the bound 2^-46 |s| leaves room for both, and where it does
// not settle the float, the density is formed from the library's exp
// itself.
[[maybe_unused]] float density_from_exponential(float clamped, float z, double e) {
  const double delta = static_cast<double>(z) * z - static_cast<double>(clamped) * clamped * 0.5;
  const double correction = 1.0 + delta * (1.0 + delta * (0.5 + delta * (1.0 / 6.0)));
  const double s = e * correction * INV_SQRT_2PI;
  if (__builtin_expect(certain_within(s, std::fabs(s) * 0x1p-46), 1)) return static_cast<float>(s);
  return normal_density(clamped);
}

// density_from_exponential of an even number of lanes: in SSE2's vectors
// of two doubles each lane's products, sums, conversions and its test are
// the one IEEE operation of the scalar form, in the same rounding mode (and
// nothing is contracted: the build forbids it), so each lane gives the
// scalar form's float; the lanes it does not settle take normal_density.
void densities_from_exponentials(int lanes, const float* clamped, const float* z,
                                 const double* e, float* density) {
#if defined(__SSE2__)
  const __m128d half = _mm_set1_pd(0.5), sixth = _mm_set1_pd(1.0 / 6.0);
  const __m128d one = _mm_set1_pd(1.0), scale = _mm_set1_pd(INV_SQRT_2PI);
  const __m128d sign = _mm_set1_pd(-0.0), tolerance = _mm_set1_pd(0x1p-46);
  int unsettled = 0;
  for (int j = 0; j + 1 < lanes; j += 2) {
    const __m128d zd = _mm_cvtps_pd(_mm_setr_ps(z[j], z[j + 1], 0.0f, 0.0f));
    const __m128d xd = _mm_cvtps_pd(_mm_setr_ps(clamped[j], clamped[j + 1], 0.0f, 0.0f));
    const __m128d delta = _mm_sub_pd(_mm_mul_pd(zd, zd), _mm_mul_pd(_mm_mul_pd(xd, xd), half));
    const __m128d cubic = _mm_add_pd(half, _mm_mul_pd(delta, sixth));
    const __m128d quadratic = _mm_add_pd(one, _mm_mul_pd(delta, cubic));
    const __m128d correction = _mm_add_pd(one, _mm_mul_pd(delta, quadratic));
    const __m128d s = _mm_mul_pd(_mm_mul_pd(_mm_loadu_pd(e + j), correction), scale);
    const __m128d bound = _mm_mul_pd(_mm_andnot_pd(sign, s), tolerance);
    const __m128 low = _mm_cvtpd_ps(_mm_sub_pd(s, bound));
    const __m128 high = _mm_cvtpd_ps(_mm_add_pd(s, bound));
    unsettled |= (_mm_movemask_ps(_mm_cmpneq_ps(low, high)) & 3) << j;
    alignas(16) float rounded[4];
    _mm_store_ps(rounded, _mm_cvtpd_ps(s));
    density[j] = rounded[0];
    density[j + 1] = rounded[1];
  }
  if (__builtin_expect(unsettled != 0, 0))
    for (int j = 0; j < lanes; ++j)
      if (unsettled & (1 << j)) density[j] = normal_density(clamped[j]);
#else
  for (int j = 0; j < lanes; ++j)
    density[j] = density_from_exponential(clamped[j], z[j], e[j]);
#endif
}
}  // namespace

void normal_cdf_many(int count, const float* x, float* result, float* density) {
  // Upper-range arguments wait until ERFC_LANES of them are gathered.
  int waiting[ERFC_LANES];
  float clamped[ERFC_LANES];
  float z[ERFC_LANES];
  float e[ERFC_LANES];
  double exponential[ERFC_LANES];
  int filled = 0;
  // And small-range arguments likewise.
  int small_waiting[ERFC_LANES];
  float small_clamped[ERFC_LANES];
  float small_z[ERFC_LANES];
  int small_filled = 0;
  for (int i = 0; i < count; ++i) {
    const float xi = clamp_deviate(x[i]);
    const float zi = erfc_argument(xi);
    if (!(zi >= SMALL_RANGE_LIMIT)) {
      if (density) density[i] = normal_density(xi);
      small_waiting[small_filled] = i;
      small_clamped[small_filled] = xi;
      small_z[small_filled] = zi;
      if (++small_filled < ERFC_LANES) continue;
      erfc_approx_lower_lanes(small_z, e);
      for (int j = 0; j < ERFC_LANES; ++j)
        result[small_waiting[j]] = cdf_from_erfc(small_clamped[j], e[j]);
      small_filled = 0;
      continue;
    }
    waiting[filled] = i;
    clamped[filled] = xi;
    z[filled] = zi;
    if (++filled < ERFC_LANES) continue;
    erfc_approx_upper_lanes(z, e, exponential);
    for (int j = 0; j < ERFC_LANES; ++j) result[waiting[j]] = cdf_from_erfc(clamped[j], e[j]);
    if (density) {
      float d[ERFC_LANES];
      densities_from_exponentials(ERFC_LANES, clamped, z, exponential, d);
      for (int j = 0; j < ERFC_LANES; ++j) density[waiting[j]] = d[j];
    }
    filled = 0;
  }
  for (int j = 0; j < small_filled; ++j)
    result[small_waiting[j]] = cdf_from_erfc(small_clamped[j], erfc_approx(small_z[j]));
  // The last arguments: four of them, if there are, in the vectors still.
  int first = 0;
  if (filled >= 4) {
    erfc_approx_upper_four(z, e, exponential);
    for (int j = 0; j < 4; ++j) result[waiting[j]] = cdf_from_erfc(clamped[j], e[j]);
    if (density) {
      float d[4];
      densities_from_exponentials(4, clamped, z, exponential, d);
      for (int j = 0; j < 4; ++j) density[waiting[j]] = d[j];
    }
    first = 4;
  }
  for (int j = first; j < filled; ++j) {
    const int i = waiting[j];
    result[i] = cdf_from_erfc(clamped[j], erfc_approx(z[j]));
    if (density) density[i] = normal_density(clamped[j]);
  }
}

}  // namespace tarnwick
