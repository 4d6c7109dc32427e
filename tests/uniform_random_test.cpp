// The uniform generator against the C library's own srand48/drand48 and
// against an independent 64-bit evaluation of X <- (A X + C) mod 2^48.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "process_generator.h"
#include "bootstrap/uniform_random.h"

using namespace tarnwick;

namespace {
constexpr std::uint64_t MASK = (std::uint64_t{1} << 48) - 1;
constexpr std::uint64_t A = 0x5DEECE66Dull;
constexpr std::uint64_t C = 0xB;

std::uint64_t state_of_generator() {
  const UniformState s = uniform_state();
  return std::uint64_t{s.x[0]} | std::uint64_t{s.x[1]} << 16 | std::uint64_t{s.x[2]} << 32;
}

// The inverse of A modulo 2^48 by Newton's iteration (A is odd).
std::uint64_t inverse_of_a() {
  std::uint64_t inverse = A;  // correct to 3 bits
  for (int k = 0; k < 5; ++k) inverse *= 2 - A * inverse;
  return inverse & MASK;
}

TEST(UniformRandom, SeedingSetsTheStateWords) {
  seed_uniform(19961996);  // 0x0130988C
  const UniformState s = uniform_state();
  EXPECT_EQ(s.x[0], 0x330E);
  EXPECT_EQ(s.x[1], 0x988C);
  EXPECT_EQ(s.x[2], 0x0130);

  seed_uniform(-1);
  EXPECT_EQ(state_of_generator(), 0xFFFFFFFF330Eull);
  seed_uniform(0);
  EXPECT_EQ(state_of_generator(), 0x330Eull);
}

// A million draws after each seeding, value for value, and every value below
// 1.0.  Seeds: the program's own, zero, negative ones and the extremes.
TEST(UniformRandom, StreamEqualsDrand48AfterTheSameSeed) {
  const long seeds[] = {19961996, 0, -1, -19961996, 2147483647, -2147483647 - 1, 1};
  for (const long seed : seeds) {
    SCOPED_TRACE(seed);
    seed_uniform(static_cast<std::int32_t>(seed));
    srand48(seed);
    int mismatches = 0;
    int at_or_above_one = 0;
    for (int k = 0; k < 1000000; ++k) {
      const double ours = next_uniform();
      const double reference = drand48();
      if (ours != reference) ++mismatches;
      if (!(ours < 1.0) || ours < 0.0) ++at_or_above_one;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(at_or_above_one, 0);
  }
}

// Each value is X / 2^48 of the new state, exactly.
TEST(UniformRandom, ValueIsTheNewStateOver2To48) {
  seed_uniform(19961996);
  std::uint64_t x = 0x0130988C330Eull;
  for (int k = 0; k < 100000; ++k) {
    x = (A * x + C) & MASK;
    const double value = next_uniform();
    ASSERT_EQ(state_of_generator(), x) << "draw " << k;
    ASSERT_EQ(value, static_cast<double>(x) / 281474976710656.0) << "draw " << k;
  }
}

// The extremes of the range: walk back from a target state to the nearest
// state that a seeding can produce (low word 0x330E), seed there and draw
// forward onto the target.  X = 2^48 - 1 gives the largest value, 1 - 2^-48,
// still below 1.0; X = 0 gives exactly 0.0.
TEST(UniformRandom, ExtremeStatesGiveTheEndsOfTheRange) {
  const std::uint64_t a_inverse = inverse_of_a();
  ASSERT_EQ((A * a_inverse) & MASK, 1u);
  const std::uint64_t targets[] = {MASK, 0};
  for (const std::uint64_t target : targets) {
    SCOPED_TRACE(target);
    std::uint64_t x = target;
    int steps = 0;
    do {
      x = (a_inverse * (x - C)) & MASK;
      ++steps;
    } while ((x & 0xFFFF) != 0x330E && steps < 10000000);
    ASSERT_EQ(x & 0xFFFF, 0x330Eu);
    const auto seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(x >> 16));
    seed_uniform(seed);
    srand48(seed);
    double value = 0, reference = 0;
    for (int k = 0; k < steps; ++k) {
      value = next_uniform();
      reference = drand48();
    }
    EXPECT_EQ(state_of_generator(), target);
    EXPECT_EQ(value, reference);
    if (target == 0) {
      EXPECT_EQ(value, 0.0);
    } else {
      EXPECT_LT(value, 1.0);
      EXPECT_EQ(value, 1.0 - 1.0 / 281474976710656.0);
    }
  }
}

// The jump ahead against stepping: every count of steps up to 3000 from
// two states, a million steps against the C library's drand48 after the
// same seeding, and the period: the generator has full period 2^48 (C is
// odd and A - 1 a multiple of 4), so 2^48 steps return to the start and no
// smaller power of two does.  Jumps compose: k steps after j steps are
// j + k steps.
TEST(UniformRandom, JumpAheadEqualsStepping) {
  for (const std::uint64_t start : {std::uint64_t{0x0130988C330E}, MASK}) {
    SCOPED_TRACE(start);
    Drand48 stepped{start};
    for (std::uint64_t k = 0; k <= 3000; ++k) {
      ASSERT_EQ(drand48_advanced(Drand48{start}, k).x, stepped.x) << k << " steps";
      next_uniform(&stepped);
    }
  }

  constexpr long SEED = 19961996;
  srand48(SEED);
  for (int k = 0; k < 1000000; ++k) drand48();
  Drand48 jumped = drand48_advanced(drand48_seeded(SEED), 1000000);
  EXPECT_EQ(next_uniform(&jumped), drand48());

  const Drand48 seeded = drand48_seeded(SEED);
  EXPECT_EQ(drand48_advanced(seeded, std::uint64_t{1} << 48).x, seeded.x);
  for (int power = 0; power < 48; ++power)
    EXPECT_NE(drand48_advanced(seeded, std::uint64_t{1} << power).x, seeded.x) << power;
  const std::uint64_t j = 0x9E3779B97F4Aull, k = 0x123456789ABull;
  EXPECT_EQ(drand48_advanced(drand48_advanced(seeded, j), k).x,
            drand48_advanced(seeded, j + k).x);
}

// Before any seeding the state is 0x1234ABCD330E (the C library here starts
// its unseeded drand48 from 0 instead, so the stream is checked against the
// independent evaluation).  Checked in a freshly started copy of this
// program.
TEST(UniformRandomDeathTest, UnseededStreamStartsFromTheInitialState) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const UniformState s = uniform_state();
        bool same = s.x[0] == 0x330E && s.x[1] == 0xABCD && s.x[2] == 0x1234;
        std::uint64_t x = 0x1234ABCD330Eull;
        for (int k = 0; k < 1000; ++k) {
          x = (A * x + C) & MASK;
          same = same && next_uniform() == static_cast<double>(x) / 281474976710656.0;
        }
        std::exit(same ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
}  // namespace
