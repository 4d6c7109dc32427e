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
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
// The upper range for ERFC_LANES arguments in SSE2's vectors of four floats
// (or two doubles): each lane's conversion, product, sum, quotient and
// rounding to float is the one IEEE operation of erfc_upper's scalar form,
// in the same rounding mode (and nothing is contracted: the build forbids
// it), so each lane gives the scalar form's bits.  The midpoint test of
// at_float_midpoint reads only the 29 lowest bits of a double, which lie in
// its lower 32-bit word, so it is made on 32-bit words, the upper words
// made to fail it.  Only the exponential stays a call of the C library's
// exp per lane.  The groups of four are independent chains, interleaved so
// that their latencies overlap.
static_assert(ERFC_LANES % 4 == 0, "the vectors below hold four lanes");
// The partial sums num and den of a rational function in power = v, v^2,
// ... for GROUPS vectors of four lanes: term k of each sum in double (the
// float widened, times the coefficient, plus the float partial sum widened)
// and rounded to float, each as the scalar form's one IEEE operation, with
// the midpoint test of every double sum before it is rounded (doubtful);
// power steps up by a float multiplication by v.  The midpoint test of
// at_float_midpoint reads only the 29 lowest bits of a double, which lie in
// its lower 32-bit word, so it is made on 32-bit words, the upper words made
// to fail it.
template <int GROUPS, int TERMS>
void rational_sums_lanes(const float (&P)[TERMS], const float (&Q)[TERMS], const __m128* v,
                         __m128* power, __m128* num, __m128* den, __m128i* doubtful) {
  const __m128i below_float = _mm_set_epi32(0, (1 << 29) - 1, 0, (1 << 29) - 1);
  const __m128i midpoint = _mm_set_epi32(1, 1 << 28, 1, 1 << 28);
  auto midpoints = [&](__m128d x) {
    return _mm_cmpeq_epi32(_mm_and_si128(_mm_castpd_si128(x), below_float), midpoint);
  };
  auto high_half = [](__m128 x) { return _mm_movehl_ps(x, x); };
  for (int g = 0; g < GROUPS; ++g) {
    power[g] = v[g];
    num[g] = _mm_set1_ps(P[0]);
    den[g] = _mm_set1_ps(Q[0]);
    doubtful[g] = _mm_setzero_si128();
  }
  for (int k = 1; k < TERMS; ++k) {
    const __m128d p = _mm_set1_pd(P[k]), q = _mm_set1_pd(Q[k]);
    for (int g = 0; g < GROUPS; ++g) {
      const __m128d power_low = _mm_cvtps_pd(power[g]);
      const __m128d power_high = _mm_cvtps_pd(high_half(power[g]));
      const __m128d n_low = _mm_add_pd(_mm_cvtps_pd(num[g]), _mm_mul_pd(p, power_low));
      const __m128d n_high =
          _mm_add_pd(_mm_cvtps_pd(high_half(num[g])), _mm_mul_pd(p, power_high));
      const __m128d d_low = _mm_add_pd(_mm_cvtps_pd(den[g]), _mm_mul_pd(q, power_low));
      const __m128d d_high =
          _mm_add_pd(_mm_cvtps_pd(high_half(den[g])), _mm_mul_pd(q, power_high));
      // Lanes 0 and 1 in the words of the low halves, 2 and 3 in the high.
      const __m128i low = _mm_or_si128(midpoints(n_low), midpoints(d_low));
      const __m128i high = _mm_or_si128(midpoints(n_high), midpoints(d_high));
      const __m128 lanes = _mm_shuffle_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high),
                                          _MM_SHUFFLE(2, 0, 2, 0));
      doubtful[g] = _mm_or_si128(doubtful[g], _mm_castps_si128(lanes));
      num[g] = _mm_movelh_ps(_mm_cvtpd_ps(n_low), _mm_cvtpd_ps(n_high));
      den[g] = _mm_movelh_ps(_mm_cvtpd_ps(d_low), _mm_cvtpd_ps(d_high));
      power[g] = _mm_mul_ps(power[g], v[g]);
    }
  }
}

