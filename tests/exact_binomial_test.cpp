// The double-precision binomial law of the maximum-likelihood bootstrap:
// inversion as the exact quantile of one uniform per draw, BTPE's final
// test against the logarithm of the probabilities summed independently in
// long double, the moments at 10^9 trials where single precision loses the
// law, and the bounds of n and p.  Its whole distribution is checked by
// chi-squared in exact_binomial_distribution_test.cpp.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "bootstrap/exact_binomial.h"
#include "bootstrap/philox.h"

using namespace tarnwick;

namespace {
using ld = long double;

// log f(k) - log f(m) for the binomial probabilities of n trials at p, as
// the sum of the logarithms of the ratios of successive probabilities,
// log((n - i + 1) p / (i q)) over i between m and k, in long double: no
// Stirling series, no cancellation of large terms.
ld log_ratio_by_sum(int n, ld p, int m, int k) {
  const ld log_odds = std::log(p) - std::log1p(-p);
  ld sum = 0;
  const int from = k > m ? m + 1 : k + 1, to = k > m ? k : m;
  for (long long i = from; i <= to; ++i)
    sum += std::log(static_cast<ld>(n - i + 1) / static_cast<ld>(i)) + log_odds;
  return k > m ? sum : -sum;
}

// The final test compares with log f(k)/f(m) where BTPE reaches it: more
// than 20 from the mode and within npq / 2 - 1 of it.  Stirling's series
// with the terms of f(k) subtracted agrees with the sum to rounding; with
// the four terms added, as published, it is off by 1/(6 (k + 1)) and more.
TEST(ExactBinomial, FinalTestIsTheLogarithmOfTheRatioOfProbabilities) {
  struct Case {
    int n;
    double p;
    int distance;
  };
  const Case cases[] = {
      {200, 0.4, 21},         {200, 0.4, -21},         {1000, 0.5, 60},
      {3000, 0.03, 22},       {100000, 0.01, -400},    {1000000000, 1e-7, 30},
      {INT_MAX, 0.5, 150000}, {INT_MAX, 0.5, -150000}, {INT_MAX, 1e-6, 1000},
      {INT_MAX, 0.25, -60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " trials at " << c.p << ", k - m = " << c.distance);
    const ExactBinomial law = exact_binomial(c.p, c.n);
    ASSERT_GE(law.np, EXACT_BINOMIAL_BTPE_FROM);
    ASSERT_LT(std::abs(c.distance), law.npq / 2 - 1) << "the final test is not reached here";
    const int k = law.m + c.distance;
    const ld want = log_ratio_by_sum(c.n, static_cast<ld>(c.p), law.m, k);
    const double got = exact_binomial_log_ratio(c.n, law.p, law.q, law.m, k);
    // Rounding: some 1e-16 relative in each of the three logarithms, whose
    // third carries the factor k - m.
    const double tolerance =
        1e-13 * (1 + std::fabs(static_cast<double>(want))) + 1e-15 * std::abs(c.distance);
    EXPECT_NEAR(got, static_cast<double>(want), tolerance);
  }
}

// The cumulative probabilities F(0) .. F(min(n, 200)) of n trials at p, from
// lgamma and log1p in long double (to some 1e-9 relative at n = 2^31, from
// the size of log Gamma(n + 1)).  Beyond 200 the mass of n p < 30 is below
// 1e-60.
std::vector<ld> cumulative(int n, ld p) {
  std::vector<ld> cdf;
  ld sum = 0;
  for (int k = 0; k <= n && k <= 200; ++k) {
    sum += std::exp(std::lgamma(static_cast<ld>(n) + 1) - std::lgamma(static_cast<ld>(k) + 1) -
                    std::lgamma(static_cast<ld>(n - k) + 1) + k * std::log(p) +
                    (n - k) * std::log1p(-p));
    cdf.push_back(sum);
  }
  return cdf;
}

// Below n p' = 30 every draw is the quantile of the next uniform of the
// stream, min { k : u < F(k) }, for p > 1/2 counted from n down; so the
// mass of q^n is kept even where q rounds to 1 in single precision.
TEST(ExactBinomial, InversionDrawsTheQuantileOfOneUniformEach) {
  struct Case {
    int n;
    double p;
  };
  const Case cases[] = {{1, 0.5},          {20, 0.3},          {1000, 0.0299},
                        {100, 0.8},        {1000000000, 2.9e-8}, {1000000000, 2.99e-8},
                        {INT_MAX, 1e-8},   {INT_MAX, 1e-12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " trials at " << c.p);
    const bool reflected = c.p > 0.5;
    const ld p = reflected ? 1 - static_cast<ld>(c.p) : static_cast<ld>(c.p);
    const std::vector<ld> cdf = cumulative(c.n, p);
    const ExactBinomial law = exact_binomial(c.p, c.n);
    ASSERT_LT(law.np, EXACT_BINOMIAL_BTPE_FROM);
    PhiloxStream stream(2024, 7), replay(2024, 7);
    int checked = 0;
    for (int draw = 0; draw < 20000; ++draw) {
      const int got = exact_binomial_draw(law, &stream);
      const ld u = replay.next_uniform();
      std::size_t k = 0;
      while (k + 1 < cdf.size() && !(u < cdf[k])) ++k;
      // A uniform within the error of the reference of a step may fall
      // either side.
      if (std::fabs(u - cdf[k]) < 1e-8L || (k > 0 && std::fabs(u - cdf[k - 1]) < 1e-8L))
        continue;
      const int want = reflected ? c.n - static_cast<int>(k) : static_cast<int>(k);
      ASSERT_EQ(got, want) << "draw " << draw << ", u = " << static_cast<double>(u);
      ++checked;
    }
    EXPECT_GT(checked, 19900);
  }
}

// At 10^9 trials and p near 3e-8 the law keeps its mean n p and variance
// n p q on both sides of 2.98e-8 (where 1 - p in single precision turns
// from 1 - 2^-24 to 1) and of n p = 30 (inversion to BTPE).
TEST(ExactBinomial, MeanAndVarianceAtTenToTheNineTrials) {
  constexpr int N = 1000000000;
  constexpr int DRAWS = 200000;
  const double proportions[] = {2.0e-8, 2.97e-8, 2.99e-8, 3.05e-8, 3.2e-8, 4.0e-8};
  for (std::uint64_t s = 0; s < std::size(proportions); ++s) {
    const double p = proportions[s];
    SCOPED_TRACE(testing::Message() << "p = " << p);
    const ExactBinomial law = exact_binomial(p, N);
    PhiloxStream stream(19961996, s);
    double sum = 0, sum2 = 0;
    for (int i = 0; i < DRAWS; ++i) {
      const double k = exact_binomial_draw(law, &stream);
      sum += k;
      sum2 += k * k;
    }
    const double mean = sum / DRAWS, variance = (sum2 - sum * mean) / (DRAWS - 1);
    const double np = N * p, npq = np * (1 - p);
    // Five standard errors: the mean's is sqrt(npq / DRAWS), the sample
    // variance's sqrt((2 npq^2 + npq (1 - 6 p q)) / DRAWS).
    EXPECT_NEAR(mean, np, 5 * std::sqrt(npq / DRAWS));
    EXPECT_NEAR(variance, npq, 5 * std::sqrt((2 * npq * npq + npq) / DRAWS));
  }
}

// The bounds: p of 0 and 1 (and beyond, or NaN) are certain, no trials give
// 0, and at n = 2^31 - 1 every draw lies in [0, n] around n p.
TEST(ExactBinomial, BoundsOfTrialsAndProportion) {
  struct Certain {
    double p;
    int n, want;
  };
  const Certain certain[] = {{0.0, 50, 0},       {1.0, 50, 50},           {0.3, 0, 0},
                             {-0.5, 50, 0},      {1.5, 50, 50},           {NAN, 50, 0},
                             {0.0, INT_MAX, 0},  {1.0, INT_MAX, INT_MAX}, {1e-300, INT_MAX, 0},
                             {1.0, 1000, 1000}};
  for (const Certain& c : certain) {
    const ExactBinomial law = exact_binomial(c.p, c.n);
    PhiloxStream stream(5, 5);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(exact_binomial_draw(law, &stream), c.want) << c.p;
  }
  for (const double p : {0.5, 0.999, 1e-3, 2e-8}) {
    SCOPED_TRACE(testing::Message() << "p = " << p);
    const ExactBinomial law = exact_binomial(p, INT_MAX);
    PhiloxStream stream(5, 6);
    double sum = 0;
    constexpr int DRAWS = 20000;
    for (int i = 0; i < DRAWS; ++i) {
      const int k = exact_binomial_draw(law, &stream);
      ASSERT_GE(k, 0);
      ASSERT_LE(k, INT_MAX);
      sum += k;
    }
    const double np = INT_MAX * p;
    EXPECT_NEAR(sum / DRAWS, np, 5 * std::sqrt(np * (1 - p) / DRAWS));
  }
}
}  // namespace
