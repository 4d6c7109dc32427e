// The bounded normal functions against the exact normal distribution of the
// C library (std::erfc, std::exp in double precision).
#include <gtest/gtest.h>

#include <cmath>

#include "probit/erfc.h"
#include "probit/inverse_normal.h"
#include "probit/normal.h"

using namespace tarnwick;

namespace {

const double SQRT_2 = std::sqrt(2.0);
const double SQRT_2PI = std::sqrt(2.0 * M_PI);

double exact_cdf(double x) { return 0.5 * std::erfc(-x / SQRT_2); }
double exact_density(double x) { return std::exp(-0.5 * x * x) / SQRT_2PI; }

// The x with exact_cdf(x) = p, by Newton's method in double precision from a
// starting value close to it.
double exact_inverse(double p, double x) {
  for (int k = 0; k < 6; ++k) x -= (exact_cdf(x) - p) / exact_density(x);
  return x;
}

TEST(NormalCdf, AgreesWithTheExactDistributionOverTheWholeRange) {
  // Every float nearest to -5 + k * 1e-4: 100001 points, across the switch
  // from the small-range to the large-range erfc table at z = 0.46875
  // (x = +-0.66291) on both sides of 0.
  double worst = 0;
  for (int k = 0; k <= 100000; ++k) {
    const float x = static_cast<float>(-5.0 + k * 1e-4);
    worst = std::fmax(worst, std::fabs(normal_cdf(x) - exact_cdf(x)));
  }
  EXPECT_LT(worst, 1e-6);
}

TEST(NormalCdf, IsContinuousAcrossTheSwitchOfApproximation) {
  // The floats x on either side of the switch: x * (1/sqrt 2) rounds to just
  // below and to 0.46875 or above.  Both tables must agree with the exact
  // function there; a wrong coefficient in either shows as a step.
  const float edge = static_cast<float>(0.46875 * SQRT_2);
  float x = edge;
  for (int k = 0; k < 20; ++k) x = std::nextafter(x, 0.0f);
  for (int k = 0; k < 40; ++k, x = std::nextafter(x, 1.0f)) {
    EXPECT_NEAR(normal_cdf(x), exact_cdf(x), 1e-6) << "x = " << x;
    EXPECT_NEAR(normal_cdf(-x), exact_cdf(-x), 1e-6) << "x = " << -x;
  }
}

TEST(ErfcApprox, HasSmallRelativeErrorUpToTheClamp) {
  // The tail of normal_cdf is half of erfc_approx; an absolute tolerance of
  // 1e-6 would not see an error there.  Relative to the exact erfc, Cody's
  // tables shortened to single precision, with single-precision partial sums
  // and result, stay within a few units of 2^-24 (6e-8): 5e-7 relative.
  const double top = 5.0 / SQRT_2;
  double worst = 0;
  for (int k = 0; k <= 50000; ++k) {
    const float z = static_cast<float>(top * k / 50000);
    worst = std::fmax(worst, std::fabs(erfc_approx(z) / std::erfc(z) - 1));
  }
  EXPECT_LT(worst, 5e-7);
}

TEST(NormalCdf, ClampsItsArgumentToFiveStandardDeviations) {
  EXPECT_EQ(normal_cdf(0.0f), 0.5f);
  EXPECT_EQ(normal_cdf(7.0f), normal_cdf(5.0f));
  EXPECT_EQ(normal_cdf(1e30f), normal_cdf(5.0f));
  EXPECT_EQ(normal_cdf(-9.0f), normal_cdf(-5.0f));
  EXPECT_NEAR(normal_cdf(-5.0f), exact_cdf(-5.0), 1e-3 * exact_cdf(-5.0));  // 2.8665e-7
  EXPECT_NEAR(1.0 - normal_cdf(5.0f), exact_cdf(-5.0), 6e-8);  // within one float step of 1
}

TEST(NormalDensity, AgreesWithTheExactDensityAndIsClamped) {
  // The constant 0.3989423241103187 (1/2.506628) lies 1.1e-7 above 1/sqrt(2 pi)
  // relative, and the result is rounded to single precision (3e-8): within
  // 2e-7 relative.  A constant shortened further would fail.
  double worst = 0;
  for (int k = 0; k <= 100000; ++k) {
    const float x = static_cast<float>(-5.0 + k * 1e-4);
    worst = std::fmax(worst, std::fabs(normal_density(x) / exact_density(x) - 1));
  }
  EXPECT_LT(worst, 2e-7);
  // The program's constant is 1/2.506628, which in single precision is a
  // different float from 1/sqrt(2 pi).
  EXPECT_EQ(normal_density(0.0f), static_cast<float>(1.0 / 2.506628));
  EXPECT_NE(normal_density(0.0f), static_cast<float>(1.0 / SQRT_2PI));
  EXPECT_EQ(normal_density(6.0f), normal_density(5.0f));
  EXPECT_EQ(normal_density(-6.0f), normal_density(5.0f));
  EXPECT_NEAR(normal_density(5.0f), 1.4867195e-6, 1e-12);
}

TEST(InverseNormal, RoundTripsWithTheDistributionFunction) {
  // AS 70 is accurate to 1.5e-8 in x; rounding y and x to single precision
  // adds at most half a float step of |x| <= 5.2 each, 3.1e-7: so x lies
  // within 6.5e-7 of the exact probit.  Back through normal_cdf the error is
  // at most the density (<= 0.4) times that, 2.6e-7, plus the error of
  // normal_cdf itself (below 1e-7 as measured above, 2e-7 allowed): 5e-7.
  double worst_x = 0, worst_p = 0;
  for (int k = 1; k < 100000; ++k) {
    const float p = static_cast<float>(k * 1e-5);
    const float x = inverse_normal(p);
    worst_x = std::fmax(worst_x, std::fabs(x - exact_inverse(p, x)));
    worst_p = std::fmax(worst_p, std::fabs(normal_cdf(x) - p));
  }
  for (const float p : {1e-6f, 1e-5f, 3e-7f, 0.999999f}) {
    const float x = inverse_normal(p);
    worst_x = std::fmax(worst_x, std::fabs(x - exact_inverse(p, x)));
  }
  EXPECT_LT(worst_x, 6.5e-7);
  EXPECT_LT(worst_p, 5e-7);
}

TEST(InverseNormal, ClampsProportionsAwayFromZeroAndOne) {
  const float at_zero = inverse_normal(0.0f);
  const float at_one = inverse_normal(1.0f);
  EXPECT_NEAR(at_zero, -5.1669, 1e-4);  // the probit of 1.19e-7
  EXPECT_NEAR(at_zero, exact_inverse(1.19e-7, -5), 1e-6);
  EXPECT_EQ(at_one, -at_zero);
  EXPECT_EQ(inverse_normal(1e-9f), at_zero);
  EXPECT_EQ(inverse_normal(-0.5f), at_zero);
  EXPECT_EQ(inverse_normal(-1e30f), at_zero);
  EXPECT_EQ(inverse_normal(1.5f), at_one);
  EXPECT_EQ(inverse_normal(1.0f - 1e-8f), at_one);  // 1 - 1e-8 rounds to 1 in float
  EXPECT_TRUE(std::isfinite(at_zero));
}

TEST(InverseNormal, MiddleAndTheAsymmetryOfSinglePrecisionProportions) {
  EXPECT_EQ(inverse_normal(0.5f), 0.0f);
  EXPECT_NEAR(inverse_normal(0.975f), 1.959964, 1e-6);
  EXPECT_NEAR(inverse_normal(0.025f), -1.959964, 1e-6);
  // 0.975f is 0.97500002384, so 1 - 0.975f = 0.02499997616 (exact in float),
  // while 0.025f = 0.02500000037: the two probits differ in the last places.
  EXPECT_NE(1.0f - 0.975f, 0.025f);
  EXPECT_NE(inverse_normal(0.025f), -inverse_normal(0.975f));
  // Above 0.5 the probit is formed from q = 1 - p, so it is exactly the
  // negative of the probit of that q.
  EXPECT_EQ(inverse_normal(0.975f), -inverse_normal(1.0f - 0.975f));
  EXPECT_EQ(inverse_normal(0.7f), -inverse_normal(1.0f - 0.7f));
}

}  // namespace
