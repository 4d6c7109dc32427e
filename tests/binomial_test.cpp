// The binomial generator: its known streams after the program's seeding, its
// use of the uniform stream, the choice between inversion and BTPE, and its
// distribution against the exact binomial probabilities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bootstrap/binomial.h"
#include "bootstrap/uniform_random.h"

namespace {
constexpr std::int32_t SEED = 19961996;

// Counts the uniforms drawn since a known state by stepping an independent
// copy of the generator (X <- (0x5DEECE66D X + 0xB) mod 2^48) until it
// reaches the generator's state.
class UniformCounter {
 public:
  UniformCounter() : x_(current()) {}
  int drawn_since_last() {
    const std::uint64_t target = current();
    int steps = 0;
    while (x_ != target && steps < 1000000) {
      x_ = (0x5DEECE66Dull * x_ + 0xB) & ((std::uint64_t{1} << 48) - 1);
      ++steps;
    }
    return x_ == target ? steps : -1;
  }

 private:
  static std::uint64_t current() {
    const UniformState s = uniform_state();
    return std::uint64_t{s.x[0]} | std::uint64_t{s.x[1]} << 16 | std::uint64_t{s.x[2]} << 32;
  }
  std::uint64_t x_;
};

struct KnownStream {
  float pp;
  int n;
  int expected[5];
};

// Each stream starts from the program's seeding.
TEST(Binomial, KnownStreamsAfterSeeding) {
  const KnownStream streams[] = {
      {0.3f, 200, {60, 68, 49, 73, 69}},      // BTPE
      {0.7f, 200, {140, 132, 151, 127, 131}},  // the same draws, reflected
      {0.3f, 50, {14, 17, 15, 13, 15}},       // inversion
      {0.5f, 10, {6, 4, 5, 6, 5}},            // inversion, reflected at 0.5
  };
  for (const KnownStream& s : streams) {
    SCOPED_TRACE(testing::Message() << s.pp << ", " << s.n);
    seed_uniform(SEED);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(binomial_variate(s.pp, s.n), s.expected[k]) << k;
  }
}

// pp = 0 and pp = 1 (qn = 1: the first uniform is accepted at ix = 0, and
// reflected for pp = 1), and n = 0: one uniform each, checked against the
// C library's stream.
TEST(Binomial, CertainOutcomesAndNoTrialsConsumeOneUniform) {
  struct Case {
    float pp;
    int n;
    int expected;
  };
  const Case cases[] = {{0.0f, 1000, 0}, {1.0f, 1000, 1000}, {0.0f, 1, 0}, {1.0f, 1, 1},
                        {0.3f, 0, 0},    {0.7f, 0, 0},       {0.5f, 0, 0}, {1.0f, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pp << ", " << c.n);
    for (int round = 0; round < 3; ++round) {  // the second and third use the cache
      seed_uniform(SEED + round);
      srand48(SEED + round);
      EXPECT_EQ(binomial_variate(c.pp, c.n), c.expected);
      drand48();
      EXPECT_EQ(next_uniform(), drand48());
    }
  }
}

// The branch follows xnp = n*p rounded to single precision: 29.5 uses
// inversion (one uniform per draw), exactly 30 uses BTPE, and so does
// 0.3f * 100, which rounds to just above 30.  BTPE draws its uniforms in
// pairs.
TEST(Binomial, BranchBoundaryAtThirtyExpectedPositives) {
  BinomialSetup setup;
  binomial_setup(0.5f, 59, &setup);
  EXPECT_EQ(setup.xnp, 29.5f);
  binomial_setup(0.5f, 60, &setup);
  EXPECT_EQ(setup.xnp, 30.0f);
  binomial_setup(0.3f, 100, &setup);
  EXPECT_GT(setup.xnp, 30.0f);
  EXPECT_LT(setup.xnp, 30.00001f);
  EXPECT_GT(static_cast<double>(0.3f), 0.3);  // the single-precision 0.3 lies above 0.3

  struct Case {
    float pp;
    int n;
    bool inversion;
  };
  const Case cases[] = {{0.5f, 59, true}, {0.5f, 60, false}, {0.3f, 100, false},
                        {0.3f, 99, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pp << ", " << c.n);
    seed_uniform(SEED);
    UniformCounter counter;
    int odd = 0, more_than_one = 0;
    for (int k = 0; k < 2000; ++k) {
      const int x = binomial_variate(c.pp, c.n);
      ASSERT_GE(x, 0);
      ASSERT_LE(x, c.n);
      const int used = counter.drawn_since_last();
      ASSERT_GE(used, 1);
      if (used % 2 == 1) ++odd;
      if (used > 1) ++more_than_one;
    }
    if (c.inversion) {
      EXPECT_EQ(more_than_one, 0);
    } else {
      EXPECT_EQ(odd, 0);
    }
  }
}

// The per-level set-ups that the bootstrap prepares once must give the very
// stream that binomial_variate gives when its cache is refilled at every
// call (alternating parameters), when only n changes, and when it is reused.
TEST(Binomial, PreparedSetUpGivesTheSameStreamAsTheCachedGenerator) {
  struct Parameters {
    float pp;
    int n;
  };
  const Parameters sequence[] = {{0.3f, 200}, {0.3f, 200}, {0.3f, 50},  {0.7f, 50},
                                 {0.5f, 60},  {0.5f, 59},  {0.02f, 1000}, {0.98f, 30},
                                 {0.0f, 10},  {1.0f, 10},  {0.4f, 2000}, {0.4f, 2000},
                                 {0.1587f, 24}, {0.99f, 5000}, {0.5f, 0}};
  std::vector<BinomialSetup> setups;
  for (const Parameters& p : sequence) {
    BinomialSetup s;
    binomial_setup(p.pp, p.n, &s);
    setups.push_back(s);
  }
  seed_uniform(SEED);
  std::vector<int> cached;
  for (int round = 0; round < 500; ++round)
    for (const Parameters& p : sequence) cached.push_back(binomial_variate(p.pp, p.n));
  seed_uniform(SEED);
  std::vector<int> prepared;
  for (int round = 0; round < 500; ++round)
    for (const BinomialSetup& s : setups) prepared.push_back(binomial_draw(s, process_uniform()));
  EXPECT_EQ(cached, prepared);
}

// The exact binomial probabilities for the single-precision proportion that
// the generator is given.
std::vector<double> binomial_probabilities(float pp, int n) {
  const double p = pp;
  std::vector<double> probability(n + 1);
  for (int k = 0; k <= n; ++k)
    probability[k] = std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) -
                              std::lgamma(n - k + 1.0) + k * std::log(p) +
                              (n - k) * std::log1p(-p));
  return probability;
}

