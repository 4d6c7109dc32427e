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
#include "probit/inverse_normal.h"
#include "probit/normal.h"
#include "probit/probit_fit.h"
#include "probit/probit_scale.h"
#include "records/limits.h"

using namespace tarnwick;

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

// The upper range ERFC_LANES (and four) arguments at a time, over every
// float argument from the switch of approximation to the clamp
// (5/sqrt(2)): the floats of the reference and, for the density,
// exp(-z*z).  Groups of neighbours, their order rotated from group to group
// so that each lane meets every part of the range.
TEST(ExactArithmetic, ErfcUpperLanesEqualExtendedEvaluationEverywhere) {
  struct Form {
    const char* name;
    std::uint32_t lanes;
    void (*evaluate)(const float*, float*, double*);
  };
  const Form forms[] = {{"lanes", ERFC_LANES, erfc_approx_upper_lanes},
                        {"four", 4, erfc_approx_upper_four}};
  const std::uint32_t first = bits_of(SMALL_RANGE_LIMIT);
  const std::uint32_t last = bits_of(static_cast<float>(5.0 / std::sqrt(2.0))) + 1;
  for (const Form& form : forms) {
    const std::uint32_t lanes = form.lanes;
    long checked = 0;
    for (std::uint32_t bits = first; bits + lanes <= last + 1; bits += lanes) {
      const std::uint32_t shift = (bits - first) / lanes % lanes;
      float z[ERFC_LANES], e[ERFC_LANES];
      double exponential[ERFC_LANES];
      for (std::uint32_t j = 0; j < lanes; ++j) z[(j + shift) % lanes] = from_bits(bits + j);
      form.evaluate(z, e, exponential);
      for (std::uint32_t j = 0; j < lanes; ++j) {
        ASSERT_TRUE(same(e[j], erfc_approx_reference(z[j]))) << form.name << " " << z[j];
        ASSERT_EQ(exponential[j], std::exp(-static_cast<double>(z[j]) * z[j])) << z[j];
        ++checked;
      }
    }
    EXPECT_GT(checked, 20000000) << form.name;
  }
}

// The small range ERFC_LANES arguments at a time against the extended
// evaluation: every 11th float from 2^-12 to the switch of approximation,
// groups rotated as above, sparser below 2^-12 (down to 0), and the last
// floats below the switch all.
TEST(ExactArithmetic, ErfcLowerLanesEqualExtendedEvaluation) {
  constexpr std::uint32_t LANES = ERFC_LANES;
  const std::uint32_t end = bits_of(SMALL_RANGE_LIMIT);
  long checked = 0;
  auto check = [&](std::uint32_t bits, std::uint32_t step) {
    const std::uint32_t shift = bits / (LANES * step) % LANES;
    float z[LANES], e[LANES];
    for (std::uint32_t j = 0; j < LANES; ++j) z[(j + shift) % LANES] = from_bits(bits + j * step);
    erfc_approx_lower_lanes(z, e);
    for (std::uint32_t j = 0; j < LANES; ++j) {
      ASSERT_TRUE(same(e[j], erfc_approx_reference(z[j]))) << z[j] << " lane " << j;
      ++checked;
    }
  };
  for (std::uint32_t bits = bits_of(0x1p-12f); bits + 11 * LANES <= end; bits += 11 * LANES)
    check(bits, 11);
  for (std::uint32_t bits = 0; bits < bits_of(0x1p-12f); bits += 9973 * LANES) check(bits, 9973);
  for (std::uint32_t bits = end - 100000; bits + LANES <= end; bits += LANES) check(bits, 1);
  EXPECT_GT(checked, 8000000);
}

