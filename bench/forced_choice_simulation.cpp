// The simulation behind the forced-choice check (src/analysis/
// forced_choice_check.h): data sets drawn from psychometric functions of
// known guess rate, through the check, counting how often it names a
// forced-choice task.
//
//   forced_choice_simulation [sets per design]     (default 2000)
//
// Each data set: 5 to 8 equally spaced levels, the same number of trials
// (20 to 100) at each, positives binomial from
//
//   P(x) = g + (1 - g - l) Phi(x),
//
// x on the function's own probit scale (threshold 0, unit slope), the
// lapse l uniform in [0, 0.04].  The designs differ in g and in where the
// levels lie: "spanning" from x in [-2.5, -1.5] to x in [1.5, 2.5] (the
// whole function), "from mid" from x in [-0.5, 0.5] (a yes/no design that
// starts in the middle of the function), "from floor edge" from x in
// [-1.5, -0.5] (forced-choice levels whose lowest lies just above the
// floor, as in examples/2afc_observer_a.txt).  Yes/no designs have g = 0 or
// a false-alarm rate g uniform in [0.02, 0.1]; N-alternative designs have
// g = 1/N.  The true function is the probit Phi, and for a few designs the
// logistic or the Weibull function in its place.
//
// For each design the program prints the share of sets for which the rule
// names each answer (0 = none), and the share whose log-likelihood ratio
// reaches each of a few candidate cut-offs, from which the rule's cut-off
// was chosen, and the share of right answers (the true N, or 0 for yes/no)
// among sets of 20-50 and of 51-100 trials per level.  Draws come from the counter-based generator, stream = set
// number, so the figures are reproduced exactly.  Last, the log-likelihood
// ratio of a noise-free 2AFC data set, the separation of the two families.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "methods/forced_choice_check.h"
#include "bootstrap/philox.h"

using namespace tarnwick;

namespace {

constexpr std::uint64_t SEED = 20261222;

// The true function's shape: the probit, or the Weibull function of the
// stimulus, 1 - exp(-(c / alpha)^beta), which on a log scale is the
// extreme-value function 1 - exp(-exp(x)) (skewed: a long lower tail and a
// quick approach to 1), common in forced-choice work (W. Weibull, 1951;
// A. B. Watson and D. G. Pelli, 1983, QUEST, Perception & Psychophysics 33,
// 113-120).
enum class Shape { probit, logistic, weibull };

struct Design {
  const char* name;
  int alternatives;       // 0 for yes/no
  double false_alarm_lo;  // yes/no: g uniform in [lo, hi]
  double false_alarm_hi;
  double lowest_lo, lowest_hi;  // the lowest level, uniform in [lo, hi]
  double highest_lo, highest_hi;
  Shape shape = Shape::probit;
};

constexpr Design DESIGNS[] = {
    {"yes/no g=0, spanning", 0, 0.0, 0.0, -2.5, -1.5, 1.5, 2.5},
    {"yes/no g=0.02-0.1, spanning", 0, 0.02, 0.1, -2.5, -1.5, 1.5, 2.5},
    {"yes/no g=0, from mid", 0, 0.0, 0.0, -0.5, 0.5, 2.0, 3.0},
    {"yes/no g=0.02-0.1, from mid", 0, 0.02, 0.1, -0.5, 0.5, 2.0, 3.0},
    {"2AFC, spanning", 2, 0, 0, -2.5, -1.5, 1.5, 2.5},
    {"2AFC, from floor edge", 2, 0, 0, -1.5, -0.5, 1.5, 2.5},
    {"3AFC, spanning", 3, 0, 0, -2.5, -1.5, 1.5, 2.5},
    {"3AFC, from floor edge", 3, 0, 0, -1.5, -0.5, 1.5, 2.5},
    {"4AFC, spanning", 4, 0, 0, -2.5, -1.5, 1.5, 2.5},
    {"4AFC, from floor edge", 4, 0, 0, -1.5, -0.5, 1.5, 2.5},
    // The logistic function of the same spread, 1 / (1 + exp(-1.7 x)).
    {"logistic yes/no g=.02-.1, span", 0, 0.02, 0.1, -2.5, -1.5, 1.5, 2.5, Shape::logistic},
    {"logistic yes/no g=0, from mid", 0, 0.0, 0.0, -0.5, 0.5, 2.0, 3.0, Shape::logistic},
    {"logistic 2AFC, spanning", 2, 0, 0, -2.5, -1.5, 1.5, 2.5, Shape::logistic},
    // The Weibull function: F from 0.02-0.05 or from 0.33-0.67 to 0.93-0.99.
    {"Weibull yes/no g=0, spanning", 0, 0.0, 0.0, -4.0, -3.0, 1.0, 1.5, Shape::weibull},
    {"Weibull yes/no g=.02-.1, span", 0, 0.02, 0.1, -4.0, -3.0, 1.0, 1.5, Shape::weibull},
    {"Weibull yes/no g=0, from mid", 0, 0.0, 0.0, -0.9, 0.1, 1.0, 1.5, Shape::weibull},
    {"Weibull 2AFC, spanning", 2, 0, 0, -4.0, -3.0, 1.0, 1.5, Shape::weibull},
    {"Weibull 4AFC, spanning", 4, 0, 0, -4.0, -3.0, 1.0, 1.5, Shape::weibull},
};

constexpr double CUTS[] = {1.0, 1.5, 2.0, 2.5, 3.0, 4.0};
constexpr int NCUT = sizeof CUTS / sizeof CUTS[0];

double phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

double shape_value(Shape shape, double x) {
  switch (shape) {
    case Shape::probit: return phi(x);
    case Shape::logistic: return 1.0 / (1.0 + std::exp(-1.7 * x));
    case Shape::weibull: break;
  }
  return -std::expm1(-std::exp(x));
}

}  // namespace

