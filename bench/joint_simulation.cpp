// The joint models of --shared and --test-equal, simulated with known
// truth: tables of one observer's four conditions drawn from psychometric
// functions with the same slope, each fitted and tested as the ML method
// does (each condition's own fit as the start, ml/joint_model.h and
// bootstrap/joint_test.h), counting
// - under equal thresholds, how often the likelihood-ratio test rejects at
//   5 % by its bootstrap and by its asymptotic p-value, and the mean
//   p-value (a uniform p-value rejects in 5 % and has mean 0.5); with the
//   slope shared and with one slope per condition;
// - with different thresholds, how often it rejects (its power);
// - how often each condition's 95 % threshold interval holds the true
//   threshold, with the slope shared (the joint model's bootstrap) and
//   with each condition fitted alone (the same bootstrap with nothing
//   shared), and the mean width of the intervals of the two.
//
//   joint_simulation [tables per design] [threads] [simulations]
//
// (defaults 2000, 3 and 1000).  The designs: four conditions, 7 levels
// from -1.5 to 1.5 in steps of 0.5, 40 trials at each, the truth
// P_c(x) = g + (1 - g) Phi(x - t_c), yes/no (g = 0, criterion 0.5) or 2AFC
// (g = 0.5, criterion 0.75, the threshold where P_c = 0.75).  Table k of a
// design is drawn from stream k, substream the design's, and its
// simulations are seeded by k: the figures are the same on any number of
// threads.  The Monte Carlo standard error of a rejection rate of 5 % over
// 2000 tables is 0.49 points; of a coverage of 95 %, over the 8000
// conditions of 2000 tables, some 0.25 points (the conditions of a table
// are not independent under a shared slope).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bootstrap/exact_binomial.h"
#include "bootstrap/joint_test.h"
#include "bootstrap/philox.h"
#include "distributions/sigmoid.h"
#include "ml/joint_model.h"
#include "ml/ml_fit.h"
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
  bool fitted = false;
  // [0] slope shared, [1] one per condition.
  double bootstrap_p[2] = {NAN, NAN}, asymptotic_p[2] = {NAN, NAN};
  int covered[2] = {0, 0};  // conditions whose 95 % interval holds the truth: shared, alone
  double width[2] = {0, 0};  // summed widths of the 95 % intervals
};

Outcome simulate_table(const Design& d, std::uint64_t design, std::uint64_t k, int simulations) {
  const double criterion = d.guess == 0 ? 0.5 : 0.75;
  // The truth's z at the criterion: Phi(z) = (criterion - g) / (1 - g).
  const double z = sigmoid_quantile(Sigmoid::probit, (criterion - d.guess) / (1 - d.guess));
  std::vector<double> levels;
  for (int i = 0; i < LEVELS; ++i) levels.push_back(-1.5 + 0.5 * i);
  const std::vector<int> trials(LEVELS, TRIALS);
  std::vector<std::vector<int>> positives(CONDITIONS);
  PhiloxStream stream(SEED, k, design);
  for (int c = 0; c < CONDITIONS; ++c)
    for (int i = 0; i < LEVELS; ++i) {
      // Threshold t_c: the truth's argument is z + (x - t_c).
      const double p = d.guess + (1 - d.guess) * sigmoid_cdf(Sigmoid::probit,
                                                            z + levels[static_cast<std::size_t>(i)] -
                                                                d.thresholds[c]);
      positives[static_cast<std::size_t>(c)].push_back(
          exact_binomial_draw(exact_binomial(p, TRIALS), &stream));
    }
  MlModel model;
  model.guess = d.guess;
  std::vector<MlJointCondition> conditions;
  MlJointPoint start;
  Outcome out;
  for (int c = 0; c < CONDITIONS; ++c) {
    const std::vector<int>& y = positives[static_cast<std::size_t>(c)];
    const MlFit f = ml_fit(levels, trials, y, model, criterion);
    if (f.status != MlStatus::converged) return out;
    conditions.push_back(MlJointCondition{levels, trials, y, criterion});
    start.threshold.push_back(f.threshold);
    start.slope.push_back(f.slope);
    start.lapse.push_back(f.lapse);
  }
  const unsigned models[2] = {ML_SHARED_SLOPE, 0u};
  for (int m = 0; m < 2; ++m) {
    const MlJointFit fit = ml_joint_fit(conditions, model, models[m], start);
    if (!fit.converged) return out;
    const MlEqualityTest t = ml_equality_test(conditions, model, models[m], ML_SHARED_THRESHOLD,
                                              fit, simulations, k, 1, 1);
    if (!t.usable) return out;
    out.bootstrap_p[m] = t.bootstrap_p;
    out.asymptotic_p[m] = t.asymptotic_p;
    const MlJointSpread s = ml_joint_spread(conditions, model, models[m], fit, simulations, k, 0, 1);
    for (int c = 0; c < CONDITIONS; ++c) {
      const MlSummary& th = s.threshold[static_cast<std::size_t>(c)];
      if (th.lower95 <= d.thresholds[c] && d.thresholds[c] <= th.upper95) ++out.covered[m];
      out.width[m] += th.upper95 - th.lower95;
    }
  }
  out.fitted = true;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int tables = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 3;
  const int simulations = argc > 3 ? std::atoi(argv[3]) : 1000;
  std::printf("joint_simulation: %d tables per design, %d simulations each, %d threads\n",
              tables, simulations, threads);
  std::printf("four conditions, 7 levels -1.5..1.5, %d trials each; slope 1 in every condition\n\n",
              TRIALS);
  for (std::size_t design = 0; design < std::size(DESIGNS); ++design) {
    const Design& d = DESIGNS[design];
    std::vector<Outcome> outcomes(static_cast<std::size_t>(tables));
    parallel_for(tables, threads, [&](int k) {
      outcomes[static_cast<std::size_t>(k)] =
          simulate_table(d, design, static_cast<std::uint64_t>(k), simulations);
    });
    int fitted = 0, rejected[2] = {0, 0}, rejected_asymptotic[2] = {0, 0}, covered[2] = {0, 0};
    double p_sum[2] = {0, 0}, width[2] = {0, 0};
    for (const Outcome& o : outcomes) {
      if (!o.fitted) continue;
      ++fitted;
      for (int m = 0; m < 2; ++m) {
        rejected[m] += o.bootstrap_p[m] <= 0.05;
        rejected_asymptotic[m] += o.asymptotic_p[m] <= 0.05;
        p_sum[m] += o.bootstrap_p[m];
        covered[m] += o.covered[m];
        width[m] += o.width[m];
      }
    }
    std::printf("%s: %d of %d tables fitted\n", d.name, fitted, tables);
    const char* names[2] = {"slope shared", "slope per condition"};
    for (int m = 0; m < 2; ++m)
      std::printf("  %-20s rejects at 5 %%: bootstrap %5.2f %%, asymptotic %5.2f %%; mean "
                  "bootstrap p %.3f\n",
                  names[m], 100.0 * rejected[m] / fitted, 100.0 * rejected_asymptotic[m] / fitted,
                  p_sum[m] / fitted);
    for (int m = 0; m < 2; ++m)
      std::printf("  %-20s 95 %% threshold intervals cover %5.2f %%, mean width %.4f\n",
                  names[m], 100.0 * covered[m] / (CONDITIONS * fitted),
                  width[m] / (CONDITIONS * fitted));
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}
