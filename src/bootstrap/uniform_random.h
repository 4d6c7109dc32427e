// Seeded uniform random numbers from the 48-bit linear congruential generator
// X <- (0x5DEECE66D X + 0xB) mod 2^48 of the POSIX drand48 family.
#ifndef TARNWICK_BOOTSTRAP_UNIFORM_RANDOM_H
#define TARNWICK_BOOTSTRAP_UNIFORM_RANDOM_H

#include <cstdint>

namespace tarnwick {

// The generator's whole state: X, 48 bits.
struct Drand48 {
  std::uint64_t x;
};

// X = (seed << 16) + 0x330E, as srand48 sets it.
Drand48 drand48_seeded(std::int32_t seed);

// Advances X and returns X / 2^48, in [0, 1), as drand48 does: the three
// 16-bit words of X, low word first, scaled and summed in that order.  The
// step is exact in 64-bit unsigned arithmetic: the low 48 bits of A X + C
// are those of the product taken modulo 2^64.
inline double next_uniform(Drand48* generator) {
  constexpr std::uint64_t MULTIPLIER = 0x5DEECE66Dull;
  constexpr std::uint64_t ADDEND = 0xB;
  constexpr std::uint64_t MASK_48 = (std::uint64_t{1} << 48) - 1;
  constexpr double TWO_TO_MINUS_16 = 1.0 / 65536.0;
  constexpr double TWO_TO_MINUS_32 = TWO_TO_MINUS_16 * TWO_TO_MINUS_16;
  constexpr double TWO_TO_MINUS_48 = TWO_TO_MINUS_32 * TWO_TO_MINUS_16;
  const std::uint64_t x = (MULTIPLIER * generator->x + ADDEND) & MASK_48;
  generator->x = x;
  return static_cast<double>(x & 0xFFFF) * TWO_TO_MINUS_48 +
         static_cast<double>((x >> 16) & 0xFFFF) * TWO_TO_MINUS_32 +
         static_cast<double>(x >> 32) * TWO_TO_MINUS_16;
}

// The generator after steps calls of next_uniform, in O(log steps): the
// affine map x -> A x + C composed with itself by repeated squaring.
// (D. E. Knuth, The Art of Computer Programming, vol. 2, 3rd ed., 3.2.1,
// gives the k-step map as A^k x + (A^k - 1) C / (A - 1); the squaring
// forms its addend without that division, which modulo 2^48 has no
// inverse to use.)
Drand48 drand48_advanced(Drand48 generator, std::uint64_t steps);

}  // namespace tarnwick

#endif
