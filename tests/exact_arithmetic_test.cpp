// The double-precision short cuts of the inner loops must round exactly as
// the long double expressions they stand for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>

#include "probit/erfc.h"
#include "probit/exact_sum.h"
#include "probit/normal.h"
#include "probit/probit_fit.h"

namespace {
using ld = long double;

float from_bits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::uint32_t bits_of(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Equal floats, NaN equal to NaN.
bool same(float a, float b) { return bits_of(a) == bits_of(b) || (a != a && b != b); }

TEST(ExactArithmetic, SumOfProductRoundsAsLongDouble) {
  std::mt19937_64 random(20261222);
  std::uniform_real_distribution<float> wide(-1000.0f, 1000.0f);
  for (int i = 0; i < 2000000; ++i) {
    const float a = wide(random), b = wide(random), c = wide(random);
    const float expected = static_cast<float>(static_cast<ld>(a) + static_cast<ld>(b) * c);
    ASSERT_TRUE(same(sum_of_product(a, b, c), expected)) << a << " " << b << " " << c;
  }
}

// Sums that fall within a double's rounding of a midpoint between two
// floats: there the double sum rounded again to float may differ from the
// long double sum rounded again, and the short cut must notice.
TEST(ExactArithmetic, SumOfProductNearMidpoints) {
  std::mt19937_64 random(7);
  int naive_wrong = 0;
  for (int i = 0; i < 2000000; ++i) {
    // a = 1 + k ulp; b*c close to half an ulp of a, 2^-24.
    const float a = from_bits(bits_of(1.0f) + static_cast<std::uint32_t>(random() % 64));
    const float b = from_bits(bits_of(0x1p-12f) + static_cast<std::uint32_t>(random() % 4096) - 2048);
    const float c = from_bits(bits_of(0x1p-12f) + static_cast<std::uint32_t>(random() % 4096) - 2048);
    const float expected = static_cast<float>(static_cast<ld>(a) + static_cast<ld>(b) * c);
    ASSERT_TRUE(same(sum_of_product(a, b, c), expected)) << a << " " << b << " " << c;
    const double naive = static_cast<double>(a) + static_cast<double>(b) * c;
    if (!same(static_cast<float>(naive), expected)) ++naive_wrong;
  }
  // The cases exist, so the test above has something to catch.
  EXPECT_GT(naive_wrong, 0);
}

TEST(ExactArithmetic, ProductRoundsAsLongDouble) {
  std::mt19937_64 random(3);
  std::uniform_real_distribution<float> wide(-10.0f, 10.0f);
  const double constants[] = {0.7071067811865475, 0.3989423241103187, 0.1, 1.0 / 3};
  for (const double k : constants) {
    for (int i = 0; i < 500000; ++i) {
      const float a = wide(random);
      const float expected = static_cast<float>(static_cast<ld>(a) * static_cast<ld>(k));
      ASSERT_TRUE(same(product(a, k), expected)) << a << " " << k;
    }
  }
}

// The interval test may only claim certainty where every value within the
// bound rounds to one float.
TEST(ExactArithmetic, CertainWithinOnlyWhereTheBoundAllows) {
  const double mid = 1.0 + 0x1p-24;  // midpoint between 1 and its successor
  EXPECT_FALSE(certain_within(mid, 0x1p-50));
  EXPECT_FALSE(certain_within(mid + 0x1p-51, 0x1p-50));
  EXPECT_TRUE(certain_within(mid + 0x1p-48, 0x1p-50));
  EXPECT_TRUE(certain_within(1.0, 0x1p-50));
  EXPECT_FALSE(certain_within(std::nan(""), 0x1p-50));
}

// erfc_approx, computed in double, against its definition in long double,
// over a dense sample of every argument it receives (0 to 5/sqrt(2)).
TEST(ExactArithmetic, ErfcApproxEqualsExtendedEvaluation) {
  const std::uint32_t last = bits_of(3.5356f);
  for (std::uint32_t bits = 0; bits <= last; bits += 997) {
    const float z = from_bits(bits);
    ASSERT_TRUE(same(erfc_approx(z), erfc_approx_reference(z))) << z;
  }
  // Densely around the switch of approximation.
  const std::uint32_t mid = bits_of(0.46875f);
  for (std::uint32_t bits = mid - 100000; bits <= mid + 100000; ++bits) {
    const float z = from_bits(bits);
    ASSERT_TRUE(same(erfc_approx(z), erfc_approx_reference(z))) << z;
  }
}

// normal_cdf and normal_density, which round their products by way of
// double, against the same formulas in long double.
TEST(ExactArithmetic, NormalFunctionsEqualExtendedEvaluation) {
  for (float x = -6.0f; x <= 6.0f; x += 0.00037f) {
    const float clamped = x > 5 ? 5.0f : (x < -5 ? -5.0f : x);
    const float arg = static_cast<float>(static_cast<ld>(clamped < 0 ? -clamped : clamped) *
                                         static_cast<ld>(0.7071067811865475));
    const float e = erfc_approx_reference(arg);
    const float cdf =
        clamped < 0 ? static_cast<float>(0.5L * e) : static_cast<float>(1.0L - 0.5L * e);
    ASSERT_TRUE(same(normal_cdf(x), cdf)) << x;
    ASSERT_TRUE(same(normal_cdf_reference(x), cdf)) << x;

    const float dx = std::fabs(x) >= 5 ? 5.0f : x;
    const double ex = std::exp(static_cast<double>(-static_cast<ld>(dx) * dx * 0.5));
    const float density = static_cast<float>(static_cast<ld>(ex) * static_cast<ld>(0.3989423241103187));
    ASSERT_TRUE(same(normal_density(x), density)) << x;
    ASSERT_TRUE(same(normal_density_reference(x), density)) << x;
  }
}
}  // namespace

// The fit as its rounding rules state it, every expression in long double
// and rounded once to float: the program's fit, whose inner loops take the
// short cuts above, must give the same bits.
TEST(ExactArithmetic, FitEqualsExtendedEvaluation) {
  std::mt19937_64 random(11);
  int converged = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const int count = 3 + static_cast<int>(random() % 40);
    float x[64];
    int n[64], k[64];
    const double a = std::uniform_real_distribution<double>(-2, 2)(random);
    const double b = std::uniform_real_distribution<double>(-3, 3)(random);
    const double origin = std::uniform_real_distribution<double>(-100, 100)(random);
    const double spread = std::uniform_real_distribution<double>(0.01, 10)(random);
    for (int i = 0; i < count; ++i) {
      x[i] = static_cast<float>(origin + spread * i / (count - 1));
      n[i] = 1 + static_cast<int>(random() % 200);
      const double p = 0.5 * std::erfc(-(a + b * (2.0 * i / (count - 1) - 1)) / std::sqrt(2.0));
      k[i] = std::binomial_distribution<int>(n[i], p)(random);
    }
    const float criterion = std::uniform_real_distribution<float>(0.05f, 0.95f)(random);
    const std::span<const float> levels(x, count);
    const std::span<const int> trials(n, count), positives(k, count);
    FitOutcome expected = empty_fit_outcome();
    probit_fit_reference(levels, trials, positives, criterion, &expected);
    FitOutcome outcome = empty_fit_outcome();
    const FitStatus status = probit_fit(levels, trials, positives, criterion, &outcome);
    if (status == FitStatus::converged) ++converged;
    ASSERT_EQ(status, expected.status) << trial;
    ASSERT_TRUE(same(outcome.line.intercept, expected.line.intercept)) << trial;
    ASSERT_TRUE(same(outcome.line.slope, expected.line.slope)) << trial;
    ASSERT_TRUE(same(outcome.chi_squared, expected.chi_squared)) << trial;
    ASSERT_TRUE(same(outcome.threshold, expected.threshold)) << trial;
    ASSERT_TRUE(same(outcome.inverse_gradient, expected.inverse_gradient)) << trial;
    ASSERT_EQ(outcome.df, expected.df) << trial;
  }
  EXPECT_GT(converged, 2000);
}

