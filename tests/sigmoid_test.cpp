// The sigmoids of the maximum-likelihood fit against the C library's
// functions evaluated in long double (erfcl, expl, logl): the accuracy
// stated in distributions/sigmoid.h.
#include <gtest/gtest.h>

#include <cmath>

#include "distributions/sigmoid.h"

using namespace tarnwick;

namespace {

const long double SQRT2_L = std::sqrt(2.0L);
const long double PI_L = 3.141592653589793238462643383279502884L;

long double normal_cdf_l(long double z) { return 0.5L * std::erfc(-z / SQRT2_L); }
long double normal_density_l(long double z) {
  return std::exp(-0.5L * z * z) / std::sqrt(2.0L * PI_L);
}
long double logistic_cdf_l(long double z) { return 1.0L / (1.0L + std::exp(-z)); }
long double logistic_density_l(long double z) {
  const long double e = std::exp(-std::fabs(z));
  return e / ((1.0L + e) * (1.0L + e));
}

double relative_error(double value, long double exact) {
  return static_cast<double>(std::fabs((value - exact) / exact));
}

// The arguments of the checks: a fine grid over the range where the values
// are normal doubles, and a few floats with long mantissas.
template <class Check>
void for_each_argument(double limit, Check check) {
  for (int k = -20000; k <= 20000; ++k) check(limit * k / 20000.0);
  for (double z : {1e-300, 1e-20, 1e-8, 0.1234567890123456789, 1.0 / 3.0, M_PI, 8.2,
                   37.49, 26.0 / 3.0})
    check(z), check(-z);
}

TEST(Sigmoid, ProbitAgreesWithErfclInBothTails) {
  double worst_cdf = 0, worst_upper = 0, worst_density = 0;
  for_each_argument(37.5, [&](double z) {
    const SigmoidValues v = probit_values(z);
    worst_cdf = std::fmax(worst_cdf, relative_error(v.cdf, normal_cdf_l(z)));
    worst_upper = std::fmax(worst_upper, relative_error(v.upper, normal_cdf_l(-z)));
    worst_density = std::fmax(worst_density, relative_error(v.density, normal_density_l(z)));
  });
  EXPECT_LT(worst_cdf, 1e-15);
  EXPECT_LT(worst_upper, 1e-15);
  EXPECT_LT(worst_density, 1e-15);
}

TEST(Sigmoid, LogitAgreesWithExplInBothTails) {
  double worst_cdf = 0, worst_upper = 0, worst_density = 0;
  for_each_argument(708.0, [&](double z) {
    const SigmoidValues v = logit_values(z);
    worst_cdf = std::fmax(worst_cdf, relative_error(v.cdf, logistic_cdf_l(z)));
    worst_upper = std::fmax(worst_upper, relative_error(v.upper, logistic_cdf_l(-z)));
    worst_density =
        std::fmax(worst_density, relative_error(v.density, logistic_density_l(z)));
  });
  EXPECT_LT(worst_cdf, 1e-15);
  EXPECT_LT(worst_upper, 1e-15);
  EXPECT_LT(worst_density, 1e-15);
}

TEST(Sigmoid, DispatchAndEdgesOfTheRange) {
  EXPECT_EQ(sigmoid_cdf(Sigmoid::probit, 1.5), probit_values(1.5).cdf);
  EXPECT_EQ(sigmoid_upper(Sigmoid::logit, 1.5), logit_values(1.5).upper);
  EXPECT_EQ(sigmoid_density(Sigmoid::logit, -2.0), logit_values(-2.0).density);
  EXPECT_EQ(sigmoid_cdf(Sigmoid::probit, 0.0), 0.5);
  EXPECT_EQ(sigmoid_cdf(Sigmoid::logit, 0.0), 0.5);
  // Past the underflow the values are exactly 0 and 1, never NaN.
  for (Sigmoid s : {Sigmoid::probit, Sigmoid::logit}) {
    EXPECT_EQ(sigmoid_cdf(s, -1e300), 0.0);
    EXPECT_EQ(sigmoid_upper(s, -1e300), 1.0);
    EXPECT_EQ(sigmoid_density(s, 1e300), 0.0);
    EXPECT_EQ(sigmoid_cdf(s, INFINITY), 1.0);
    EXPECT_TRUE(std::isnan(sigmoid_cdf(s, NAN)));
    EXPECT_EQ(sigmoid_quantile(s, 0.0), -INFINITY);
    EXPECT_EQ(sigmoid_quantile(s, 1.0), INFINITY);
    EXPECT_TRUE(std::isnan(sigmoid_quantile(s, -0.1)));
    EXPECT_TRUE(std::isnan(sigmoid_quantile(s, 1.5)));
    EXPECT_TRUE(std::isnan(sigmoid_quantile(s, NAN)));
  }
}

// The probabilities of the quantile checks: across (0, 1), both ends down
// to the least normal double, and the three ranges of AS 241 on both sides
// of their switches (|p - 1/2| = 0.425 and sqrt(-log p) = 5).
template <class Check>
void for_each_probability(Check check) {
  for (int k = 1; k < 2000; ++k) check(k / 2000.0);
  for (int e = 3; e <= 307; ++e) check(std::pow(10.0, -e)), check(3.7 * std::pow(10.0, -e));
  for (double p : {0.075, 0.925, std::nextafter(0.075, 0.0), std::nextafter(0.925, 1.0),
                   std::exp(-25.0), std::nextafter(std::exp(-25.0), 0.0),
                   std::nextafter(std::exp(-25.0), 1.0), 1e-10, 1.0 - 1e-10,
                   0.5 + 1e-12, 0.5 - 1e-17})
    check(p);
}

TEST(Sigmoid, ProbitQuantileAgreesWithTheInverseOfErfcl) {
  double worst = 0;
  for_each_probability([&](double p) {
    const double z = sigmoid_quantile(Sigmoid::probit, p);
    // Newton's method in long double on the lower tail below 1/2 and on the
    // upper tail above it (where 1 - p is exact).
    long double x = z;
    for (int k = 0; k < 4; ++k) {
      const long double residual =
          p <= 0.5 ? normal_cdf_l(x) - p : (1.0L - p) - normal_cdf_l(-x);
      x -= residual / normal_density_l(x);
    }
    // Absolute error up to |z| = 1, relative beyond.
    const double error = static_cast<double>(std::fabs(z - x) / std::fmax(1.0L, std::fabs(x)));
    worst = std::fmax(worst, error);
    EXPECT_LT(error, 2e-15) << "p = " << p;
  });
  EXPECT_GT(worst, 0.0);  // the comparison ran on inexact values
}

TEST(Sigmoid, LogitQuantileAgreesWithLogl) {
  for_each_probability([&](double p) {
    const double z = sigmoid_quantile(Sigmoid::logit, p);
    // 2 atanh(2p - 1) where 2p - 1 is small (and exact), the logarithm of
    // the odds elsewhere.
    const long double y = 2.0L * p - 1.0L;
    const long double exact =
        std::fabs(y) <= 0.5L ? 2.0L * std::atanh(y) : std::log(p / (1.0L - p));
    if (exact == 0)
      EXPECT_EQ(z, 0.0);
    else
      EXPECT_LT(relative_error(z, exact), 2e-15) << "p = " << p;
  });
}

TEST(Sigmoid, QuantileInvertsTheDistributionFunction) {
  // F(quantile(p)) = p to the accuracy that the slope of F allows.
  for (Sigmoid s : {Sigmoid::probit, Sigmoid::logit}) {
    for (double p : {1e-300, 1e-30, 0.001, 0.2, 0.5, 0.75, 0.975, 1.0 - 1e-9}) {
      const double z = sigmoid_quantile(s, p);
      const double tolerance = 4e-15 * (1.0 + z * z);
      if (p < 0.5)
        EXPECT_NEAR(sigmoid_cdf(s, z) / p, 1.0, tolerance) << p;
      else
        EXPECT_NEAR(sigmoid_upper(s, z) / (1.0 - p), 1.0, tolerance) << p;
    }
  }
}

}  // namespace