template <int GROUPS>
void erfc_upper_lanes(const float* z, float* result, double* exponential) {
  constexpr int LANES = 4 * GROUPS;
  auto high_half = [](__m128 x) { return _mm_movehl_ps(x, x); };
  __m128 v[GROUPS], power[GROUPS], num[GROUPS], den[GROUPS];
  __m128i doubtful[GROUPS];
  for (int g = 0; g < GROUPS; ++g) v[g] = _mm_loadu_ps(z + 4 * g);
  rational_sums_lanes<GROUPS>(ERFC_P, ERFC_Q, v, power, num, den, doubtful);
  alignas(16) double e[LANES];
  for (int j = 0; j < LANES; ++j) e[j] = std::exp(-static_cast<double>(z[j]) * z[j]);
  if (exponential) std::memcpy(exponential, e, sizeof e);
  // s = e * num / den and certain_within(s, |s| * DOUBLE_ERRORS), |s| by
  // clearing the sign bit as fabs does; unequal ends (or NaN) leave the
  // float uncertain, as in certain_within.
  const __m128d sign = _mm_set1_pd(-0.0);
  const __m128d errors = _mm_set1_pd(DOUBLE_ERRORS);
  int uncertain = 0;
  for (int g = 0; g < GROUPS; ++g) {
    const __m128d s_low = _mm_div_pd(_mm_mul_pd(_mm_load_pd(e + 4 * g), _mm_cvtps_pd(num[g])),
                                     _mm_cvtps_pd(den[g]));
    const __m128d s_high =
        _mm_div_pd(_mm_mul_pd(_mm_load_pd(e + 4 * g + 2), _mm_cvtps_pd(high_half(num[g]))),
                   _mm_cvtps_pd(high_half(den[g])));
    const __m128d b_low = _mm_mul_pd(_mm_andnot_pd(sign, s_low), errors);
    const __m128d b_high = _mm_mul_pd(_mm_andnot_pd(sign, s_high), errors);
    const __m128 low_end = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(s_low, b_low)),
                                         _mm_cvtpd_ps(_mm_sub_pd(s_high, b_high)));
    const __m128 high_end = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(s_low, b_low)),
                                          _mm_cvtpd_ps(_mm_add_pd(s_high, b_high)));
    _mm_storeu_ps(result + 4 * g, _mm_movelh_ps(_mm_cvtpd_ps(s_low), _mm_cvtpd_ps(s_high)));
    uncertain |= (_mm_movemask_ps(_mm_cmpneq_ps(low_end, high_end)) |
                  _mm_movemask_ps(_mm_castsi128_ps(doubtful[g])))
                 << (4 * g);
  }
  if (__builtin_expect(uncertain != 0, 0))
    for (int j = 0; j < LANES; ++j)
      if (uncertain & (1 << j)) result[j] = erfc_approx_reference(z[j]);
}

// The small range for ERFC_LANES arguments in the same vectors, each lane
// erfc_lower's own operations: t = z*z in float, the partial sums in
// double with the midpoint test, z*num/den and 1 minus it in double and
// certain_within of the difference.
void erfc_lower_lanes(const float* z, float* result) {
  constexpr int GROUPS = ERFC_LANES / 4;
  auto high_half = [](__m128 x) { return _mm_movehl_ps(x, x); };
  __m128 zs[GROUPS], v[GROUPS], power[GROUPS], num[GROUPS], den[GROUPS];
  __m128i doubtful[GROUPS];
  for (int g = 0; g < GROUPS; ++g) {
    zs[g] = _mm_loadu_ps(z + 4 * g);
    v[g] = _mm_mul_ps(zs[g], zs[g]);
  }
  rational_sums_lanes<GROUPS>(ERF_P, ERF_Q, v, power, num, den, doubtful);
  const __m128d sign = _mm_set1_pd(-0.0);
  const __m128d errors = _mm_set1_pd(DOUBLE_ERRORS);
  const __m128d one = _mm_set1_pd(1.0);
  int uncertain = 0;
  for (int g = 0; g < GROUPS; ++g) {
    __m128 ends[3];  // the float of s, of s - bound and of s + bound
    for (int half = 0; half < 2; ++half) {
      const __m128 zh = half ? high_half(zs[g]) : zs[g];
      const __m128 nh = half ? high_half(num[g]) : num[g];
      const __m128 dh = half ? high_half(den[g]) : den[g];
      const __m128d q =
          _mm_div_pd(_mm_mul_pd(_mm_cvtps_pd(zh), _mm_cvtps_pd(nh)), _mm_cvtps_pd(dh));
      const __m128d s = _mm_sub_pd(one, q);
      const __m128d bound =
          _mm_mul_pd(_mm_add_pd(_mm_andnot_pd(sign, q), _mm_andnot_pd(sign, s)), errors);
      const __m128 f[3] = {_mm_cvtpd_ps(s), _mm_cvtpd_ps(_mm_sub_pd(s, bound)),
                           _mm_cvtpd_ps(_mm_add_pd(s, bound))};
      for (int i = 0; i < 3; ++i) ends[i] = half ? _mm_movelh_ps(ends[i], f[i]) : f[i];
    }
    _mm_storeu_ps(result + 4 * g, ends[0]);
    uncertain |= (_mm_movemask_ps(_mm_cmpneq_ps(ends[1], ends[2])) |
                  _mm_movemask_ps(_mm_castsi128_ps(doubtful[g])))
                 << (4 * g);
  }
  if (__builtin_expect(uncertain != 0, 0))
    for (int j = 0; j < ERFC_LANES; ++j)
      if (uncertain & (1 << j)) result[j] = erfc_approx_reference(z[j]);
}
#else
template <int GROUPS>
void erfc_upper_lanes(const float* z, float* result, double* exponential) {
  erfc_upper<4 * GROUPS>(z, result, exponential);
}
void erfc_lower_lanes(const float* z, float* result) {
  for (int j = 0; j < ERFC_LANES; ++j) result[j] = erfc_lower(z[j]);
}
#endif
}  // namespace

float erfc_approx(float z) {
  if (z < SMALL_RANGE_LIMIT) return erfc_lower(z);
  float e;
  erfc_upper<1>(&z, &e, nullptr);
  return e;
}

void erfc_approx_upper_lanes(const float* z, float* result, double* exponential) {
  erfc_upper_lanes<ERFC_LANES / 4>(z, result, exponential);
}

void erfc_approx_lower_lanes(const float* z, float* result) { erfc_lower_lanes(z, result); }

void erfc_approx_upper_four(const float* z, float* result, double* exponential) {
  erfc_upper_lanes<1>(z, result, exponential);
}

}  // namespace tarnwick