// Many draws in both branches and every BTPE region.  Tolerances, for a
// sample of N draws from one fixed seeding: the mean within 5 standard
// errors sqrt(npq/N) of np; the variance within 5 standard errors
// sqrt((mu4 - (npq)^2)/N) of npq, with the binomial fourth central moment
// mu4 = npq(1 + 3pq(n - 2)); the correlation of consecutive draws within
// 5/sqrt(N) of 0; and Pearson's chi-squared against the exact probabilities
// (cells pooled to an expected count of at least 5) below df + 6 sqrt(2 df).
TEST(Binomial, DrawsFollowTheBinomialDistribution) {
  struct Case {
    float pp;
    int n;
    const char* branch;
  };
  const Case cases[] = {
      {0.5f, 59, "inversion"},   {0.3f, 50, "inversion"},  {0.02f, 1000, "inversion"},
      {0.9f, 20, "inversion, reflected"},
      {0.5f, 60, "BTPE"},        {0.3f, 100, "BTPE"},      {0.7f, 200, "BTPE, reflected"},
      {0.4f, 2000, "BTPE with the squeeze"},  {0.1f, 5000, "BTPE with the squeeze"},
  };
  const int draws = 200000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pp << ", " << c.n << " (" << c.branch << ")");
    BinomialSetup setup;
    binomial_setup(c.pp, c.n, &setup);
    seed_uniform(SEED);
    std::vector<long> frequency(c.n + 1, 0);
    double sum = 0, sum_squares = 0, sum_products = 0;
    int previous = 0;
    long squeeze_range = 0;
    for (int k = 0; k < draws; ++k) {
      const int x = binomial_variate(c.pp, c.n);
      ASSERT_GE(x, 0);
      ASSERT_LE(x, c.n);
      ++frequency[x];
      sum += x;
      sum_squares += static_cast<double>(x) * x;
      if (k > 0) sum_products += static_cast<double>(x) * previous;
      previous = x;
      const int ix = c.pp >= 0.5f ? c.n - x : x;
      const int distance = std::abs(ix - setup.m);
      if (setup.xnp >= 30 && distance > 20 && distance < setup.xnpq / 2 - 1) ++squeeze_range;
    }
    const double p = c.pp, q = 1 - p, n = c.n;
    const double npq = n * p * q;
    const double mean = sum / draws;
    const double variance = (sum_squares - draws * mean * mean) / (draws - 1);
    const double mu4 = npq * (1 + 3 * p * q * (n - 2));
    EXPECT_NEAR(mean, n * p, 5 * std::sqrt(npq / draws));
    EXPECT_NEAR(variance, npq, 5 * std::sqrt((mu4 - npq * npq) / draws));
    const double lag_covariance = sum_products / (draws - 1) - mean * mean;
    EXPECT_NEAR(lag_covariance / variance, 0.0, 5 / std::sqrt(static_cast<double>(draws)));

    // Pearson's chi-squared over cells pooled from the left until each
    // expects at least 5 draws; what is left of the upper tail joins the
    // last cell.
    const std::vector<double> probability = binomial_probabilities(c.pp, c.n);
    std::vector<double> expected_cells, observed_cells;
    double expected_cell = 0, observed_cell = 0;
    for (int k = 0; k <= c.n; ++k) {
      expected_cell += probability[k] * draws;
      observed_cell += frequency[k];
      if (expected_cell >= 5) {
        expected_cells.push_back(expected_cell);
        observed_cells.push_back(observed_cell);
        expected_cell = observed_cell = 0;
      }
    }
    ASSERT_GE(expected_cells.size(), 2u);
    expected_cells.back() += expected_cell;
    observed_cells.back() += observed_cell;
    double chi_squared = 0;
    for (size_t j = 0; j < expected_cells.size(); ++j) {
      const double d = observed_cells[j] - expected_cells[j];
      chi_squared += d * d / expected_cells[j];
    }
    const double df = static_cast<double>(expected_cells.size()) - 1;
    EXPECT_LT(chi_squared, df + 6 * std::sqrt(2 * df)) << "df " << df;

    if (std::string(c.branch).find("squeeze") != std::string::npos) {
      EXPECT_GT(squeeze_range, draws / 10);
    }
  }
}
}  // namespace
