// The coverage of the maximum-likelihood method's bootstrap intervals,
// simulated with known truth: pairs of data sets drawn from one
// psychometric function (no difference between the two conditions), each
// pair run through the ML method as the program runs it (the method table's
// row, its fit, its bootstrap and its comparison), counting how often the
// 95 % and 90 % intervals of the threshold's difference hold the true
// difference, 0.
//
//   ml_coverage [pairs per design] [threads] [replications]
//
// (defaults 2000, 6 and 1000).  The designs are those of the Bayesian
// method's simulation: 7 levels, -1.5 to 1.5 in steps of 0.5, the same
// number of trials at each, the true function
//
//   P(x) = g + (1 - g - l) Phi(x / s)
//
// with the threshold where P is the criterion (0.5 for yes/no, 0.75 for
// 2AFC).  Yes/no designs are fitted with the guess rate 0 and the lapse
// rate 0, the design with a lapse rate of 0.03 with the lapse rate fitted,
// 2AFC designs with --afc 2.  The positives are binomial, or beta-binomial
// with dispersion eta (each level's rate drawn from the Beta law of mean P
// whose variance is eta^2 P (1 - P), by Polya's urn: trial t positive with
// probability (P nu + k) / (nu + t), k the positives before it,
// nu = 1 / eta^2 - 1; psignifit 4's eta, the intra-class correlation
// eta^2).  Each design is run by the ML default, by --overdispersion on,
// and where the lapse rate is fixed by --bias-reduction and by both
// options.
//
// The draws come from the counter-based generator (stream = the pair's
// number within its design, substream = the design's), and each pair's
// bootstrap is seeded by its number, so that the figures are reproduced
// exactly for any thread count.  For each design and variant it prints the
// share of pairs answered (both sets fitted), the coverage of the 95 % and
// 90 % intervals among them, the mean reported SD of the difference over
// the SD of the differences of the estimates, and the mean share of
// replicates left out.  The Monte Carlo standard error of a coverage of
// 95 % over 2000 pairs is 0.49 points.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "bootstrap/philox.h"
#include "distributions/sigmoid.h"
#include "methods/method.h"

using namespace tarnwick;

