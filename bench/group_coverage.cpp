// The coverage of the group of observers' intervals of the mean difference,
// simulated with known truth, for 5, 10 and 20 observers, without and with
// a true spread between observers.
//
//   group_coverage full [experiments] [threads] [replications]
//   group_coverage normal [experiments] [threads]
//
// full: each observer's two conditions are drawn as data (yes/no, 7 levels
// -1.5 to 1.5 in steps of 0.5, 40 trials each, P(x) = Phi(x - t)), with the
// observer's threshold t_i ~ N(0, 0.15^2) in the first condition and
// t_i + d_i in the second, d_i ~ N(mu, tau^2), mu = 0.3, tau 0 or 0.2 (an
// observer's own SD of its difference is some 0.25); every set is fitted,
// simulated and each observer's pair compared by the method as the program
// does (MethodRun), and the group formed from them (the ML bootstrap with
// the replications given, default 200).  normal: the group's layer alone,
// each observer's difference observed as y_i ~ N(d_i, s_i^2) with s_i
// drawn uniform on [0.15, 0.35] and known, the likelihoods normal, for
// many more experiments (the same REML and hierarchical model).
//
// For each design it prints the share of experiments whose 95 % and 90 %
// intervals of the group's mean hold the true mu: the ML random-effects
// (Hartung-Knapp) and plain means, and the Bayesian posterior of mu; with
// the binomial standard error of a 95 % share.  The draws come from the
// counter-based generator, stream = the experiment's number, substream =
// the design's: the figures are the same for any number of threads.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bayes/observer_group.h"
#include "bootstrap/philox.h"
#include "distributions/sigmoid.h"
#include "methods/method.h"
#include "ml/group_means.h"
#include "parallel/parallel_for.h"

using namespace tarnwick;

