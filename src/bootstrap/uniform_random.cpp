// The drand48 generator (The Open Group Base Specifications, drand48): its
// seeding, and the process-wide generator of the run.
#include "bootstrap/uniform_random.h"

namespace {
constexpr std::uint64_t LOW_WORD = 0x330E;
constexpr std::uint64_t INITIAL_X = 0x1234ABCD330Eull;

Drand48 process_generator{INITIAL_X};
}  // namespace

Drand48 drand48_seeded(std::int32_t seed) {
  return Drand48{(static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed)) << 16) | LOW_WORD};
}

Drand48 drand48_advanced(Drand48 generator, std::uint64_t steps) {
  constexpr std::uint64_t MASK_48 = (std::uint64_t{1} << 48) - 1;
  // (a, c) is the map of 2^j steps, x -> a x + c; (multiplier, addend) the
  // map of the steps taken so far.  Products are taken modulo 2^64, whose
  // low 48 bits are those modulo 2^48.
  std::uint64_t a = 0x5DEECE66Dull, c = 0xB;
  std::uint64_t multiplier = 1, addend = 0;
  for (; steps != 0; steps >>= 1) {
    if (steps & 1) {
      multiplier = a * multiplier;
      addend = a * addend + c;
    }
    c = a * c + c;
    a = a * a;
  }
  return Drand48{(multiplier * generator.x + addend) & MASK_48};
}

void seed_uniform(std::int32_t seed) { process_generator = drand48_seeded(seed); }
double next_uniform() { return next_uniform(&process_generator); }
Drand48* process_uniform() { return &process_generator; }

UniformState uniform_state() {
  const std::uint64_t x = process_generator.x;
  return UniformState{{static_cast<std::uint16_t>(x & 0xFFFF),
                       static_cast<std::uint16_t>((x >> 16) & 0xFFFF),
                       static_cast<std::uint16_t>(x >> 32)}};
}
