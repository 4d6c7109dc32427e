#include "distributions/sigmoid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwick {

void probit_values_block(const double* z, std::size_t m, double* cdf, double* upper,
                         double* density) {
  using namespace probit_detail;
  constexpr std::size_t B = 64;
  // Per value of a piece: |z|, |z|^2 as hi + lo, the argument of erfc as
  // p + e, and the two functions' values.
  double us[B], his[B], los[B], ps[B], es[B], exps[B], erfcs[B];
  for (std::size_t first = 0; first < m; first += B) {
    const std::size_t count = std::min(B, m - first);
    const double* zs = z + first;
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128d sign = _mm_set1_pd(-0.0);
    // Veltkamp's splitting and Dekker's product error, as split and
    // two_product_error form them.
    auto split_of = [](__m128d a, __m128d* hi, __m128d* lo) {
      const __m128d c = _mm_mul_pd(_mm_set1_pd(134217729.0), a);
      *hi = _mm_sub_pd(c, _mm_sub_pd(c, a));
      *lo = _mm_sub_pd(a, *hi);
    };
    auto product_error = [&](__m128d a, __m128d b, __m128d p) {
      __m128d ah, al, bh, bl;
      split_of(a, &ah, &al);
      split_of(b, &bh, &bl);
      return _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_sub_pd(_mm_mul_pd(ah, bh), p), _mm_mul_pd(ah, bl)),
                                   _mm_mul_pd(al, bh)),
                        _mm_mul_pd(al, bl));
    };
    for (; k + 2 <= count; k += 2) {
      const __m128d u = _mm_andnot_pd(sign, _mm_loadu_pd(zs + k));
      const __m128d hi = _mm_mul_pd(u, u);
      const __m128d p = _mm_mul_pd(u, _mm_set1_pd(RSQRT2_HI));
      const __m128d e = _mm_add_pd(product_error(u, _mm_set1_pd(RSQRT2_HI), p),
                                   _mm_mul_pd(u, _mm_set1_pd(RSQRT2_LO)));
      _mm_storeu_pd(us + k, u);
      _mm_storeu_pd(his + k, hi);
      _mm_storeu_pd(los + k, product_error(u, u, hi));
      _mm_storeu_pd(ps + k, p);
      _mm_storeu_pd(es + k, e);
    }
#endif
    for (; k < count; ++k) {
      const double u = std::fabs(zs[k]);
      us[k] = u;
      his[k] = u * u;
      los[k] = two_product_error(u, u, his[k]);
      ps[k] = u * RSQRT2_HI;
      es[k] = two_product_error(u, RSQRT2_HI, ps[k]) + u * RSQRT2_LO;
    }
    // The functions, where probit_values calls them (not for NaN, nor
    // beyond 40).
    for (k = 0; k < count; ++k) {
      const bool called = us[k] <= 40.0;
      exps[k] = called ? std::exp(-0.5 * his[k]) : 0.0;
      erfcs[k] = called ? std::erfc(ps[k]) : 0.0;
    }
    k = 0;
#if defined(__SSE2__)
    auto blend = [](__m128d mask, __m128d yes, __m128d no) {
      return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
    };
    for (; k + 2 <= count; k += 2) {
      const __m128d zv = _mm_loadu_pd(zs + k), u = _mm_loadu_pd(us + k);
      const __m128d one = _mm_set1_pd(1.0), zero = _mm_setzero_pd();
      const __m128d d = _mm_mul_pd(
          _mm_mul_pd(_mm_loadu_pd(exps + k),
                     _mm_sub_pd(one, _mm_mul_pd(_mm_set1_pd(0.5), _mm_loadu_pd(los + k)))),
          _mm_set1_pd(RSQRT2PI));
      const __m128d tail =
          _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(0.5), _mm_loadu_pd(erfcs + k)),
                     _mm_mul_pd(_mm_mul_pd(_mm_loadu_pd(es + k), _mm_set1_pd(SQRT2)), d));
      const __m128d below = _mm_cmplt_pd(zv, zero);
      const __m128d rest = _mm_sub_pd(one, tail);
      __m128d c = blend(below, tail, rest), up = blend(below, rest, tail), dens = d;
      // Beyond 40: the limits; NaN: NaN throughout.
      const __m128d far = _mm_cmpgt_pd(u, _mm_set1_pd(40.0));
      c = blend(far, blend(below, zero, one), c);
      up = blend(far, blend(below, one, zero), up);
      dens = blend(far, zero, dens);
      const __m128d nan = _mm_cmpunord_pd(zv, zv);
      _mm_storeu_pd(cdf + first + k, blend(nan, zv, c));
      _mm_storeu_pd(upper + first + k, blend(nan, zv, up));
      _mm_storeu_pd(density + first + k, blend(nan, zv, dens));
    }
