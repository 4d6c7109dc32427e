// The coverage of the Bayesian method's intervals, simulated with known
// truth: pairs of data sets drawn from one psychometric function (no
// difference between the two conditions), each pair fitted by each model
// asked for and compared, counting how often the intervals of the
// threshold's difference hold the true difference, 0, and how the
// posterior probability that the difference is positive spreads (under no
// difference it should be uniform on [0, 1]), and how often each set's
// threshold interval holds the true threshold.
//
//   bayes_coverage [pairs per design] [threads] [model ...]
//
// (defaults 2000, 6 and the models mixture, psignifit, binomial, fixed).
// Models:
//   mixture    the default priors: eta = 0 or eta free, weighed by the data
//   mixture:A,B  the same with the Beta(A, B) density beside eta = 0 in
//              place of Beta(1, 10) (the alternatives that were weighed)
//   psignifit  psignifit 4's priors, eta always free under Beta(1, 10)
//   binomial   eta = 0 (--overdispersion off)
//   fixed      the guess and lapse rates fixed at the truth, eta = 0
//
// Every design has 7 levels, -1.5 to 1.5 in steps of 0.5, the same number
// of trials at each, and the true function
//
//   P(x) = g + (1 - g - l) Phi(x / s)
//
// (threshold where P is the criterion: 0.5 for yes/no, 0.75 for 2AFC).
// Yes/no designs are fitted with the guess and lapse rates free, 2AFC
// designs with g = 1/2 and the lapse rate free.  The positives are binomial,
// or beta-binomial with dispersion eta (each level's rate drawn from the
// Beta law of mean P whose variance is eta^2 P (1 - P), by Polya's urn:
// trial t positive with probability (P nu + k) / (nu + t), k the positives
// before it, nu = 1 / eta^2 - 1).  The draws come from the counter-based
// generator, stream = the pair's number within its design, substream = the
// design's, so that the figures are reproduced exactly for any thread count.
//
// For each design and model it prints the share of pairs whose 95 % and
// 90 % intervals of the difference hold 0, the shares of P(D > 0) below
// 0.025 and above 0.975, the Kolmogorov distance of P(D > 0) from the
// uniform law, the mean reported SD of the difference over the SD of the
// differences of the posterior medians, the share of sets whose 95 %
// interval of the threshold holds the truth, for the mixture the mean
// posterior probability of eta = 0, and the means of the posterior medians
// of the nuisance parameters, the lapse rate, the guess rate (of yes/no
// designs; 2AFC's is fixed at 1/2) and eta (true values 0 but for the
// designs named by them): where they sit away from the truth, their
// uncertainty widens the threshold's interval.  The Monte Carlo standard error of a
// coverage of 95 % over 2000 pairs is 0.49 points.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bayes/bayes_difference.h"
#include "bayes/bayes_fit.h"
#include "bootstrap/philox.h"
#include "distributions/sigmoid.h"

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
};

constexpr Design DESIGNS[] = {
    {"yes/no, 20 trials", 0, 20, 1.0, 0.0, 0.0},
    {"yes/no, 40", 0, 40, 1.0, 0.0, 0.0},
    {"yes/no, 100", 0, 100, 1.0, 0.0, 0.0},
    {"2AFC, 40", 2, 40, 1.0, 0.0, 0.0},
    {"steep 2AFC, 20", 2, 20, 0.3, 0.0, 0.0},
    {"yes/no, lapse 0.03, 40", 0, 40, 1.0, 0.03, 0.0},
    {"yes/no, eta 0.2, 40", 0, 40, 1.0, 0.0, 0.2},
};

enum class Kind { mixture, psignifit, binomial, fixed };

struct Model {
  Kind kind;
  double slab_a = 1.0, slab_b = 10.0;  // eta's Beta density (mixture)
};

struct Set {
  std::vector<double> levels;
  std::vector<int> trials, positives;
};