// Cody's rational functions for erfc (W. J. Cody, Math. Comp. 23 (1969)
// 631-637) with their coefficients shortened to single precision, written
// out again from the tables: each polynomial summed in ascending powers, the
// running power and every partial sum stored as floats, the last steps
// formed in long double.  A coefficient off in its last digits moves few
// results and none by more than the tolerances of normal_test.cpp.
float erfc_from_tables(float z) {
  static const float small_p[4] = {242.66795f, 21.979261f, 6.9963837f, -0.035609845f};
  static const float small_q[4] = {215.05887f, 91.1649f, 15.082798f, 1.0f};
  static const float p[8] = {300.45926f, 451.91895f, 339.32083f, 152.98929f,
                             43.162228f, 7.211758f,  0.5641955f, -1.3686486e-07f};
  static const float q[8] = {300.45926f, 790.9509f, 931.35406f, 638.9803f,
                             277.58545f, 77.00015f, 12.782727f, 1.0f};
  const bool small = z < 0.46875f;
  const float v = small ? z * z : z;
  const float* a = small ? small_p : p;
  const float* b = small ? small_q : q;
  float num = a[0], den = b[0], power = v;
  for (int k = 1; k < (small ? 4 : 8); ++k) {
    num = static_cast<float>(num + static_cast<ld>(a[k]) * power);
    den = static_cast<float>(den + static_cast<ld>(b[k]) * power);
    power = power * v;
  }
  if (small) return static_cast<float>(1 - static_cast<ld>(z) * num / den);
  return static_cast<float>(static_cast<ld>(std::exp(-static_cast<double>(z) * z)) * num / den);
}