#endif
    for (; k < count; ++k) {
      const SigmoidValues v = probit_values(zs[k]);
      cdf[first + k] = v.cdf;
      upper[first + k] = v.upper;
      density[first + k] = v.density;
    }
  }
}

namespace {

// AS 241 (PPND16): Wichura (1988), coefficients as published.
double normal_quantile(double p) {
  const double q = p - 0.5;
  if (std::fabs(q) <= 0.425) {
    const double r = 0.180625 - q * q;
    return q *
           (((((((2.5090809287301226727e+3 * r + 3.3430575583588128105e+4) * r +
                 6.7265770927008700853e+4) * r + 4.5921953931549871457e+4) * r +
               1.3731693765509461125e+4) * r + 1.9715909503065514427e+3) * r +
             1.3314166789178437745e+2) * r + 3.3871328727963666080e+0) /
           (((((((5.2264952788528545610e+3 * r + 2.8729085735721942674e+4) * r +
                 3.9307895800092710610e+4) * r + 2.1213794301586595867e+4) * r +
               5.3941960214247511077e+3) * r + 6.8718700749205790830e+2) * r +
             4.2313330701600911252e+1) * r + 1.0);
  }
  double r = q < 0 ? p : 1.0 - p;
  r = std::sqrt(-std::log(r));
  double value;
  if (r <= 5.0) {
    r -= 1.6;
    value = (((((((7.74545014278341407640e-4 * r + 2.27238449892691845833e-2) * r +
                  2.41780725177450611770e-1) * r + 1.27045825245236838258e+0) * r +
                3.64784832476320460504e+0) * r + 5.76949722146069140550e+0) * r +
              4.63033784615654529590e+0) * r + 1.42343711074968357734e+0) /
            (((((((1.05075007164441684324e-9 * r + 5.47593808499534494600e-4) * r +
                  1.51986665636164571966e-2) * r + 1.48103976427480074590e-1) * r +
                6.89767334985100004550e-1) * r + 1.67638483018380384940e+0) * r +
              2.05319162663775882187e+0) * r + 1.0);
  } else {
    r -= 5.0;
    value = (((((((2.01033439929228813265e-7 * r + 2.71155556874348757815e-5) * r +
                  1.24266094738807843860e-3) * r + 2.65321895265761230930e-2) * r +
                2.96560571828504891230e-1) * r + 1.78482653991729133580e+0) * r +
              5.46378491116411436990e+0) * r + 6.65790464350110377720e+0) /
            (((((((2.04426310338993978564e-15 * r + 1.42151175831644588870e-7) * r +
                  1.84631831751005468180e-5) * r + 7.86869131145613259100e-4) * r +
                1.48753612908506148525e-2) * r + 1.36929880922735805310e-1) * r +
              5.99832206555887937690e-1) * r + 1.0);
  }
  return q < 0 ? -value : value;
}

// log(p / (1 - p)): near p = 1/2 as log1p((2p - 1) / (1 - p)), whose
// numerator and denominator are exact there, so that the small logit keeps
// its relative accuracy; elsewhere the two logarithms do not cancel.
double logit_quantile(double p) {
  if (p >= 0.25 && p <= 0.75) return std::log1p((2.0 * p - 1.0) / (1.0 - p));
  return std::log(p) - std::log1p(-p);
}

// Gumbel: log(-log(1 - p)), the inner logarithm by log1p, which keeps the
// relative accuracy of small p and is exact enough near 1 (where 1 - p is).
double gumbel_quantile(double p) { return std::log(-std::log1p(-p)); }

// Reverse Gumbel: -log(-log p); above 1/2 the inner logarithm as log1p of
// the exact p - 1.
double reverse_gumbel_quantile(double p) {
  const double minus_log_p = p > 0.5 ? -std::log1p(p - 1.0) : -std::log(p);
  return -std::log(minus_log_p);
}

// Cauchy: tan(pi (p - 1/2)) in the middle, where p - 1/2 is exact; in the
// tails the reciprocal of the tangent of the small angle pi p or pi (1 - p),
// so that the large quantile keeps its relative accuracy.
double cauchy_quantile(double p) {
  constexpr double PI = 3.141592653589793;
  if (p < 0.25) return -1.0 / std::tan(PI * p);
  if (p > 0.75) return 1.0 / std::tan(PI * (1.0 - p));
  return std::tan(PI * (p - 0.5));
}

}  // namespace

