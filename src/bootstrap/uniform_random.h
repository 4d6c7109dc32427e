// Seeded uniform random numbers from the 48-bit linear congruential generator
// X <- (0x5DEECE66D X + 0xB) mod 2^48 of the POSIX drand48 family.
#ifndef TARNWICK_BOOTSTRAP_UNIFORM_RANDOM_H
#define TARNWICK_BOOTSTRAP_UNIFORM_RANDOM_H

#include <cstdint>

// Sets X to (seed << 16) + 0x330E and resets the multiplier and addend,
// as srand48 does.
void seed_uniform(std::int32_t seed);

// Advances X and returns X / 2^48, in [0, 1), as drand48 does.
double next_uniform();

// The three 16-bit words of X, low word first.
struct UniformState {
  std::uint16_t x[3];
};
UniformState uniform_state();

#endif