// Below 1e-6 the result is 1 whatever the coefficients.
TEST(ExactArithmetic, ErfcApproxFollowsTheTablesOfCoefficients) {
  const std::uint32_t last = bits_of(3.5356f);
  for (std::uint32_t bits = bits_of(1e-6f); bits <= last; bits += 127) {
    const float z = from_bits(bits);
    ASSERT_TRUE(same(erfc_approx(z), erfc_from_tables(z))) << z;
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

// AS 70 as its rounding rules state it: q and y stored as floats, 1/(q*q)
// formed in long double and handed to the library's log, the numerator,
// denominator, quotient and sum of the rational function formed in long
// double and rounded once.  With the reciprocal formed in float instead
// (float_reciprocal) the result moves by a unit in the last place for some
// proportions.
float inverse_normal_extended(float p, bool float_reciprocal = false) {
  const float c[10] = {-0.32223243f, -1.0f,       -0.3422421f, -0.020423122f, -4.536422e-05f,
                       0.09934846f,  0.58858156f, 0.5311035f,  0.10353775f,   0.00385607f};
  float q = p;
  if (p > 0.5f) q = 1.0f - p;
  if (q < 1.19e-7) q = static_cast<float>(1.19e-7);
  if (q == 0.5f) return 0.0f;
  const ld reciprocal = float_reciprocal ? static_cast<ld>(1.0f / (q * q))
                                         : 1.0L / (static_cast<ld>(q) * q);
  const float y = static_cast<float>(std::sqrt(std::log(static_cast<double>(reciprocal))));
  const ld yl = y;
  const ld num = (((yl * c[4] + c[3]) * yl + c[2]) * yl + c[1]) * yl + c[0];
  const ld den = (((yl * c[9] + c[8]) * yl + c[7]) * yl + c[6]) * yl + c[5];
  const float x = static_cast<float>(yl + num / den);
  return p >= 0.5f ? x : -x;
}

// inverse_normal to the bit: over a dense sweep of the floats in (0, 1),
// every observed proportion k/n of up to 1000 trials as the fit forms it,
// and criteria of the kind a data file gives.
TEST(ExactArithmetic, InverseNormalEqualsExtendedEvaluation) {
  int float_reciprocal_differs = 0;
  const std::uint32_t one = bits_of(1.0f);
  for (std::uint32_t bits = 1; bits < one; bits += 127) {
    const float p = from_bits(bits);
    const float expected = inverse_normal_extended(p);
    ASSERT_TRUE(same(inverse_normal(p), expected)) << p;
    if (!same(inverse_normal_extended(p, true), expected)) ++float_reciprocal_differs;
  }
  // The cases exist, so the sweep has something to catch.
  EXPECT_GT(float_reciprocal_differs, 1000);

  for (int n = 1; n <= 1000; ++n)
    for (int k = 0; k <= n; ++k) {
      const float p = observed_proportion(k, n);
      ASSERT_TRUE(same(inverse_normal(p), inverse_normal_extended(p))) << k << "/" << n;
    }
  for (const float p : {0.24f, 0.83f, 0.5f, 0.6f, 0.7f, 0.75f, 0.8f, 0.9f, 0.95f, 0.01f, 0.99f,
                        0.0f, 1.0f, -1.0f, 2.0f})
    ASSERT_TRUE(same(inverse_normal(p), inverse_normal_extended(p))) << p;
  // Among the proportions that a reciprocal formed in float moves: two of
  // the criteria above and common observed proportions.
  for (const float p : {0.24f, 0.83f, observed_proportion(2, 5), observed_proportion(5, 9),
                        observed_proportion(11, 13)})
    EXPECT_FALSE(same(inverse_normal_extended(p, true), inverse_normal_extended(p))) << p;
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

// The fit forms each distinct pair of counts' proportion and probit once:
// designs that repeat counts, and counts that share a slot of its table
// (positives + 37 trials equal modulo 128: trials 1 and 129, 3 and 131),
// must fit to the floats of the reference, which forms every level's own.
TEST(ExactArithmetic, FitOfRepeatedAndCollidingCountsEqualsExtendedEvaluation) {
  struct Design {
    const char* name;
    int trials_a, trials_b;  // alternate levels' trials
    int levels;
  };
  const Design designs[] = {
      {"equal trials", 50, 50, 500},
      {"one trial each", 1, 1, 60},
      {"colliding 1 and 129", 1, 129, 200},
      {"colliding 3 and 131", 3, 131, 200},
      {"colliding 10 and 138", 10, 138, 400},
  };
  std::mt19937_64 random(23);
  for (const Design& d : designs) {
    for (int trial = 0; trial < 20; ++trial) {
      float x[NLEVEL];
      int n[NLEVEL], k[NLEVEL];
      const double slope = std::uniform_real_distribution<double>(0.5, 3)(random);
      for (int i = 0; i < d.levels; ++i) {
        x[i] = static_cast<float>(-3.0 + 6.0 * i / (d.levels - 1));
        n[i] = i % 2 ? d.trials_b : d.trials_a;
        const double p = 0.5 * std::erfc(-slope * x[i] / std::sqrt(2.0));
        k[i] = std::binomial_distribution<int>(n[i], p)(random);
      }
      const std::span<const float> levels(x, d.levels);
      const std::span<const int> trials(n, d.levels), positives(k, d.levels);
      FitOutcome expected = empty_fit_outcome();
      probit_fit_reference(levels, trials, positives, 0.5f, &expected);
      FitOutcome outcome = empty_fit_outcome();
      probit_fit(levels, trials, positives, 0.5f, &outcome);
      ASSERT_EQ(outcome.status, expected.status) << d.name << " " << trial;
      ASSERT_TRUE(same(outcome.line.intercept, expected.line.intercept)) << d.name << " " << trial;
      ASSERT_TRUE(same(outcome.line.slope, expected.line.slope)) << d.name << " " << trial;
      ASSERT_TRUE(same(outcome.chi_squared, expected.chi_squared)) << d.name << " " << trial;
      ASSERT_TRUE(same(outcome.threshold, expected.threshold)) << d.name << " " << trial;
    }
  }
}

// The batch form over every float of either sign from just below the
// switch of approximation (the last few levels of the small range) to the
// clamp, 509 levels a call (63 full groups of lanes and five left over,
// four of them in the four-lane form), so that the upper range's lanes and
// their densities meet every argument: the floats of the reference forms.
TEST(ExactArithmetic, CdfManyEqualsExtendedEvaluationOverTheUpperRange) {
  const float switch_level = SMALL_RANGE_LIMIT * static_cast<float>(std::sqrt(2.0));
  const float limit = from_bits(bits_of(switch_level) - 2);
  for (const float sign : {1.0f, -1.0f}) {
    constexpr int RUN = 509;
    float x[RUN], cdf[RUN], density[RUN];
    long checked = 0;
    for (std::uint32_t bits = bits_of(limit); bits <= bits_of(5.0f);) {
      int count = 0;
      for (; count < RUN && bits <= bits_of(5.0f); ++count, ++bits)
        x[count] = sign * from_bits(bits);
      normal_cdf_many(count, x, cdf, density);
      for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(same(cdf[i], normal_cdf_reference(x[i]))) << x[i];
        ASSERT_TRUE(same(density[i], normal_density_reference(x[i]))) << x[i];
      }
      checked += count;
    }
    EXPECT_GT(checked, 10000000);
  }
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
