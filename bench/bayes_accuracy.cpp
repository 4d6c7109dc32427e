// The accuracy of the Bayesian grid and its run time: for the cases of the
// brute-force reference (tests/reference/bayes_reference.py, its values in
// tests/reference/bayes_expected.csv), each fitted
//   - on the default grid, by the midpoint rule alone;
//   - on the default grid with Richardson's extrapolation from half its
//     nodes (BayesSettings::extrapolate);
//   - on twice the default nodes in every dimension, extrapolated from the
//     default grid: the converged posterior to within a small part of the
//     others' error;
// and for each the worst error of any median or interval end (95 % and
// 90 %) of the threshold, m, w, the gradient, 1/gradient and the free rates
// and eta against the converged fit and against the reference, as a per
// cent of the 95 % interval's width, and the median time of the fit over
// repetitions taken in turns (so that a busy spell of the machine falls on
// all of them).
//
//   bayes_accuracy [repetitions] [M,W,L,G,E]
//
// (default 5 repetitions; M,W,L,G,E the nodes of the extrapolated fit's
// fine pass in place of the default grid's).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bayes/bayes_fit.h"

using namespace tarnwick;

namespace {

const std::string SOURCE = TARNWICK_SOURCE_DIR;

struct Case {
  const char* name;
  const char* data;
  Sigmoid sigmoid;
  bool log_levels;
  double guess;  // < 0: free
  bool fit_lapse;
  double lapse;
  bool fit_eta;
};

// The cases of bayes_reference.py, with the same models.
const Case CASES[] = {
    {"afc2_a_probit", "examples/2afc_observer_a.txt", Sigmoid::probit, false, 0.5, true, 0, true},
    {"afc2_b_probit", "examples/2afc_observer_b.txt", Sigmoid::probit, false, 0.5, true, 0, true},
    {"afc2_b_logit_binomial", "examples/2afc_observer_b.txt", Sigmoid::logit, false, 0.5, true, 0,
     false},
    {"afc4_gumbel", "tests/reference/bayes_data/afc4.txt", Sigmoid::gumbel, false, 0.25, true, 0,
     true},
    {"yesno_baseline_reverse_gumbel", "examples/baseline.txt", Sigmoid::reverse_gumbel, false, -1,
     true, 0, true},
    {"yesno_adapted_cauchy", "examples/adapted.txt", Sigmoid::cauchy, false, -1, true, 0, false},
    {"weibull_2afc", "tests/reference/bayes_data/weibull_contrast.txt", Sigmoid::gumbel, true, 0.5,
     true, 0, true},
    {"yesno_overdispersed_logit", "tests/reference/bayes_data/overdispersed.txt", Sigmoid::logit,
     false, 0.0, false, 0.0, true},
    {"separated_probit", "tests/reference/bayes_data/separated.txt", Sigmoid::probit, false, 0.0,
     true, 0, false},
    {"step_2afc_probit", "tests/reference/bayes_data/step_2afc.txt", Sigmoid::probit, false, 0.5,
     true, 0, false},
    {"yesno_baseline_probit", "examples/baseline.txt", Sigmoid::probit, false, 0.0, false, 0.0,
     false},
    {"yesno_adapted_probit", "examples/adapted.txt", Sigmoid::probit, false, 0.0, false, 0.0,
     false},
};

struct Data {
  std::vector<double> levels;
  std::vector<int> trials, positives;
  double criterion = 0.0;
};

Data read_data(const std::string& path) {
  std::ifstream in(path);
  Data d;
  std::string line;
  std::getline(in, line);
  std::istringstream head(line);
  int count = 0;
  head >> count >> d.criterion;
  for (int i = 0; i < count && std::getline(in, line); ++i) {
    std::istringstream row(line);
    float level;
    int n, y;
    row >> level >> n >> y;
    d.levels.push_back(level);
    d.trials.push_back(n);
    d.positives.push_back(y);
  }
  return d;
}

BayesModel model_of(const Case& c) {
  BayesModel m;
  m.sigmoid = c.sigmoid;
  m.scale = c.log_levels ? LevelScale::logarithmic : LevelScale::linear;
  m.fit_guess = c.guess < 0;
  m.guess = c.guess < 0 ? 0.0 : c.guess;
  m.fit_lapse = c.fit_lapse;
  m.lapse = c.lapse;
  m.fit_eta = c.fit_eta;
  return m;
}

const char* const QUANTITIES[] = {"threshold", "midpoint", "width", "gradient",
                                  "inverse_gradient", "lapse", "guess", "eta"};
constexpr int QUANTITY_COUNT = sizeof QUANTITIES / sizeof QUANTITIES[0];

const BayesEstimate& estimate_of(const BayesFit& f, int q) {
  const BayesEstimate* e[] = {&f.threshold, &f.midpoint, &f.width, &f.gradient,
                              &f.inverse_gradient, &f.lapse, &f.guess, &f.eta};
  return *e[q];
}

const CredibleSummary& summary_of(const BayesFit& f, int q) { return estimate_of(f, q).interval; }

// The worst distance of a's median and interval ends from b's, as a per
// cent of b's 95 % interval.
double worst(const CredibleSummary& a, const CredibleSummary& b) {
  const double width = b.upper95 - b.lower95;
  return 100.0 *
         std::max({std::fabs(a.median - b.median), std::fabs(a.lower95 - b.lower95),
                   std::fabs(a.upper95 - b.upper95), std::fabs(a.lower90 - b.lower90),
                   std::fabs(a.upper90 - b.upper90)}) /
         width;
}

std::map<std::string, std::map<std::string, CredibleSummary>> read_reference() {
  std::ifstream in(SOURCE + "/tests/reference/bayes_expected.csv");
  std::string line;
  std::getline(in, line);
  std::map<std::string, std::map<std::string, CredibleSummary>> out;
  while (std::getline(in, line)) {
    std::vector<std::string> field;
    std::stringstream row(line);
    for (std::string f; std::getline(row, f, ',');) field.push_back(f);
    if (field.size() < 7) continue;
    out[field[0]][field[1]] = {std::stod(field[2]), std::stod(field[3]), std::stod(field[4]),
                               std::stod(field[5]), std::stod(field[6])};
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const auto reference = read_reference();
  BayesSettings plain, richardson, converged;
  plain.extrapolate = false;
  if (argc > 2) {
    BayesGridSize& g = richardson.fine;
    std::sscanf(argv[2], "%d,%d,%d,%d,%d", &g.midpoint, &g.width, &g.lapse, &g.guess, &g.eta);
  }
  richardson.extrapolate = true;
  const BayesGridSize& f = plain.fine;
  converged.fine = {2 * f.midpoint, 2 * f.width, 2 * f.lapse, 2 * f.guess, 2 * f.eta};
  converged.extrapolate = true;
  std::printf("worst error of a median or interval end, %% of the 95 %% interval's width\n");
  std::printf("%-30s %9s %9s %9s %9s %9s %9s %9s %9s  %s\n", "case", "plain:cv", "rich:cv",
              "plain:ref", "rich:ref", "conv:ref", "plain ms", "rich ms", "ratio", "worst (rich)");
  double worst_plain = 0, worst_rich = 0;
  std::vector<double> ratios;
  for (const Case& c : CASES) {
    const Data d = read_data(SOURCE + "/" + c.data);
    const BayesModel model = model_of(c);
    auto fit = [&](const BayesSettings& s) {
      return bayes_fit(d.levels, d.trials, d.positives, d.criterion, model, s);
    };
    const BayesFit cv = fit(converged);
    std::vector<double> plain_ms, rich_ms;
    BayesFit p, r;
    for (int k = 0; k < repetitions; ++k) {
      auto t0 = std::chrono::steady_clock::now();
      p = fit(plain);
      auto t1 = std::chrono::steady_clock::now();
      r = fit(richardson);
      auto t2 = std::chrono::steady_clock::now();
      plain_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      rich_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    std::sort(plain_ms.begin(), plain_ms.end());
    std::sort(rich_ms.begin(), rich_ms.end());
    double e[5] = {0, 0, 0, 0, 0};
    const char* where = "";
    for (int q = 0; q < QUANTITY_COUNT; ++q) {
      if (estimate_of(cv, q).marginal.mass.empty()) continue;  // a fixed rate
      const CredibleSummary& cs = summary_of(cv, q);
      e[0] = std::max(e[0], worst(summary_of(p, q), cs));
      if (worst(summary_of(r, q), cs) > e[1]) where = QUANTITIES[q];
      e[1] = std::max(e[1], worst(summary_of(r, q), cs));
      const auto found = reference.find(c.name);
      if (found != reference.end() && found->second.count(QUANTITIES[q])) {
        const CredibleSummary& ref = found->second.at(QUANTITIES[q]);
        e[2] = std::max(e[2], worst(summary_of(p, q), ref));
        e[3] = std::max(e[3], worst(summary_of(r, q), ref));
        e[4] = std::max(e[4], worst(summary_of(cv, q), ref));
      }
    }
    worst_plain = std::max(worst_plain, e[0]);
    worst_rich = std::max(worst_rich, e[1]);
    const double pm = plain_ms[plain_ms.size() / 2], rm = rich_ms[rich_ms.size() / 2];
    ratios.push_back(rm / pm);
    std::printf("%-30s %9.3f %9.3f %9.3f %9.3f %9.3f %9.2f %9.2f %9.3f  %s\n", c.name, e[0], e[1],
                e[2], e[3], e[4], pm, rm, rm / pm, where);
  }
  std::printf("worst against the converged fit: plain %.3f %%, extrapolated %.3f %%\n", worst_plain,
              worst_rich);
  return 0;
}