int main(int argc, char** argv) {
  const int sets = argc > 1 ? std::atoi(argv[1]) : 2000;
  std::printf("%d sets per design; answer shares in %%, then shares with log-LR >= cut\n",
              sets);
  std::printf("%-30s %6s %6s %6s %6s %6s |", "design", "0", "2", "3", "4", "5-8");
  for (const double c : CUTS) std::printf(" LR>=%-3g", c);
  std::printf(" | right n<=50 n>50\n");
  std::uint64_t stream = 0;
  for (const Design& d : DESIGNS) {
    int answers[9] = {};
    int right[2] = {}, in_band[2] = {};  // the rule's answer right (or 0 for yes/no), by trials
    int reach[NCUT] = {};
    for (int s = 0; s < sets; ++s) {
      PhiloxStream random(SEED, stream++);
      const int count = 5 + static_cast<int>(random.next() % 4);
      const int n = 20 + static_cast<int>(random.next() % 81);
      const double lapse = 0.04 * random.next_uniform();
      const double guess =
          d.alternatives > 0
              ? 1.0 / d.alternatives
              : d.false_alarm_lo + (d.false_alarm_hi - d.false_alarm_lo) * random.next_uniform();
      const double lowest = d.lowest_lo + (d.lowest_hi - d.lowest_lo) * random.next_uniform();
      const double highest =
          d.highest_lo + (d.highest_hi - d.highest_lo) * random.next_uniform();
      std::vector<double> levels(static_cast<std::size_t>(count));
      std::vector<int> trials(levels.size(), n), positives(levels.size());
      for (int i = 0; i < count; ++i) {
        const double x = lowest + (highest - lowest) * i / (count - 1);
        const double p = guess + (1.0 - guess - lapse) * shape_value(d.shape, x);
        int y = 0;
        for (int t = 0; t < n; ++t) y += random.next_uniform() < p ? 1 : 0;
        levels[static_cast<std::size_t>(i)] = static_cast<float>(x);
        positives[static_cast<std::size_t>(i)] = y;
      }
      const int answer = forced_choice_alternatives(levels, trials, positives);
      ++answers[answer];
      const int band = n > 50 ? 1 : 0;
      ++in_band[band];
      if (answer == d.alternatives) ++right[band];
      const ForcedChoiceEvidence e = forced_choice_evidence(levels, trials, positives);
      for (int c = 0; c < NCUT; ++c)
        if (e.alternatives != 0 && e.log_likelihood_ratio >= CUTS[c]) ++reach[c];
    }
    const auto share = [&](int k) { return 100.0 * k / sets; };
    std::printf("%-30s %6.2f %6.2f %6.2f %6.2f %6.2f |", d.name, share(answers[0]),
                share(answers[2]), share(answers[3]), share(answers[4]),
                share(answers[5] + answers[6] + answers[7] + answers[8]));
    for (int c = 0; c < NCUT; ++c) std::printf(" %7.2f", share(reach[c]));
    std::printf(" | %6.2f %6.2f\n", 100.0 * right[0] / in_band[0], 100.0 * right[1] / in_band[1]);
  }
  // How far apart the two families are without noise: the log-likelihood
  // ratio of counts at their expected values, 7 levels from x = -2 to 2 of a
  // 2AFC function with lapse 0.02, scaled from 10000 to 50 trials per level
  // (the ratio grows in proportion to the trials).
  constexpr int LARGE = 10000;
  std::vector<double> levels;
  std::vector<int> trials, positives;
  for (int i = 0; i < 7; ++i) {
    const double x = -2.0 + 4.0 * i / 6;
    levels.push_back(static_cast<float>(x));
    trials.push_back(LARGE);
    positives.push_back(static_cast<int>(std::lround(LARGE * (0.5 + 0.48 * phi(x)))));
  }
  const ForcedChoiceEvidence e = forced_choice_evidence(levels, trials, positives);
  std::printf("expected log-LR, 2AFC spanning x = -2..2, 7 levels of 50 trials: %.2f (N = %d)\n",
              e.log_likelihood_ratio * 50.0 / LARGE, e.alternatives);
  return 0;
}
