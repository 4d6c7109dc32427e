// The sigmoids of the psychometric function, in double precision, with their
// complements, densities, density derivatives and inverses: the standard
// normal distribution function (probit), the logistic function (logit), the
// Gumbel form F(z) = 1 - exp(-exp(z)) (gumbel), its mirror image
// F(z) = exp(-exp(-z)) (reverse_gumbel) and the Cauchy distribution function,
// Student's t with one degree of freedom, F(z) = 1/2 + atan(z) / pi (cauchy).
// A Weibull function is the gumbel form on the logarithm of the level: a
// transform of the level, not a sigmoid of its own (see bayes/bayes_model.h).
//
// Accuracy, checked by the tests against the C library in long double
// (erfcl, expl, logl):
// - cdf, upper and density: relative error below 1e-15 wherever the value is
//   a normal double (probit: |z| up to 37.5; logit: |z| up to 708).  The
//   probit takes erfc's argument z / sqrt(2) with the rounding of that
//   product corrected to first order, so the error does not grow with z^2 in
//   the tails.  Beyond those ranges the small values lose precision as they
//   become subnormal and then underflow to 0.
// - quantile: probit by Wichura's algorithm AS 241 (PPND16), M. J. Wichura
//   (1988), "The percentage points of the normal distribution", Applied
//   Statistics 37, 477-484, error below 2e-15 absolute for |z| <= 1 and
//   relative beyond; logit in closed form, relative error below 2e-15
//   (log1p near p = 1/2, where the logit crosses 0).
// - gumbel and reverse_gumbel: F, 1 - F and F' from exp, expm1 and log1p
//   without cancellation, relative error below 1e-15 in the tail that decays
//   like exp(z) (wherever it is a normal double) and below 1e-15 * max(1, e)
//   in the tail that decays like exp(-e), e = exp(|z|): that tail's own
//   condition number, the relative change of exp(-e) under a change of z by
//   one rounding.  Quantile log(-log1p(-p)), error below 2e-15 absolute for
//   |z| <= 1 and relative beyond.
// - cauchy: F and 1 - F as atan2(1, -z) / pi and atan2(1, z) / pi, so that
//   each tail keeps its relative accuracy, density 1 / (pi (1 + z^2)) in a
//   form that does not overflow; relative error below 1e-15.  Quantile
//   -1 / tan(pi p) below p = 1/4, tan(pi (p - 1/2)) between, and
//   1 / tan(pi (1 - p)) above 3/4 (1 - p exact there), error below 2e-15
//   absolute for |z| <= 1 and relative beyond.
// - density derivative: relative error below 4e-15 wherever the density is a
//   normal double (times the condition number above in a Gumbel form's
//   doubly exponential tail), also where it crosses 0.
#ifndef TARNWICK_DISTRIBUTIONS_SIGMOID_H
#define TARNWICK_DISTRIBUTIONS_SIGMOID_H

#include <cmath>
#include <cstddef>

namespace tarnwick {

enum class Sigmoid { probit, logit, gumbel, reverse_gumbel, cauchy };

// F(z), 1 - F(z) and F'(z), each accurate in its own right: the complement
// is not formed as 1 - F.
struct SigmoidValues {
  double cdf;
  double upper;
  double density;
};

SigmoidValues sigmoid_values(Sigmoid sigmoid, double z);

// The pieces of the probit's values, here so that the fits' loops over
// their levels have them inline.
namespace probit_detail {
// 1/sqrt(2) as the nearest double and the remainder.
constexpr double RSQRT2_HI = 0.7071067811865476;
constexpr double RSQRT2_LO = -4.833646656726457e-17;
constexpr double SQRT2 = 1.4142135623730951;
constexpr double RSQRT2PI = 0.3989422804014327;  // 1/sqrt(2 pi)

// Veltkamp's splitting: a = hi + lo with hi of at most 26 significant bits,
// so that products of halves are exact (Dekker, 1971, "A floating-point
// technique for extending the available precision", Numerische Mathematik
// 18, 224-242).  Valid for |a| well below 2^996.
struct Split {
  double hi;
  double lo;
};

inline Split split(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double hi = c - (c - a);
  return {hi, a - hi};
}

// The rounding error of the product a * b = p: a * b = p + two_product_error
// exactly (Dekker's algorithm without a fused multiply-add).
inline double two_product_error(double a, double b, double p) {
  const Split sa = split(a);
  const Split sb = split(b);
  return ((sa.hi * sb.hi - p) + sa.hi * sb.lo + sa.lo * sb.hi) + sa.lo * sb.lo;
}

// Standard normal density at u >= 0, with u * u carried to twice the
// working precision: exp(-(hi + lo) / 2) = exp(-hi / 2) (1 - lo / 2).
inline double normal_density(double u) {
  const double hi = u * u;
  const double lo = two_product_error(u, u, hi);
  return std::exp(-0.5 * hi) * (1.0 - 0.5 * lo) * RSQRT2PI;
}

// The normal tail 1 - Phi(u) = erfc(u / sqrt 2) / 2 for u >= 0, given the
// density at u.  The argument t = u / sqrt 2 is p + e with p the rounded
// product and e its error (that of the product with the double nearest to
// 1/sqrt 2 and that of the constant itself); erfc(p + e) is
// erfc(p) - e (2 / sqrt pi) exp(-p^2), and exp(-p^2) / sqrt pi is
// sqrt 2 times the density at u.
inline double normal_tail(double u, double density) {
  const double p = u * RSQRT2_HI;
  const double e = two_product_error(u, RSQRT2_HI, p) + u * RSQRT2_LO;
  return 0.5 * std::erfc(p) - e * SQRT2 * density;
}

}  // namespace probit_detail

// The same for each sigmoid without the dispatch.
inline SigmoidValues probit_values(double z) {
  const double u = std::fabs(z);
  if (std::isnan(z)) return {z, z, z};
  // Beyond 40 the tail and the density are below the least subnormal.
  if (u > 40.0) return z < 0 ? SigmoidValues{0.0, 1.0, 0.0} : SigmoidValues{1.0, 0.0, 0.0};
  const double density = probit_detail::normal_density(u);
  const double tail = probit_detail::normal_tail(u, density);
  if (z < 0) return {tail, 1.0 - tail, density};
  return {1.0 - tail, tail, density};
}

// probit_values of z[0] to z[m - 1], the same values, into cdf, upper and
// density: the arithmetic around erfc and exp two values at a time where
// the processor has two-wide double arithmetic.
void probit_values_block(const double* z, std::size_t m, double* cdf, double* upper,
                         double* density);

SigmoidValues logit_values(double z);
SigmoidValues gumbel_values(double z);
SigmoidValues reverse_gumbel_values(double z);
SigmoidValues cauchy_values(double z);

double sigmoid_cdf(Sigmoid sigmoid, double z);
double sigmoid_upper(Sigmoid sigmoid, double z);  // 1 - F(z) = F(-z)
double sigmoid_density(Sigmoid sigmoid, double z);
// dF'/dz, the slope of the density.
double sigmoid_density_derivative(Sigmoid sigmoid, double z);

// The z with F(z) = p: -infinity at p = 0, +infinity at p = 1, NaN outside
// [0, 1] and for NaN.
double sigmoid_quantile(Sigmoid sigmoid, double p);

}  // namespace tarnwick

#endif