// The batch form groups arguments by range and derives the density from
// the distribution function's exponential; in any order it must give the
// floats of the single forms.
TEST(ExactArithmetic, CdfManyEqualsCdfAndDensity) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<float> x_of(-7.0f, 7.0f);
  for (int count : {0, 1, 3, 4, 5, 17, 500}) {
    float x[500], many[500], density[500];
    for (int i = 0; i < count; ++i) x[i] = (i % 5 == 0) ? x_of(random) * 0.1f : x_of(random);
    normal_cdf_many(count, x, many);
    for (int i = 0; i < count; ++i) ASSERT_TRUE(same(many[i], normal_cdf(x[i]))) << x[i];
    normal_cdf_many(count, x, many, density);
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(same(many[i], normal_cdf(x[i]))) << x[i];
      ASSERT_TRUE(same(density[i], normal_density(x[i]))) << x[i];
    }
  }
  // Densely over the whole range of the upper approximation.
  static float x[200000], cdf[200000], density[200000];
  for (int i = 0; i < 200000; ++i) x[i] = -5.5f + 11.0f * static_cast<float>(i) / 200000;
  normal_cdf_many(200000, x, cdf, density);
  for (int i = 0; i < 200000; ++i) {
    ASSERT_TRUE(same(cdf[i], normal_cdf(x[i]))) << x[i];
    ASSERT_TRUE(same(density[i], normal_density(x[i]))) << x[i];
  }
}
