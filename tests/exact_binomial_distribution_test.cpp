// The whole distribution of the double-precision binomial law: 10^7 draws
// for each of several (n, p) across inversion and BTPE, compared by
// Pearson's chi-squared with the exact probabilities from lgamma in long
// double.  Slow: some seconds in all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

#include "binomial_law.h"
#include "bootstrap/exact_binomial.h"
#include "bootstrap/philox.h"
#include "distributions/chi_squared.h"

using namespace tarnwick;

namespace {
using ld = long double;

constexpr int DRAWS = 10000000;
// Cells are merged until each expects at least this many draws.
constexpr double LEAST_EXPECTED = 10;

struct Case {
  const char* what;
  int n;
  double p;
};

// Pearson's statistic and its upper tail for DRAWS draws of one case.
double chi_squared_p_value(const Case& c, std::uint64_t stream_number, int* degrees) {
  const ld mean = static_cast<ld>(c.n) * c.p;
  const ld sd = std::sqrt(mean * (1 - static_cast<ld>(c.p)));
  // Beyond 12 standard deviations and 40 counts the mass is below 1e-20:
  // a draw there falls into the end cell and makes the statistic huge.
  const int lo = static_cast<int>(std::fmax(0.0L, std::floor(mean - 12 * sd - 40)));
  const int hi = static_cast<int>(std::fmin(static_cast<ld>(c.n), std::ceil(mean + 12 * sd + 40)));
  std::vector<long long> counts(static_cast<std::size_t>(hi - lo + 1), 0);
  const ExactBinomial law = exact_binomial(c.p, c.n);
  PhiloxStream stream(31415926, stream_number);
  for (int i = 0; i < DRAWS; ++i) {
    const int k = exact_binomial_draw(law, &stream);
    EXPECT_TRUE(k >= 0 && k <= c.n) << k;
    ++counts[static_cast<std::size_t>(std::clamp(k, lo, hi) - lo)];
  }
  // Cells merged from the left until each expects LEAST_EXPECTED; the rest
  // of the right end joins the last cell.
  std::vector<ld> expected_of;
  std::vector<long long> observed_of;
  ld expected = 0, total = 0;
  long long observed = 0;
  for (int k = lo; k <= hi; ++k) {
    const ld f = binomial_probability(c.n, c.p, k);
    total += f;
    expected += f * DRAWS;
    observed += counts[static_cast<std::size_t>(k - lo)];
    if (expected >= LEAST_EXPECTED) {
      expected_of.push_back(expected);
      observed_of.push_back(observed);
      expected = 0;
      observed = 0;
    }
  }
  EXPECT_NEAR(static_cast<double>(total), 1.0, 1e-8) << "the window misses mass";
  expected_of.back() += expected;
  observed_of.back() += observed;
  ld statistic = 0;
  for (std::size_t i = 0; i < expected_of.size(); ++i) {
    const ld d = observed_of[i] - expected_of[i];
    statistic += d * d / expected_of[i];
  }
  *degrees = static_cast<int>(expected_of.size()) - 1;
  return chi_squared_upper(static_cast<double>(statistic), *degrees);
}

TEST(ExactBinomialDistribution, ChiSquaredAgainstTheExactProbabilities) {
  const Case cases[] = {
      {"inversion", 20, 0.3},
      {"inversion, reflected", 100, 0.8},
      {"inversion, n p just below 30", 1000, 0.0299},
      {"BTPE, n p just above 30", 1000, 0.0301},
      {"BTPE, reflected", 1000, 0.965},
      {"BTPE, the squeeze and the final test", 500, 0.5},
      {"BTPE, npq = 24000", 100000, 0.4},
      {"inversion at 10^9 trials, below p = 2.98e-8", 1000000000, 2.9e-8},
      {"inversion at 10^9 trials, above p = 2.98e-8", 1000000000, 2.99e-8},
      {"BTPE at 10^9 trials", 1000000000, 3.1e-8},
  };
  for (std::uint64_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << c.what << ": " << c.n << " trials at " << c.p);
    int degrees = 0;
    const double p_value = chi_squared_p_value(c, i, &degrees);
    EXPECT_GT(degrees, 5);
    // A correct law fails a case once in 10^4.
    EXPECT_GT(p_value, 1e-4) << degrees << " degrees of freedom";
    std::printf("%-48s df %5d  p %.4f\n", c.what, degrees, p_value);
  }
}
}  // namespace