SigmoidValues logit_values(double z) {
  if (std::isnan(z)) return {z, z, z};
  const double e = std::exp(-std::fabs(z));  // in (0, 1]
  const double tail = e / (1.0 + e);
  const double density = tail / (1.0 + e);
  if (z < 0) return {tail, 1.0 / (1.0 + e), density};
  return {1.0 / (1.0 + e), tail, density};
}

// F = 1 - exp(-e) and 1 - F = exp(-e), e = exp(z), each without
// cancellation: -expm1(-e) keeps the small F of the lower tail.  The density
// is e exp(-e) (not exp(z - e), whose rounded argument would cost |z| ulps
// in the lower tail); past z = 709.78 e overflows and the values are those
// of the limit.
SigmoidValues gumbel_values(double z) {
  if (std::isnan(z)) return {z, z, z};
  const double e = std::exp(z);
  if (std::isinf(e)) return {1.0, 0.0, 0.0};
  const double upper = std::exp(-e);
  return {-std::expm1(-e), upper, e * upper};
}

// The mirror image of the Gumbel form: F(z) = 1 - G(-z).
SigmoidValues reverse_gumbel_values(double z) {
  const SigmoidValues g = gumbel_values(-z);
  return {g.upper, g.cdf, g.density};
}

SigmoidValues cauchy_values(double z) {
  constexpr double INV_PI = 0.3183098861837907;  // 1/pi
  if (std::isnan(z)) return {z, z, z};
  if (std::isinf(z)) return z < 0 ? SigmoidValues{0.0, 1.0, 0.0} : SigmoidValues{1.0, 0.0, 0.0};
  double density;
  if (std::fabs(z) <= 1.0) {
    density = INV_PI / (1.0 + z * z);
  } else {
    const double r = 1.0 / z;  // 1 / (1 + z^2) = r^2 / (1 + r^2), no overflow
    density = INV_PI * (r * r / (1.0 + r * r));
  }
  return {std::atan2(1.0, -z) * INV_PI, std::atan2(1.0, z) * INV_PI, density};
}

SigmoidValues sigmoid_values(Sigmoid sigmoid, double z) {
  switch (sigmoid) {
    case Sigmoid::probit: return probit_values(z);
    case Sigmoid::logit: return logit_values(z);
    case Sigmoid::gumbel: return gumbel_values(z);
    case Sigmoid::reverse_gumbel: return reverse_gumbel_values(z);
    case Sigmoid::cauchy: return cauchy_values(z);
  }
  return {z, z, z};
}

double sigmoid_cdf(Sigmoid sigmoid, double z) { return sigmoid_values(sigmoid, z).cdf; }

double sigmoid_upper(Sigmoid sigmoid, double z) { return sigmoid_values(sigmoid, z).upper; }

double sigmoid_density(Sigmoid sigmoid, double z) {
  return sigmoid_values(sigmoid, z).density;
}

double sigmoid_density_derivative(Sigmoid sigmoid, double z) {
  const SigmoidValues v = sigmoid_values(sigmoid, z);
  if (std::isnan(z)) return z;
  if (v.density == 0.0) return 0.0;
  switch (sigmoid) {
    case Sigmoid::probit: return -z * v.density;
    case Sigmoid::logit: return -v.density * std::tanh(0.5 * z);  // F' (1 - 2F), no cancellation
    case Sigmoid::gumbel: return -v.density * std::expm1(z);  // F' (1 - e^z)
    case Sigmoid::reverse_gumbel: return v.density * std::expm1(-z);  // F' (e^-z - 1)
    case Sigmoid::cauchy: {
      // -2 z / (pi (1 + z^2)^2) = -2 pi z F'^2
      constexpr double PI = 3.141592653589793;
      return -2.0 * PI * z * v.density * v.density;
    }
  }
  return std::numeric_limits<double>::quiet_NaN();
}

double sigmoid_quantile(Sigmoid sigmoid, double p) {
  if (!(p >= 0.0 && p <= 1.0)) return std::numeric_limits<double>::quiet_NaN();
  if (p == 0.0) return -std::numeric_limits<double>::infinity();
  if (p == 1.0) return std::numeric_limits<double>::infinity();
  switch (sigmoid) {
    case Sigmoid::probit: return normal_quantile(p);
    case Sigmoid::logit: return logit_quantile(p);
    case Sigmoid::gumbel: return gumbel_quantile(p);
    case Sigmoid::reverse_gumbel: return reverse_gumbel_quantile(p);
    case Sigmoid::cauchy: return cauchy_quantile(p);
  }
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace tarnwick
