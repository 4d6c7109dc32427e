// The drand48 generator (The Open Group Base Specifications, drand48): its
// seeding and its jump ahead.
#include "bootstrap/uniform_random.h"

namespace tarnwick {

namespace {
constexpr std::uint64_t LOW_WORD = 0x330E;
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

}  // namespace tarnwick
