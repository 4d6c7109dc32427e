// The binomial generator: its known streams after the program's seeding, its
// use of the uniform stream, the choice between inversion and BTPE, and its
// distribution against the exact binomial probabilities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "process_generator.h"
#include "bootstrap/binomial.h"
#include "bootstrap/uniform_random.h"

using namespace tarnwick;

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

// BTPE read again from the published algorithm (V. Kachitvichyanukul and
// B. W. Schmeiser, "Binomial random variate generation", Communications of
// the ACM 31 (1988) 216-222) with the program's rounding rules: every stored
// real a float, each expression formed in long double, conversions to an
// integer truncating the unrounded value, u = uniform * p4 rounded once, the
// library's log and sqrt.  Its uniforms come from the C library's drand48.
// Counts the passes of its loop by the region they fall in and the test
// that decides them.
enum Region {
  TRIANGLE,
  LEFT_PARALLELOGRAM,
  RIGHT_PARALLELOGRAM,
  PARALLELOGRAM_OUTSIDE,  // v left (0, 1]: drawn again
  LEFT_TAIL,
  RIGHT_TAIL,
  EXPLICIT_ACCEPT,
  EXPLICIT_REJECT,
  SQUEEZE_ACCEPT,
  SQUEEZE_REJECT,
  FINAL_ACCEPT,
  FINAL_REJECT,
  REGIONS
};
const char* const REGION_NAMES[REGIONS] = {
    "triangle",       "left parallelogram", "right parallelogram", "outside a parallelogram",
    "left tail",      "right tail",         "explicit accept",     "explicit reject",
    "squeeze accept", "squeeze reject",     "final accept",        "final reject"};

struct BtpeReading {
  BtpeReading(float proportion, int trials) : pp(proportion), n(trials) {
    using ld = long double;
    p = std::min(pp, 1.0f - pp);
    q = 1.0f - p;
    xnp = static_cast<float>(static_cast<ld>(n) * p);
    ffm = xnp + p;
    m = static_cast<int>(ffm);
    fm = static_cast<float>(m);
    xnpq = xnp * q;
    p1 = static_cast<float>(
        static_cast<int>(2.195 * static_cast<ld>(std::sqrt(static_cast<double>(xnpq))) -
                         4.6 * static_cast<ld>(q)) +
        0.5L);
    xm = fm + 0.5f;
    xl = xm - p1;
    xr = xm + p1;
    c = static_cast<float>(0.134 + 20.5L / (15.3 + static_cast<ld>(fm)));
    float al = static_cast<float>((static_cast<ld>(ffm) - xl) / (ffm - static_cast<ld>(xl) * p));
    xll = static_cast<float>(al * (1.0L + 0.5L * al));
    al = static_cast<float>((static_cast<ld>(xr) - ffm) / (static_cast<ld>(xr) * q));
    xlr = static_cast<float>(al * (1.0L + 0.5L * al));
    p2 = static_cast<float>(p1 * (1.0L + c + c));
    p3 = static_cast<float>(p2 + static_cast<ld>(c) / xll);
    p4 = static_cast<float>(p3 + static_cast<ld>(c) / xlr);
  }

  int draw(long* regions) {
    using ld = long double;
    for (;;) {
      const float u = static_cast<float>(static_cast<ld>(drand48()) * p4);
      float v = static_cast<float>(drand48());
      int ix;
      if (u <= p1) {
        ++regions[TRIANGLE];
        return reflect(static_cast<int>(xm - static_cast<ld>(p1) * v + u));
      }
      if (u <= p2) {
        const float x = static_cast<float>(xl + (static_cast<ld>(u) - p1) / c);
        ++regions[x < xm ? LEFT_PARALLELOGRAM : RIGHT_PARALLELOGRAM];
        v = static_cast<float>(v * static_cast<ld>(c) + 1 -
                               std::fabs(xm - static_cast<ld>(x)) / p1);
        if (v > 1 || v <= 0) {
          ++regions[PARALLELOGRAM_OUTSIDE];
          continue;
        }
        ix = static_cast<int>(x);
      } else if (u <= p3) {
        ++regions[LEFT_TAIL];
        ix = static_cast<int>(xl + static_cast<ld>(std::log(static_cast<double>(v))) / xll);
        if (ix < 0) continue;
        v = static_cast<float>(v * (static_cast<ld>(u) - p2) * xll);
      } else {
        ++regions[RIGHT_TAIL];
        ix = static_cast<int>(xr - static_cast<ld>(std::log(static_cast<double>(v))) / xlr);
        if (ix > n) continue;
        v = static_cast<float>(v * (static_cast<ld>(u) - p3) * xlr);
      }

      const int k = std::abs(ix - m);
      if (k <= 20 || k >= xnpq / 2.0L - 1) {
        float f = 1;
        const float r = p / q;
        const float g = static_cast<float>((n + 1.0L) * r);
        for (int i = m + 1; i <= ix; ++i) f = static_cast<float>(f * (g / static_cast<ld>(i) - r));
        for (int i = ix + 1; i <= m; ++i) f = static_cast<float>(f / (g / static_cast<ld>(i) - r));
        const bool accept = v <= f;
        ++regions[accept ? EXPLICIT_ACCEPT : EXPLICIT_REJECT];
        if (accept) return reflect(ix);
        continue;
      }

      const float amaxp =
          static_cast<float>((k / static_cast<ld>(xnpq)) *
                             ((k * (k / 3.0L + 0.625L) + 0.1666666666666) / xnpq + 0.5L));
      const float ynorm =
          static_cast<float>(-static_cast<ld>(static_cast<long long>(k) * k) / (2.0L * xnpq));
      const float alv = static_cast<float>(std::log(static_cast<double>(v)));
      if (alv < static_cast<ld>(ynorm) - amaxp) {
        ++regions[SQUEEZE_ACCEPT];
        return reflect(ix);
      }
      if (alv > static_cast<ld>(ynorm) + amaxp) {
        ++regions[SQUEEZE_REJECT];
        continue;
      }
      const float x1 = static_cast<float>(ix + 1.0L);
      const float f1 = static_cast<float>(fm + 1.0L);
      const float z = static_cast<float>(n + 1.0L - fm);
      const float w = static_cast<float>(n - ix + 1.0L);
      const float x2 = x1 * x1, f2 = f1 * f1, z2 = z * z, w2 = w * w;
      auto log_of = [](ld a) { return static_cast<ld>(std::log(static_cast<double>(a))); };
      const ld bound =
          xm * log_of(static_cast<ld>(f1) / x1) +
          (n - m + 0.5L) * log_of(static_cast<ld>(z) / w) +
          static_cast<ld>(ix - m) * log_of(static_cast<ld>(w) * p / (static_cast<ld>(x1) * q)) +
          stirling(f1, f2) + stirling(z, z2) + stirling(x1, x2) + stirling(w, w2);
      const bool accept = alv <= bound;
      ++regions[accept ? FINAL_ACCEPT : FINAL_REJECT];
      if (accept) return reflect(ix);
    }
  }