namespace {

constexpr std::uint64_t SEED = 20270104;
constexpr int LEVELS = 7;
constexpr int TRIALS = 40;
constexpr double MU = 0.3;
constexpr double BASE_SD = 0.15;
constexpr double SPAN = 3.0;  // of the levels

struct Design {
  int observers;
  double tau;
};
constexpr Design DESIGNS[] = {{5, 0.0}, {5, 0.2}, {10, 0.0}, {10, 0.2}, {20, 0.0}, {20, 0.2}};

double normal_draw(PhiloxStream& random) {
  // Box-Muller, the cosine half.
  const double u = random.next_uniform(), v = random.next_uniform();
  return std::sqrt(-2.0 * std::log(1.0 - u)) * std::cos(2.0 * M_PI * v);
}

double phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

DataSet draw_set(double threshold, PhiloxStream& random) {
  DataSet s{};
  s.level_count = LEVELS;
  s.criterion = 0.5f;
  s.double_criterion = 0.5;
  for (int i = 0; i < LEVELS; ++i) {
    const double x = -1.5 + 0.5 * i;
    const double p = sigmoid_cdf(Sigmoid::probit, x - threshold);
    int y = 0;
    for (int t = 0; t < TRIALS; ++t) y += random.next_uniform() < p ? 1 : 0;
    s.levels[i] = static_cast<float>(x);
    s.double_levels[i] = x;
    s.trials[i] = TRIALS;
    s.positives[i] = y;
  }
  return s;
}

struct Covered {
  bool answered = false;
  bool c95 = false, c90 = false;
};
Covered covered(const GroupMean& m) {
  Covered c;
  c.answered = m.lower95.finite() && m.upper95.finite();
  c.c95 = m.lower95.value() <= MU && MU <= m.upper95.value();
  c.c90 = m.lower90.value() <= MU && MU <= m.upper90.value();
  return c;
}

// One experiment: the random-effects, plain and Bayesian means' coverage.
struct Outcome {
  Covered random_effects, plain, bayes;
};

// The full pipeline of one method.
std::optional<ObserverGroup> full_group(const char* method, const Design& d, int experiment,
                                        int design, int replications) {
  PhiloxStream random(SEED, static_cast<std::uint64_t>(experiment),
                      static_cast<std::uint64_t>(design));
  std::vector<DataSet> sets;
  for (int i = 0; i < d.observers; ++i) {
    const double base = BASE_SD * normal_draw(random);
    const double difference = MU + d.tau * normal_draw(random);
    sets.push_back(draw_set(base, random));
    sets.push_back(draw_set(base + difference, random));
  }
  ModelOptions options;
  RunSettings settings;
  settings.seed = static_cast<std::int32_t>(experiment + 1);
  settings.replications = replications;
  settings.threads = 1;
  settings.sets = static_cast<int>(sets.size());
  const std::unique_ptr<MethodRun> run = find_method(method)->start(options, settings);
  std::vector<bool> fitted(sets.size());
  for (std::size_t k = 0; k < sets.size(); ++k) {
    const SetFit f = run->fit(sets[k], static_cast<int>(k), 1);
    fitted[k] = !f.no_fit && f.simulable;
  }
  for (std::size_t k = 0; k < sets.size(); ++k)
    if (fitted[k]) run->simulate(static_cast<int>(k), nullptr, 1);
  std::vector<std::pair<int, int>> pairs;
  std::vector<Comparison> comparisons;
  for (int i = 0; i < d.observers; ++i) {
    if (!fitted[2 * i] || !fitted[2 * i + 1]) continue;
    PairResult r = run->compare(2 * i, 2 * i + 1, nullptr, 1);
    const Spread& s = r.comparison.spread[THRESHOLD];
    if (r.comparison.status != Comparison::Status::complete || !(s.sd.value() > 0)) continue;
    pairs.emplace_back(2 * i, 2 * i + 1);
    comparisons.push_back(std::move(r.comparison));
  }
  if (pairs.size() < 3) return std::nullopt;
  std::vector<const Comparison*> pointers;
  for (const Comparison& c : comparisons) pointers.push_back(&c);
  return run->group(pairs, pointers, SPAN);
}

Outcome run_full(const Design& d, int experiment, int design, int replications) {
  Outcome o;
  if (const auto g = full_group("ml", d, experiment, design, replications)) {
    o.random_effects = covered(g->mean);
    if (g->plain) o.plain = covered(*g->plain);
  }
  if (const auto g = full_group("bayes", d, experiment, design, replications))
    o.bayes = covered(g->mean);
  return o;
}

Outcome run_normal(const Design& d, int experiment, int design) {
  PhiloxStream random(SEED, static_cast<std::uint64_t>(experiment),
                      static_cast<std::uint64_t>(design) + 100);
  std::vector<double> y, s;
  for (int i = 0; i < d.observers; ++i) {
    const double difference = MU + d.tau * normal_draw(random);
    const double sd = 0.15 + 0.2 * random.next_uniform();
    y.push_back(difference + sd * normal_draw(random));
    s.push_back(sd);
  }
  Outcome o;
  const ObserverGroup g = ml_group_means(y, s);
  o.random_effects = covered(g.mean);
  if (g.plain) o.plain = covered(*g.plain);
  const GroupRange range = group_range(y, s, SPAN);
  const double h = (range.high - range.low) / range.cells;
  std::vector<std::vector<double>> likelihoods;
  for (std::size_t i = 0; i < y.size(); ++i) {
    std::vector<double> m(static_cast<std::size_t>(range.cells));
    for (int j = 0; j < range.cells; ++j)
      m[static_cast<std::size_t>(j)] = phi((range.low + (j + 1) * h - y[i]) / s[i]) -
                                       phi((range.low + j * h - y[i]) / s[i]);
    likelihoods.push_back(std::move(m));
  }
  const GroupPosterior p = group_posterior(likelihoods, range, SPAN);
  if (p.ok) {
    GroupMean m;
    m.lower95 = Real::of_double(p.mu.lower95);
    m.upper95 = Real::of_double(p.mu.upper95);
    m.lower90 = Real::of_double(p.mu.lower90);
    m.upper90 = Real::of_double(p.mu.upper90);
    o.bayes = covered(m);
  }
  return o;
}

void print_share(const char* name, const std::vector<Outcome>& outcomes, Covered Outcome::*which) {
  int answered = 0, c95 = 0, c90 = 0;
  for (const Outcome& o : outcomes) {
    const Covered& c = o.*which;
    if (!c.answered) continue;
    ++answered;
    c95 += c.c95;
    c90 += c.c90;
  }
  if (answered == 0) return;
  const double share95 = 100.0 * c95 / answered, share90 = 100.0 * c90 / answered;
  std::printf("  %-22s 95 %%: %5.1f %%   90 %%: %5.1f %%   (%d answered; SE of a 95 %% share %.1f)\n",
              name, share95, share90, answered, 100.0 * std::sqrt(0.95 * 0.05 / answered));
}

}  // namespace

int main(int argc, char** argv) {
  const bool full = argc > 1 && std::strcmp(argv[1], "full") == 0;
  if (argc < 2 || (!full && std::strcmp(argv[1], "normal") != 0)) {
    std::fprintf(stderr, "usage: group_coverage full|normal [experiments] [threads] [replications]\n");
    return 1;
  }
  const int experiments = argc > 2 ? std::atoi(argv[2]) : (full ? 400 : 10000);
  const int threads = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, 64) : 3;
  const int replications = argc > 4 ? std::atoi(argv[4]) : 200;
  std::printf("Coverage of the group mean's intervals, %s, %d experiments per design, mu = %g%s\n",
              full ? "the whole pipeline from data" : "normal likelihoods of known SD",
              experiments, MU, full ? "" : ", observers' SDs uniform on [0.15, 0.35]");
  if (full) std::printf("(ML bootstrap of %d replications)\n", replications);
  for (int design = 0; design < static_cast<int>(std::size(DESIGNS)); ++design) {
    const Design& d = DESIGNS[design];
    std::vector<Outcome> outcomes(static_cast<std::size_t>(experiments));
    parallel_for(outcomes.size(), threads, [&](std::size_t e) {
      outcomes[e] = full ? run_full(d, static_cast<int>(e), design, replications)
                         : run_normal(d, static_cast<int>(e), design);
    });
    std::printf("\n%d observers, tau = %g\n", d.observers, d.tau);
    print_share("ml random-effects", outcomes, &Outcome::random_effects);
    print_share("ml plain mean", outcomes, &Outcome::plain);
    print_share("bayes mu", outcomes, &Outcome::bayes);
    std::fflush(stdout);
  }
  return 0;
}
