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

void seed_uniform(std::int32_t seed) { process_generator = drand48_seeded(seed); }
double next_uniform() { return next_uniform(&process_generator); }
Drand48* process_uniform() { return &process_generator; }

UniformState uniform_state() {
  const std::uint64_t x = process_generator.x;
  return UniformState{{static_cast<std::uint16_t>(x & 0xFFFF),
                       static_cast<std::uint16_t>((x >> 16) & 0xFFFF),
                       static_cast<std::uint16_t>(x >> 32)}};
}