  static long double stirling(float a, float a2) {
    const long double b = a2;
    return (13860 - (462 - (132 - (99 - 140 / b) / b) / b) / b) / a / 166320;
  }
  int reflect(int ix) const { return pp >= 0.5f ? n - ix : ix; }

  float pp;
  int n;
  float p, q, xnp, ffm, fm, xnpq, p1, xm, xl, xr, c, xll, xlr, p2, p3, p4;
  int m;
};

// Long streams of BTPE draws, value for value against the reading above from
// one seeding of both generators, for expected counts well above 30: small
// and large variances, proportions on both sides of 0.5 (reflected).  Only
// the larger variances reach the squeeze and the final test; together the
// cases reach every region and every test of the algorithm.
TEST(Binomial, LongBtpeStreamsFollowThePublishedAlgorithm) {
  struct Case {
    float pp;
    int n;
  };
  const Case cases[] = {{0.3f, 200},  {0.7f, 200},  {0.5f, 100},     {0.25f, 1000},
                        {0.4f, 2000}, {0.9f, 5000}, {0.05f, 100000}, {0.6f, 1000000}};
  long total[REGIONS] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pp << ", " << c.n);
    BtpeReading reading(c.pp, c.n);
    long regions[REGIONS] = {};
    seed_uniform(SEED);
    srand48(SEED);
    for (int k = 0; k < 10000; ++k) {
      const int expected = reading.draw(regions);
      ASSERT_EQ(binomial_variate(c.pp, c.n), expected) << "draw " << k;
    }
    // The same number of uniforms consumed.
    EXPECT_EQ(next_uniform(), drand48());
    for (int r = 0; r < REGIONS; ++r) total[r] += regions[r];
  }
  for (int r = 0; r < REGIONS; ++r) EXPECT_GT(total[r], 0) << REGION_NAMES[r];
}

// The stored values of the BTPE set-up against the reading's, to the bit,
// for every count from 30 expected positives up to 3000 trials at
// proportions 0.01 to 0.99 in steps of 0.01: a constant of the set-up off in
// its last digit moves some of them, however rarely it moves a draw.
TEST(Binomial, BtpeSetUpFollowsThePublishedAlgorithm) {
  const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  int compared = 0;
  for (int hundredths = 1; hundredths <= 99; ++hundredths) {
    const float pp = static_cast<float>(hundredths / 100.0);
    for (int n = 1; n <= 3000; ++n) {
      const BtpeReading r(pp, n);
      if (r.xnp < 30) continue;
      BinomialSetup s;
      binomial_setup(pp, n, &s);
      ASSERT_EQ(s.m, r.m) << pp << ", " << n;
      const float got[] = {s.xnp, s.ffm, s.xnpq, s.p1, s.xm, s.xl, s.xr,
                           s.c,   s.xll, s.xlr,  s.p2, s.p3, s.p4};
      const float want[] = {r.xnp, r.ffm, r.xnpq, r.p1, r.xm, r.xl, r.xr,
                            r.c,   r.xll, r.xlr,  r.p2, r.p3, r.p4};
      for (int k = 0; k < 13; ++k)
        ASSERT_TRUE(same(got[k], want[k])) << pp << ", " << n << ": " << k;
      ++compared;
    }
  }
  EXPECT_GT(compared, 200000);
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
      if (setup.xnp >= 30 && distance > 20 && static_cast<float>(distance) < setup.xnpq / 2 - 1) ++squeeze_range;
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
      observed_cell += static_cast<double>(frequency[k]);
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
