// The Bayes factor of equal thresholds (bayes/bayes_equality.h), simulated
// with known truth: tables of one observer's four conditions drawn from
// psychometric functions with the same slope, each condition fitted by the
// Bayesian method's default model (the lapse rate free, eta 0 or free as
// the data weigh them, the guess rate fixed at the truth's), counting
// - the mean log10 BF of equal thresholds against different, the share of
//   tables in which it favours equality (BF > 1) and the mean posterior
//   probability of equality at prior odds 1, under equal thresholds and
//   with thresholds that differ;
// - how often each condition's 95 % threshold interval holds the truth.
//
//   joint_bayes_simulation [tables per design] [threads]
//
// (defaults 500 and 3).  The designs are those of joint_simulation: four
// conditions, 7 levels from -1.5 to 1.5 in steps of 0.5, 40 trials at each,
// the truth P_c(x) = g + (1 - g) Phi(x - t_c), yes/no (g = 0, criterion 0.5)
// or 2AFC (g = 0.5, criterion 0.75).  Table k of a design is drawn from
// stream k, substream the design's: the figures are the same on any number
// of threads.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bayes/bayes_equality.h"
#include "bayes/bayes_fit.h"
#include "bootstrap/exact_binomial.h"
#include "bootstrap/philox.h"
#include "distributions/sigmoid.h"
#include "parallel/parallel_for.h"

using namespace tarnwick;

namespace {

constexpr std::uint64_t SEED = 20270104;
constexpr int CONDITIONS = 4;
constexpr int LEVELS = 7;
constexpr int TRIALS = 40;

struct Design {
  const char* name;
  double guess;
  double thresholds[CONDITIONS];
};

constexpr Design DESIGNS[] = {
    {"yes/no, equal thresholds", 0.0, {0, 0, 0, 0}},
    {"2AFC, equal thresholds", 0.5, {0, 0, 0, 0}},
    {"yes/no, thresholds 0, 0.1, 0.2, 0.3", 0.0, {0, 0.1, 0.2, 0.3}},
    {"yes/no, thresholds 0, 0.2, 0.4, 0.6", 0.0, {0, 0.2, 0.4, 0.6}},
};

struct Outcome {
  bool made = false;
  double log10_bf = NAN, probability = NAN;
  int covered = 0;
};

Outcome simulate_table(const Design& d, std::uint64_t design, std::uint64_t k) {
  const double criterion = d.guess == 0 ? 0.5 : 0.75;
  const double z = sigmoid_quantile(Sigmoid::probit, (criterion - d.guess) / (1 - d.guess));
  std::vector<float> levels;
  for (int i = 0; i < LEVELS; ++i) levels.push_back(static_cast<float>(-1.5 + 0.5 * i));
  const std::vector<int> trials(LEVELS, TRIALS);
  PhiloxStream stream(SEED, k, design);
  BayesModel model;
  model.guess = d.guess;
  model.eta_mixture = true;
  BayesSettings settings;
  settings.figure_views = false;
  std::vector<BayesFit> fits;
  Outcome out;
  for (int c = 0; c < CONDITIONS; ++c) {
    std::vector<int> positives;
    for (int i = 0; i < LEVELS; ++i) {
      const double p = d.guess + (1 - d.guess) * sigmoid_cdf(Sigmoid::probit,
                                                            z + levels[static_cast<std::size_t>(i)] -
                                                                d.thresholds[c]);
      positives.push_back(exact_binomial_draw(exact_binomial(p, TRIALS), &stream));
    }
    fits.push_back(bayes_fit(levels, trials, positives, criterion, model, settings));
    const BayesFit& f = fits.back();
    if (f.status != BayesStatus::ok) return out;
    const CredibleSummary& s = f.threshold.interval;
    if (s.lower95 <= d.thresholds[c] && d.thresholds[c] <= s.upper95) ++out.covered;
  }
  std::vector<const BayesFit*> pointers;
  for (const BayesFit& f : fits) pointers.push_back(&f);
  const BayesEquality e = bayes_equality(pointers, EqualParameter::threshold);
  if (!e.made) return out;
  out.made = true;
  out.log10_bf = e.log10_bayes_factor;
  out.probability = e.probability_equal;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int tables = argc > 1 ? std::atoi(argv[1]) : 500;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 3;
  std::printf("joint_bayes_simulation: %d tables per design, %d threads\n", tables, threads);
  std::printf("four conditions, 7 levels -1.5..1.5, %d trials each; slope 1 in every condition\n\n",
              TRIALS);
  for (std::size_t design = 0; design < std::size(DESIGNS); ++design) {
    const Design& d = DESIGNS[design];
    std::vector<Outcome> outcomes(static_cast<std::size_t>(tables));
    parallel_for(tables, threads, [&](int k) {
      outcomes[static_cast<std::size_t>(k)] = simulate_table(d, design, static_cast<std::uint64_t>(k));
    });
    int made = 0, favours = 0, covered = 0;
    double bf_sum = 0, bf_square = 0, p_sum = 0;
    for (const Outcome& o : outcomes) {
      if (!o.made) continue;
      ++made;
      favours += o.log10_bf > 0;
      bf_sum += o.log10_bf;
      bf_square += o.log10_bf * o.log10_bf;
      p_sum += o.probability;
      covered += o.covered;
    }
    const double mean = bf_sum / made;
    const double se = std::sqrt((bf_square / made - mean * mean) / made);
    std::printf("%s: %d of %d tables with a factor\n", d.name, made, tables);
    std::printf("  mean log10 BF (equal against different) %+.3f (standard error %.3f); "
                "favours equality in %5.1f %%; mean P(equal) %.3f\n",
                mean, se, 100.0 * favours / made, p_sum / made);
    std::printf("  each condition's 95 %% threshold interval covers %5.2f %%\n\n",
                100.0 * covered / (CONDITIONS * made));
    std::fflush(stdout);
  }
  return 0;
}