double guess_of(const Design& d) { return d.alternatives > 0 ? 1.0 / d.alternatives : 0.0; }
double criterion_of(const Design& d) { return d.alternatives > 0 ? 0.75 : 0.5; }

double true_threshold(const Design& d) {
  const double g = guess_of(d);
  return d.spread * sigmoid_quantile(Sigmoid::probit, (criterion_of(d) - g) / (1.0 - g - d.lapse));
}

Set draw_set(const Design& d, PhiloxStream& random) {
  Set s;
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
    s.levels.push_back(static_cast<float>(x));
    s.trials.push_back(d.trials);
    s.positives.push_back(y);
  }
  return s;
}

BayesFit fit_set(const Design& d, const Set& s, const Model& model) {
  BayesModel m;
  m.eta_a = model.slab_a;
  m.eta_b = model.slab_b;
  m.sigmoid = Sigmoid::probit;
  m.fit_guess = d.alternatives == 0;
  m.guess = guess_of(d);
  m.fit_lapse = true;
  m.fit_eta = model.kind == Kind::psignifit || model.kind == Kind::mixture;
  if (model.kind == Kind::fixed) {
    m.fit_guess = false;
    m.fit_lapse = false;
    m.lapse = d.lapse;
  }
  m.eta_mixture = model.kind == Kind::mixture;
  return bayes_fit(s.levels, s.trials, s.positives, criterion_of(d), m);
}

struct PairOutcome {
  bool ok = false;
  double lower95, upper95, lower90, upper90, median, sd, positive;
  bool set_covered[2];
  double binomial_weight;
  double lapse_median, guess_median, eta_median;  // of the two sets
};

PairOutcome run_pair(const Design& d, int design, int pair, const Model& model) {
  PhiloxStream random(SEED, static_cast<std::uint64_t>(pair), static_cast<std::uint64_t>(design));
  const Set a = draw_set(d, random), b = draw_set(d, random);
  const BayesFit fa = fit_set(d, a, model), fb = fit_set(d, b, model);
  PairOutcome o;
  if (fa.status != BayesStatus::ok || fb.status != BayesStatus::ok) return o;
  const BayesDifference diff = marginal_difference(fa.threshold.marginal, fb.threshold.marginal);
  o.ok = true;
  o.lower95 = diff.interval.lower95;
  o.upper95 = diff.interval.upper95;
  o.lower90 = diff.interval.lower90;
  o.upper90 = diff.interval.upper90;
  o.median = diff.interval.median;
  o.sd = diff.sd;
  o.positive = diff.probability_positive;
  const double t = true_threshold(d);
  const BayesFit* fits[2] = {&fa, &fb};
  for (int k = 0; k < 2; ++k)
    o.set_covered[k] = fits[k]->threshold.interval.lower95 <= t && t <= fits[k]->threshold.interval.upper95;
  o.lapse_median = 0.5 * (fa.lapse.interval.median + fb.lapse.interval.median);
  o.guess_median = 0.5 * (fa.guess.interval.median + fb.guess.interval.median);
  o.eta_median = 0.5 * (fa.eta.interval.median + fb.eta.interval.median);
  o.binomial_weight = model.kind == Kind::mixture ? 0.5 * (fa.binomial_weight + fb.binomial_weight) : NAN;
  return o;
}

const char* const KIND_NAMES[] = {"mixture", "psignifit", "binomial", "fixed"};

