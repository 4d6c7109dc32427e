// Writes the two heavy benchmark data sets: 500 levels evenly spaced from -3
// to 3, 50 trials at each, and positive responses drawn once from a probit
// curve, P(level) = Phi(intercept + slope * level), at criterion 0.5.
//
//   make_heavy_data 0 1 1 > heavy_set1.txt
//   make_heavy_data 0.1 0.9 2 > heavy_set2.txt
//
// Phi is formed in double precision from std::erfc, independently of the
// program's own normal functions.  The positives are binomial variates from
// the program's generator, seeded with the third argument (a different seed for
// each set, so that the two sets do not share their noise); the files are
// reproduced exactly.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bootstrap/binomial.h"
#include "bootstrap/uniform_random.h"

using namespace tarnwick;

namespace {
constexpr int LEVELS = 500;
constexpr int TRIALS = 50;
constexpr double LOWEST = -3.0;
constexpr double HIGHEST = 3.0;
constexpr double CRITERION = 0.5;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s intercept slope seed\n", argv[0]);
    return 2;
  }
  const double intercept = std::atof(argv[1]);
  const double slope = std::atof(argv[2]);
  Drand48 uniform = drand48_seeded(static_cast<std::int32_t>(std::atol(argv[3])));
  std::printf("%d %g\n", LEVELS, CRITERION);
  for (int i = 0; i < LEVELS; ++i) {
    const double level = LOWEST + (HIGHEST - LOWEST) * i / (LEVELS - 1);
    const double p = 0.5 * std::erfc(-(intercept + slope * level) / std::sqrt(2.0));
    BinomialSetup setup;
    binomial_setup(static_cast<float>(p), TRIALS, &setup);
    std::printf("%.6f %d %d\n", level, TRIALS, binomial_draw(setup, &uniform));
  }
  return 0;
}
