// The process-wide generator of the tests.
#include "process_generator.h"

#include "bootstrap/binomial.h"

using namespace tarnwick;

namespace {
// Keeps one generator state that seeding, uniform draws and binomial variates share, so the order
// of calls decides which values each one gets.
Drand48 process_generator{0x1234ABCD330Eull};

// The set-up of the last call of binomial_variate.
BinomialSetup cache = [] {
  // Both values lie outside the valid arguments, so the first call cannot match and has to compute
  // a set-up.
  BinomialSetup s{};
  s.proportion = -1.0f;
  s.n = -1;
  return s;
}();
}  // namespace

void seed_uniform(std::int32_t seed) { process_generator = drand48_seeded(seed); }
double next_uniform() { return next_uniform(&process_generator); }
Drand48* process_uniform() { return &process_generator; }

UniformState uniform_state() {
  const std::uint64_t x = process_generator.x;
  // The unseeded state 0x1234ABCD330E gives {0x330E, 0xABCD, 0x1234}.
  return UniformState{{static_cast<std::uint16_t>(x & 0xFFFF),
                       static_cast<std::uint16_t>((x >> 16) & 0xFFFF),
                       static_cast<std::uint16_t>(x >> 32)}};
}

int binomial_variate(float pp, int n) {
  if (pp != cache.proportion || n != cache.n) binomial_setup(pp, n, &cache);
  return binomial_draw(cache, &process_generator);
}
