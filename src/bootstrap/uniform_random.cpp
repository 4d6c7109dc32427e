// The drand48 generator (The Open Group Base Specifications, drand48),
// computed with 16-bit words so that every step is exact.
#include "bootstrap/uniform_random.h"

namespace {
struct Generator {
  std::uint16_t x[3];
  std::uint16_t a[3];
  std::uint16_t c;
};

constexpr std::uint16_t LOW_WORD = 0x330E;
constexpr Generator INITIAL = {{LOW_WORD, 0xABCD, 0x1234}, {0xE66D, 0xDEEC, 0x0005}, 0x000B};

Generator state = INITIAL;

constexpr double TWO_TO_MINUS_16 = 1.0 / 65536.0;
constexpr double TWO_TO_MINUS_32 = TWO_TO_MINUS_16 * TWO_TO_MINUS_16;
constexpr double TWO_TO_MINUS_48 = TWO_TO_MINUS_32 * TWO_TO_MINUS_16;
}  // namespace

void seed_uniform(std::int32_t seed) {
  const std::uint32_t bits = static_cast<std::uint32_t>(seed);
  state.x[0] = LOW_WORD;
  state.x[1] = static_cast<std::uint16_t>(bits & 0xFFFFu);
  state.x[2] = static_cast<std::uint16_t>(bits >> 16);
  for (int k = 0; k < 3; ++k) state.a[k] = INITIAL.a[k];
  state.c = INITIAL.c;
}

double next_uniform() {
  const std::uint64_t x0 = state.x[0], x1 = state.x[1], x2 = state.x[2];
  const std::uint64_t a0 = state.a[0], a1 = state.a[1], a2 = state.a[2];
  const std::uint64_t r = a0 * x0 + state.c;
  const std::uint64_t t = a0 * x1 + a1 * x0 + (r >> 16);
  const std::uint64_t high = (t >> 16) + a0 * x2 + a1 * x1 + a2 * x0;
  state.x[0] = static_cast<std::uint16_t>(r & 0xFFFFu);
  state.x[1] = static_cast<std::uint16_t>(t & 0xFFFFu);
  state.x[2] = static_cast<std::uint16_t>(high & 0xFFFFu);
  return state.x[0] * TWO_TO_MINUS_48 + state.x[1] * TWO_TO_MINUS_32 +
         state.x[2] * TWO_TO_MINUS_16;
}

UniformState uniform_state() { return UniformState{{state.x[0], state.x[1], state.x[2]}}; }