namespace {

constexpr std::uint64_t SEED = 20260834;
constexpr int LEVELS = 7;

struct Design {
  const char* name;
  int alternatives;  // 0 for yes/no
  int trials;
  double spread;     // s
  double lapse;      // l
  double eta;        // 0: binomial
  bool fit_lapse;    // the ML fit's lapse rate fitted
};

constexpr Design DESIGNS[] = {
    {"yes/no, 20 trials per level", 0, 20, 1.0, 0.0, 0.0, false},
    {"yes/no, 40", 0, 40, 1.0, 0.0, 0.0, false},
    {"yes/no, 100", 0, 100, 1.0, 0.0, 0.0, false},
    {"2AFC, 40", 2, 40, 1.0, 0.0, 0.0, false},
    {"steep 2AFC, 20", 2, 20, 0.3, 0.0, 0.0, false},
    {"yes/no, lapse 0.03, 40 (lapse fitted)", 0, 40, 1.0, 0.03, 0.0, true},
    {"overdispersed (eta 0.2), yes/no, 40", 0, 40, 1.0, 0.0, 0.2, false},
};

enum class Variant { standard, overdispersion, bias_reduction, both };
constexpr Variant VARIANTS[] = {Variant::standard, Variant::overdispersion,
                                Variant::bias_reduction, Variant::both};

const char* variant_name(Variant v) {
  switch (v) {
    case Variant::standard: return "ml";
    case Variant::overdispersion: return "ml --overdispersion on";
    case Variant::bias_reduction: return "ml --bias-reduction";
    case Variant::both: return "ml, both options";
  }
  return "";
}

double guess_of(const Design& d) { return d.alternatives > 0 ? 1.0 / d.alternatives : 0.0; }
double criterion_of(const Design& d) { return d.alternatives > 0 ? 0.75 : 0.5; }

DataSet draw_set(const Design& d, PhiloxStream& random) {
  DataSet s{};
  s.resize(LEVELS);
  s.criterion = static_cast<float>(criterion_of(d));
  s.double_criterion = criterion_of(d);
  const double g = guess_of(d);
  for (int i = 0; i < LEVELS; ++i) {
    const double x = -1.5 + 0.5 * i;
    const double p = g + (1.0 - g - d.lapse) * sigmoid_cdf(Sigmoid::probit, x / d.spread);
    int y = 0;
    if (d.eta > 0) {
      const double nu = 1.0 / (d.eta * d.eta) - 1.0;
      for (int t = 0; t < d.trials; ++t) y += random.next_uniform() * (nu + t) < p * nu + y ? 1 : 0;
    } else {
      for (int t = 0; t < d.trials; ++t) y += random.next_uniform() < p ? 1 : 0;
    }
    s.levels[i] = static_cast<float>(x);
    s.double_levels[i] = x;
    s.trials[i] = d.trials;
    s.positives[i] = y;
  }
  return s;
}

struct PairOutcome {
  bool answered = false;
  bool covered95 = false, covered90 = false;
  double difference = 0, sd = 0, dropped = 0;
};

PairOutcome run_pair(const FittingMethod& ml, const Design& d, int design, int pair,
                     Variant variant, int replications) {
  PhiloxStream random(SEED, static_cast<std::uint64_t>(pair), static_cast<std::uint64_t>(design));
  const DataSet a = draw_set(d, random), b = draw_set(d, random);
  ModelOptions options;
  if (d.alternatives > 0) options.guess = guess_of(d);
  options.fit_lapse = d.fit_lapse;
  options.overdispersion = variant == Variant::overdispersion || variant == Variant::both;
  options.bias_reduction = variant == Variant::bias_reduction || variant == Variant::both;
  RunSettings settings;
  settings.seed = static_cast<std::int32_t>(pair + 1);
  settings.replications = replications;
  settings.threads = 1;
  const std::unique_ptr<MethodRun> run = ml.start(options, settings);
  PairOutcome o;
  const SetFit fa = run->fit(a, 0, 1), fb = run->fit(b, 1, 1);
  if (fa.no_fit || fb.no_fit) return o;
  run->simulate(0, nullptr, 1);
  run->simulate(1, nullptr, 1);
  const PairResult result = run->compare(0, 1, nullptr, 1);
  const Comparison& c = result.comparison;
  if (c.status != Comparison::Status::complete) return o;
  const Spread& s = c.spread[THRESHOLD];
  o.answered = true;
  o.covered95 = s.lower95.value() <= 0.0 && 0.0 <= s.upper95.value();
  o.covered90 = s.lower90.value() <= 0.0 && 0.0 <= s.upper90.value();
  o.difference = fb.estimates[THRESHOLD].value() - fa.estimates[THRESHOLD].value();
  o.sd = s.sd.value();
  o.dropped = static_cast<double>(c.without_estimate) / c.replications;
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int threads = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 64) : 6;
  const int replications = argc > 3 ? std::atoi(argv[3]) : 1000;
  const FittingMethod* ml = find_method("ml");
  if (!ml || pairs < 2 || replications < 1) {
    std::fprintf(stderr, "usage: ml_coverage [pairs >= 2] [threads] [replications]\n");
    return 1;
  }
  std::printf("Coverage of the ML bootstrap's intervals of the threshold difference, %d pairs "
              "per design, %d replications, no true difference\n\n",
              pairs, replications);
  std::printf("%-40s %-24s %9s %7s %7s %8s %8s\n", "design", "variant", "answered", "95 %",
              "90 %", "SD ratio", "left out");
  for (int design = 0; design < static_cast<int>(std::size(DESIGNS)); ++design) {
    const Design& d = DESIGNS[design];
    for (const Variant variant : VARIANTS) {
      if ((variant == Variant::bias_reduction || variant == Variant::both) && d.fit_lapse)
        continue;
      std::vector<PairOutcome> outcomes(static_cast<std::size_t>(pairs));
      std::atomic<int> next{0};
      auto work = [&] {
        for (int p = next++; p < pairs; p = next++)
          outcomes[static_cast<std::size_t>(p)] =
              run_pair(*ml, d, design, p, variant, replications);
      };
      {
        std::vector<std::jthread> team;
        for (int t = 1; t < threads; ++t) team.emplace_back(work);
        work();
      }
      int answered = 0, covered95 = 0, covered90 = 0;
      double sum = 0, sum2 = 0, sd = 0, dropped = 0;
      for (const PairOutcome& o : outcomes) {
        if (!o.answered) continue;
        ++answered;
        covered95 += o.covered95;
        covered90 += o.covered90;
        sum += o.difference;
        sum2 += o.difference * o.difference;
        sd += o.sd;
        dropped += o.dropped;
      }
      const double n = answered;
      const double empirical = answered > 1 ? std::sqrt((sum2 - sum * sum / n) / (n - 1)) : NAN;
      std::printf("%-40s %-24s %8.1f%% %7.1f %7.1f %8.2f %7.1f%%\n", d.name,
                  variant_name(variant), 100.0 * answered / pairs, 100.0 * covered95 / n,
                  100.0 * covered90 / n, sd / n / empirical, 100.0 * dropped / n);
      std::fflush(stdout);
    }
  }
  return 0;
}
