// The Bayes factor of equal thresholds (bayes/bayes_equality.h), simulated
// with known truth: tables of one observer's four conditions drawn from
// psychometric functions with the same slope, each condition fitted by the
// Bayesian method's default model (the lapse rate free, eta 0 or free as
// the data weigh them, the guess rate fixed at the truth's), counting
// - the mean log10 BF of equal thresholds against different, the share of
//   tables in which it favours equality (BF > 1) and the mean posterior
//   probability of equality at prior odds 1, under equal thresholds and
//   with thresholds that differ;
// - how often each condition's 95 % threshold interval holds the truth,
//   fitted alone and with the width shared (bayes/bayes_shared.h), the mean
//   widths of both, and how often the shared gradient's 95 % interval holds
//   the truth's (1).
//
//   joint_bayes_simulation [tables per design] [threads] [truth]
//
// (defaults 500 and 3; with truth, the lapse rate and eta fixed at the
// truth's 0, else the default model).  The designs are those of joint_simulation: four
// conditions, 7 levels from -1.5 to 1.5 in steps of 0.5, 40 trials at each,
// the truth P_c(x) = g + (1 - g) Phi(x - t_c), yes/no (g = 0, criterion 0.5)
// or 2AFC (g = 0.5, criterion 0.75).  Table k of a design is drawn from
// stream k, substream the design's: the figures are the same on any number
// of threads.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bayes/bayes_equality.h"
#include "bayes/bayes_fit.h"
#include "bayes/bayes_problem.h"
#include "bayes/bayes_shared.h"
#include "bayes/psychometric.h"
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
  int covered = 0, covered_shared = 0;  // conditions whose 95 % interval holds the truth
  double width = 0, width_shared = 0;  // summed widths of the intervals
  bool shared_made = false, gradient_covered = false;
  double gradient = NAN;  // the shared gradient's posterior median
  int width_covered = 0;  // conditions whose own 95 % interval of w holds the truth's
};

// With truth_model, the lapse rate fixed at the truth's 0 and eta at 0.
Outcome simulate_table(const Design& d, std::uint64_t design, std::uint64_t k, bool truth_model) {
  const double criterion = d.guess == 0 ? 0.5 : 0.75;
  const double z = sigmoid_quantile(Sigmoid::probit, (criterion - d.guess) / (1 - d.guess));
  std::vector<double> levels;
  for (int i = 0; i < LEVELS; ++i) levels.push_back(-1.5 + 0.5 * i);
  const std::vector<int> trials(LEVELS, TRIALS);
  PhiloxStream stream(SEED, k, design);
  BayesModel model;
  model.guess = d.guess;
  model.eta_mixture = true;
  if (truth_model) {
    model.fit_lapse = false;
    model.fit_eta = false;
  }
  BayesSettings settings;
  settings.figure_views = false;
  std::vector<BayesFit> fits;
  std::vector<BayesProblem> problems(CONDITIONS);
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
    out.width += s.upper95 - s.lower95;
    const double truth_width = sigmoid_scale(Sigmoid::probit).span;
    out.width_covered += f.width.interval.lower95 <= truth_width && truth_width <= f.width.interval.upper95;
    if (prepare_bayes_problem(levels, trials, positives, criterion, model,
                              problems[static_cast<std::size_t>(c)]) != BayesStatus::ok)
      return out;
  }
  std::vector<const BayesFit*> pointers;
  for (const BayesFit& f : fits) pointers.push_back(&f);
  std::vector<const BayesProblem*> problem_pointers;
  for (const BayesProblem& p : problems) problem_pointers.push_back(&p);
  const BayesSharedFit shared = bayes_shared_fit(problem_pointers, pointers, BAYES_SHARED_WIDTH, 1);
  if (shared.made) {
    out.shared_made = true;
    for (int c = 0; c < CONDITIONS; ++c) {
      const CredibleSummary& s = shared.threshold[static_cast<std::size_t>(c)].interval;
      if (s.lower95 <= d.thresholds[c] && d.thresholds[c] <= s.upper95) ++out.covered_shared;
      out.width_shared += s.upper95 - s.lower95;
    }
    // The truth's width: the probit's span over its slope 1.
    const double w = sigmoid_scale(Sigmoid::probit).span;
    out.gradient_covered = shared.width.interval.lower95 <= w && w <= shared.width.interval.upper95;
    out.gradient = w / shared.width.interval.median;
  }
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
  const bool truth_model = argc > 3 && std::string(argv[3]) == "truth";
  std::printf("joint_bayes_simulation: %d tables per design, %d threads; %s\n", tables, threads,
              truth_model ? "the lapse rate and eta fixed at the truth's 0"
                          : "the default model (lapse rate free, eta 0 or free)");
  std::printf("four conditions, 7 levels -1.5..1.5, %d trials each; slope 1 in every condition\n\n",
              TRIALS);
  for (std::size_t design = 0; design < std::size(DESIGNS); ++design) {
    const Design& d = DESIGNS[design];
    std::vector<Outcome> outcomes(static_cast<std::size_t>(tables));
    parallel_for(tables, threads, [&](int k) {
      outcomes[static_cast<std::size_t>(k)] = simulate_table(d, design, static_cast<std::uint64_t>(k), truth_model);
    });
    int made = 0, favours = 0, covered = 0, shared_made = 0, covered_shared = 0, gradient = 0;
    double width = 0, width_shared = 0, gradient_sum = 0;
    int width_covered = 0;
    double bf_sum = 0, bf_square = 0, p_sum = 0;
    for (const Outcome& o : outcomes) {
      if (!o.made) continue;
      ++made;
      favours += o.log10_bf > 0;
      bf_sum += o.log10_bf;
      bf_square += o.log10_bf * o.log10_bf;
      p_sum += o.probability;
      covered += o.covered;
      width += o.width;
      width_covered += o.width_covered;
      if (!o.shared_made) continue;
      ++shared_made;
      covered_shared += o.covered_shared;
      width_shared += o.width_shared;
      gradient += o.gradient_covered;
      gradient_sum += o.gradient;
    }
    const double mean = bf_sum / made;
    const double se = std::sqrt((bf_square / made - mean * mean) / made);
    std::printf("%s: %d of %d tables with a factor\n", d.name, made, tables);
    std::printf("  mean log10 BF (equal against different) %+.3f (standard error %.3f); "
                "favours equality in %5.1f %%; mean P(equal) %.3f\n",
                mean, se, 100.0 * favours / made, p_sum / made);
    std::printf("  each condition's 95 %% threshold interval, fitted alone: covers %5.2f %%, "
                "mean width %.4f; its width's covers %5.2f %%\n",
                100.0 * covered / (CONDITIONS * made), width / (CONDITIONS * made),
                100.0 * width_covered / (CONDITIONS * made));
    std::printf("  with the width shared (%d tables): covers %5.2f %%, mean width %.4f; the "
                "shared gradient's covers %5.2f %%, its mean median %.3f (the truth's 1)\n\n",
                shared_made, 100.0 * covered_shared / (CONDITIONS * shared_made),
                width_shared / (CONDITIONS * shared_made), 100.0 * gradient / shared_made,
                gradient_sum / shared_made);
    std::fflush(stdout);
  }
  return 0;
}