std::string model_name(const Model& m) {
  std::string name = KIND_NAMES[static_cast<int>(m.kind)];
  if (m.kind == Kind::mixture && (m.slab_a != 1.0 || m.slab_b != 10.0)) {
    char text[48];
    std::snprintf(text, sizeof text, ":%g,%g", m.slab_a, m.slab_b);
    name += text;
  }
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 6;
  std::vector<Model> models;
  for (int i = 3; i < argc; ++i) {
    bool known = false;
    for (int k = 0; k < 4; ++k)
      if (std::strcmp(argv[i], KIND_NAMES[k]) == 0) {
        models.push_back(Model{static_cast<Kind>(k)});
        known = true;
      }
    Model slab{Kind::mixture};
    if (!known && std::sscanf(argv[i], "mixture:%lf,%lf", &slab.slab_a, &slab.slab_b) == 2 &&
        slab.slab_a > 0 && slab.slab_b > 0) {
      models.push_back(slab);
      known = true;
    }
    if (!known) {
      std::fprintf(stderr, "unknown model %s: mixture, mixture:A,B, psignifit, binomial or fixed\n",
                   argv[i]);
      return 1;
    }
  }
  if (models.empty())
    models = {Model{Kind::mixture}, Model{Kind::psignifit}, Model{Kind::binomial}, Model{Kind::fixed}};
  std::printf("Coverage of the Bayesian intervals, %d pairs per design, no true difference\n",
              pairs);
  std::printf("%-24s %-12s %6s %6s %6s %6s %6s %6s %6s %6s %5s %7s %7s %7s\n", "design", "model",
              "ok", "cov95", "cov90", "P<.025", "P>.975", "KS", "SDrat", "set95", "w0", "lapse50",
              "guess50", "eta50");
  const int design_count = static_cast<int>(sizeof DESIGNS / sizeof DESIGNS[0]);
  for (int di = 0; di < design_count; ++di) {
    const Design& d = DESIGNS[di];
    for (const Model& model : models) {
      std::vector<PairOutcome> out(static_cast<std::size_t>(pairs));
      {
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t)
          workers.emplace_back([&, t] {
            for (int p = t; p < pairs; p += threads) out[static_cast<std::size_t>(p)] = run_pair(d, di, p, model);
          });
      }
      int ok = 0, c95 = 0, c90 = 0, low = 0, high = 0, sets = 0;
      double sd_sum = 0, med_sum = 0, med_sq = 0, w_sum = 0, lapse_sum = 0, guess_sum = 0,
             eta_sum = 0;
      std::vector<double> positive;
      for (const PairOutcome& o : out) {
        if (!o.ok) continue;
        ++ok;
        c95 += o.lower95 <= 0 && 0 <= o.upper95;
        c90 += o.lower90 <= 0 && 0 <= o.upper90;
        low += o.positive < 0.025;
        high += o.positive > 0.975;
        sets += o.set_covered[0] + o.set_covered[1];
        sd_sum += o.sd;
        med_sum += o.median;
        med_sq += o.median * o.median;
        w_sum += o.binomial_weight;
        lapse_sum += o.lapse_median;
        guess_sum += o.guess_median;
        eta_sum += o.eta_median;
        positive.push_back(o.positive);
      }
      std::sort(positive.begin(), positive.end());
      double ks = 0;
      for (std::size_t i = 0; i < positive.size(); ++i) {
        const double n = static_cast<double>(positive.size()), at = static_cast<double>(i);
        ks = std::max({ks, std::fabs(positive[i] - at / n), std::fabs((at + 1) / n - positive[i])});
      }
      const double mean = med_sum / ok;
      const double empirical_sd = std::sqrt((med_sq - ok * mean * mean) / (ok - 1));
      std::printf("%-24s %-12s %6d %6.1f %6.1f %6.1f %6.1f %6.3f %6.2f %6.1f %5.2f %7.3f %7.3f %7.3f\n",
                  d.name, model_name(model).c_str(), ok, 100.0 * c95 / ok, 100.0 * c90 / ok,
                  100.0 * low / ok, 100.0 * high / ok, ks, sd_sum / ok / empirical_sd,
                  50.0 * sets / ok, model.kind == Kind::mixture ? w_sum / ok : NAN, lapse_sum / ok,
                  guess_sum / ok, eta_sum / ok);
      std::fflush(stdout);
    }
  }
  return 0;
}
