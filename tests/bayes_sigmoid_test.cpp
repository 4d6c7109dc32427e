// The sigmoids added for the Bayesian method (gumbel, reverse_gumbel,
// cauchy) against the C library in long double (expl, expm1l, atan2l,
// logl): the accuracy stated in distributions/sigmoid.h, in both tails.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "distributions/sigmoid.h"

using namespace tarnwick;

namespace {

struct Exact {
  long double cdf, upper, density, slope;
};

// The Gumbel form G(z) = 1 - exp(-exp(z)) in long double.
Exact gumbel_l(long double z) {
  const long double e = std::exp(z);
  const long double density = std::exp(z - e);
  return {-std::expm1(-e), std::exp(-e), density, density * (1.0L - e)};
}

Exact reverse_gumbel_l(long double z) {
  const Exact g = gumbel_l(-z);
  return {g.upper, g.cdf, g.density, -g.slope};
}

Exact cauchy_l(long double z) {
  const long double pi = 3.141592653589793238462643383279502884L;
  const long double d = 1.0L / (pi * (1.0L + z * z));
  return {std::atan2(1.0L, -z) / pi, std::atan2(1.0L, z) / pi, d,
          -2.0L * z / (pi * (1.0L + z * z) * (1.0L + z * z))};
}

double relative_error(double value, long double exact) {
  if (exact == 0) return value == 0 ? 0.0 : INFINITY;
  return static_cast<double>(std::fabs((value - exact) / exact));
}

struct Case {
  const char* name;
  Sigmoid sigmoid;
  std::function<Exact(long double)> exact;
};

const Case CASES[] = {
    {"gumbel", Sigmoid::gumbel, gumbel_l},
    {"reverse_gumbel", Sigmoid::reverse_gumbel, reverse_gumbel_l},
    {"cauchy", Sigmoid::cauchy, cauchy_l},
};

// The tail that decays like exp(-e^|z|) is ill-conditioned in z itself: a
// change of z by one rounding changes it by e^|z| roundings, so its error
// is measured against max(1, e^|z|).
double condition(Sigmoid s, double z, bool upper) {
  const bool doubly_exponential = (s == Sigmoid::gumbel && upper && z > 0) ||
                                  (s == Sigmoid::reverse_gumbel && !upper && z < 0);
  return doubly_exponential ? std::fmax(1.0, std::exp(std::fabs(z))) : 1.0;
}

TEST(BayesSigmoid, ValuesAgreeWithLongDoubleInBothTails) {
  for (const Case& c : CASES) {
    const double limit = c.sigmoid == Sigmoid::cauchy ? 1e6 : 40.0;
    for (int k = -20000; k <= 20000; ++k) {
      const double z = limit * k / 20000.0 * (c.sigmoid == Sigmoid::cauchy ? std::fabs(k) / 20000.0 : 1.0);
      const Exact e = c.exact(z);
      const SigmoidValues v = sigmoid_values(c.sigmoid, z);
      // Where a value is subnormal or 0, only its absolute size matters.
      auto check = [&](double value, long double exact, double cond, const char* what) {
        if (std::fabs(exact) < 1e-300L) {
          EXPECT_LT(std::fabs(value), 1e-290) << c.name << " " << what << " z=" << z;
          return;
        }
        EXPECT_LT(relative_error(value, exact), 1e-15 * cond) << c.name << " " << what << " z=" << z;
      };
      check(v.cdf, e.cdf, condition(c.sigmoid, z, false), "cdf");
      check(v.upper, e.upper, condition(c.sigmoid, z, true), "upper");
      check(v.density, e.density, std::fmax(condition(c.sigmoid, z, false), condition(c.sigmoid, z, true)), "density");
      const double slope = sigmoid_density_derivative(c.sigmoid, z);
      check(slope, e.slope,
            4.0 * std::fmax(condition(c.sigmoid, z, false), condition(c.sigmoid, z, true)), "slope");
    }
  }
}

TEST(BayesSigmoid, QuantileInvertsAndKeepsItsAccuracyInBothTails) {
  for (const Case& c : CASES) {
    for (double p : {1e-300, 1e-100, 1e-20, 1e-8, 0.001, 0.05, 0.2, 0.25, 0.3, 0.5, 0.6321205588285577,
                     0.7, 0.75, 0.8, 0.95, 0.999, 1.0 - 1e-9, 1.0 - 1e-15}) {
      const double z = sigmoid_quantile(c.sigmoid, p);
      // Newton's method in long double on the tail below 1/2 and on the
      // upper tail above it (where 1 - p is exact).
      long double x = z;
      for (int k = 0; k < 6; ++k) {
        const Exact e = c.exact(x);
        const long double residual = p <= 0.5 ? e.cdf - p : (1.0L - p) - e.upper;
        if (e.density == 0) break;
        x -= residual / e.density;
      }
      const double error = static_cast<double>(std::fabs(z - x) / std::fmax(1.0L, std::fabs(x)));
      EXPECT_LT(error, 2e-15) << c.name << " p = " << p;
    }
    EXPECT_EQ(sigmoid_quantile(c.sigmoid, 0.0), -INFINITY) << c.name;
    EXPECT_EQ(sigmoid_quantile(c.sigmoid, 1.0), INFINITY) << c.name;
    EXPECT_TRUE(std::isnan(sigmoid_quantile(c.sigmoid, 1.5))) << c.name;
    EXPECT_TRUE(std::isnan(sigmoid_quantile(c.sigmoid, NAN))) << c.name;
  }
}

TEST(BayesSigmoid, LimitsAndMirrorImage) {
  for (const Case& c : CASES) {
    EXPECT_EQ(sigmoid_cdf(c.sigmoid, -INFINITY), 0.0) << c.name;
    EXPECT_EQ(sigmoid_cdf(c.sigmoid, INFINITY), 1.0) << c.name;
    EXPECT_EQ(sigmoid_upper(c.sigmoid, INFINITY), 0.0) << c.name;
    EXPECT_EQ(sigmoid_density(c.sigmoid, 1e300), 0.0) << c.name;
    EXPECT_EQ(sigmoid_density_derivative(c.sigmoid, -1e300), 0.0) << c.name;
    EXPECT_TRUE(std::isnan(sigmoid_cdf(c.sigmoid, NAN))) << c.name;
  }
  // The reverse Gumbel is the Gumbel mirrored: F(z) = 1 - G(-z), exactly.
  for (double z : {-7.0, -1.0, 0.3, 2.5, 30.0}) {
    EXPECT_EQ(sigmoid_cdf(Sigmoid::reverse_gumbel, z), sigmoid_upper(Sigmoid::gumbel, -z));
    EXPECT_EQ(sigmoid_density(Sigmoid::reverse_gumbel, z), sigmoid_density(Sigmoid::gumbel, -z));
  }
  EXPECT_EQ(sigmoid_cdf(Sigmoid::cauchy, 0.0), 0.5);
}

}  // namespace
