// A process-wide drand48 generator and binomial variates drawn from it, as
// the tests and tools use them to replay the program's streams: the program
// itself passes its generators as values.
#ifndef TARNWICK_TESTS_SUPPORT_PROCESS_GENERATOR_H
#define TARNWICK_TESTS_SUPPORT_PROCESS_GENERATOR_H

#include <cstdint>

#include "bootstrap/uniform_random.h"

using namespace tarnwick;

// The generator, before seeding in the state 0x1234ABCD330E of drand48.
void seed_uniform(std::int32_t seed);
double next_uniform();
Drand48* process_uniform();

// The three 16-bit words of X, low word first.
struct UniformState {
  std::uint16_t x[3];
};
UniformState uniform_state();

// One variate for proportion pp in [0, 1] and n >= 0 trials from the
// process-wide generator.  The set-up of the last call is kept and reused
// when pp and n repeat; the cache changes no result, only the work done.
int binomial_variate(float pp, int n);

#endif
