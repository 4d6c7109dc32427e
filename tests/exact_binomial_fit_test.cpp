// The goodness of fit of the double-precision binomial law where it draws
// by rejection (BTPE, from n p' = 30 up), sharp enough to see a distortion
// of 1e-3 in any probability it gives: 2 * 10^7 draws for each of several
// (n, p), their distribution function against the exact one (from lgamma in
// long double) by Kolmogorov's statistic, and the masses of the algorithm's
// regions (within 20 of the mode, where the ratio of probabilities is taken
// as a product; between that and npq / 2, where the squeeze and the final
// test decide; beyond) against the exact masses.  A distortion of 1e-3
// moves Kolmogorov's statistic by 4.5 and a region's mass by 9 or more of
// its standard errors.  Slow: some seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "binomial_law.h"
#include "bootstrap/exact_binomial.h"
#include "bootstrap/philox.h"

using namespace tarnwick;

namespace {
using ld = long double;

constexpr int DRAWS = 20000000;

struct Case {
  const char* what;
  int n;
  double p;
};

TEST(ExactBinomialFit, RejectionDrawsHaveTheExactLaw) {
  const Case cases[] = {
      {"n p just above 30, npq below 40: no squeeze", 1000, 0.0301},
      {"reflected", 1000, 0.965},
      {"npq 42", 200, 0.3},
      {"npq 125: the squeeze and the final test", 500, 0.5},
      {"npq 180", 2000, 0.1},
      {"npq 196, p small", 10000, 0.02},
      {"npq 24000", 100000, 0.4},
      {"npq 2.4e5, reflected", 1000000, 0.7},
  };
  for (std::uint64_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << c.what << ": " << c.n << " trials at " << c.p);
    const ExactBinomial law = exact_binomial(c.p, c.n);
    ASSERT_GE(law.np, EXACT_BINOMIAL_BTPE_FROM);
    // The window: beyond 12 standard deviations and 40 counts the mass is
    // below 1e-20.
    const ld p = c.p, mean = c.n * p, sd = std::sqrt(mean * (1 - p));
    const int lo = static_cast<int>(std::fmax(0.0L, std::floor(mean - 12 * sd - 40)));
    const int hi = static_cast<int>(std::fmin(static_cast<ld>(c.n), std::ceil(mean + 12 * sd + 40)));
    std::vector<long long> counts(static_cast<std::size_t>(hi - lo + 1), 0);
    PhiloxStream stream(27182818, i);
    long long outside = 0;
    for (int d = 0; d < DRAWS; ++d) {
      const int k = exact_binomial_draw(law, &stream);
      if (k < lo || k > hi) {
        ++outside;
        continue;
      }
      ++counts[static_cast<std::size_t>(k - lo)];
    }
    EXPECT_EQ(outside, 0);
    // The regions, by the distance from the mode of the law drawn (p' =
    // min(p, 1 - p)), mirrored for p above 1/2.
    const double npq = law.npq;
    auto region = [&](int k) {
      const int distance = std::abs((law.reflected ? c.n - k : k) - law.m);
      return distance <= 20 ? 0 : distance < npq / 2.0 - 1.0 ? 1 : 2;
    };
    ld exact_cdf = 0, largest = 0, total = 0;
    long long drawn_cdf = 0;
    ld exact_mass[3] = {0, 0, 0};
    long long drawn_mass[3] = {0, 0, 0};
    for (int k = lo; k <= hi; ++k) {
      const ld f = binomial_probability(c.n, p, k);
      const long long count = counts[static_cast<std::size_t>(k - lo)];
      total += f;
      exact_cdf += f;
      drawn_cdf += count;
      largest = std::max(largest, std::fabs(static_cast<ld>(drawn_cdf) / DRAWS - exact_cdf));
      exact_mass[region(k)] += f;
      drawn_mass[region(k)] += count;
    }
    ASSERT_NEAR(static_cast<double>(total), 1.0, 1e-9) << "the window misses mass";
    // sqrt(N) D above 2.2 has a probability of 1e-4 under the exact law
    // (less for a discrete one).
    EXPECT_LT(std::sqrt(static_cast<ld>(DRAWS)) * largest, 2.2L)
        << "largest difference of the distribution functions " << static_cast<double>(largest);
    for (int r = 0; r < 3; ++r) {
      const ld e = exact_mass[r];
      if (e * DRAWS < 100) continue;
      const ld z = (drawn_mass[r] - e * DRAWS) / std::sqrt(DRAWS * e * (1 - e));
      EXPECT_LT(std::fabs(z), 5.0L) << "region " << r << ": exact mass " << static_cast<double>(e)
                                    << ", drawn " << static_cast<double>(drawn_mass[r]) / DRAWS;
    }
  }
}

}  // namespace
