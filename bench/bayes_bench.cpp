// Benchmark of the Bayesian engine, the whole process of a pair: both fits
// (the coarse passes, the fine pass, the marginals, the maximum, the curve
// and its band) and the three differences.  Two cases, each on 1, 2, 4 and
// 8 threads (wall time), so that one run gives paired figures of the thread
// counts on the same machine state:
// - a 2AFC pair, 7 levels each, free lapse and eta (4 free parameters):
//   examples/2afc_observer_a.txt and the first 7 levels of 2afc_observer_b;
// - a yes/no pair, free guess, lapse and eta (5 free parameters):
//   examples/baseline.txt and adapted.txt.
// Each also under the method's default priors (the mixture of the binomial
// and the beta-binomial model, _Mixture; the others are psignifit 4's
// model).  And the differences alone (the convolutions of a pair of fitted
// sets), what each further pair of a table of conditions costs; and the
// views for figures alone, the joint posterior of m and w and each level's
// predictive distribution, from one fitted set's fine grid (their share of
// its fit, paired in one run with BM_BayesSet), also at 20 times the trials.
#include <benchmark/benchmark.h>

#include <vector>

#include "bayes/bayes_difference.h"
#include "bayes/bayes_fit.h"
#include "bayes/bayes_problem.h"
#include "bayes/grid_masses.h"
#include "bayes/grid_posterior.h"
#include "bayes/joint_marginal.h"
#include "bayes/predictive.h"

using namespace tarnwick;

namespace {

struct Data {
  std::vector<double> levels;
  std::vector<int> trials;
  std::vector<int> positives;
  double criterion;
};

const Data AFC2_A = {{-2.6f, -2.4f, -2.2f, -2.0f, -1.8f, -1.6f, -1.4f},
                     {60, 60, 60, 60, 60, 60, 60},
                     {31, 35, 38, 47, 52, 58, 60},
                     0.75};
const Data AFC2_B7 = {{-2.4f, -2.2f, -2.0f, -1.8f, -1.6f, -1.4f, -1.2f},
                      {80, 80, 80, 80, 80, 80, 80},
                      {42, 45, 49, 58, 67, 75, 78},
                      0.75};
const Data BASELINE = {{-2.2f, -2.0f, -1.8f, -1.6f, -1.4f, -1.2f},
                       {50, 50, 50, 50, 50, 50},
                       {3, 8, 19, 32, 43, 48},
                       0.5};
const Data ADAPTED = {{-2.2f, -2.0f, -1.8f, -1.6f, -1.4f, -1.2f},
                      {50, 50, 50, 50, 50, 50},
                      {2, 5, 11, 22, 35, 44},
                      0.5};

BayesFit fit(const Data& d, const BayesModel& model, int threads) {
  BayesSettings settings;
  settings.threads = threads;
  return bayes_fit(d.levels, d.trials, d.positives, d.criterion, model, settings);
}

void pair(benchmark::State& state, const Data& one, const Data& two, const BayesModel& model) {
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const BayesFit a = fit(one, model, threads);
    const BayesFit b = fit(two, model, threads);
    benchmark::DoNotOptimize(bayes_compare(a, b));
  }
}

void BM_BayesPair_2afc(benchmark::State& state) {
  pair(state, AFC2_A, AFC2_B7, BayesModel{});  // guess 0.5, free lapse and eta
}
BENCHMARK(BM_BayesPair_2afc)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BayesPair_YesNo(benchmark::State& state) {
  BayesModel model;
  model.fit_guess = true;
  pair(state, BASELINE, ADAPTED, model);
}
BENCHMARK(BM_BayesPair_YesNo)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same pairs under the method's default priors: eta 0 or free, the
// binomial model's values on the beta-binomial grid (bayes/eta_mixture.h).
void BM_BayesPair_2afc_Mixture(benchmark::State& state) {
  BayesModel model;
  model.eta_mixture = true;
  pair(state, AFC2_A, AFC2_B7, model);
}
BENCHMARK(BM_BayesPair_2afc_Mixture)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BayesPair_YesNo_Mixture(benchmark::State& state) {
  BayesModel model;
  model.fit_guess = true;
  model.eta_mixture = true;
  pair(state, BASELINE, ADAPTED, model);
}
BENCHMARK(BM_BayesPair_YesNo_Mixture)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BayesCompare(benchmark::State& state) {
  const BayesFit a = fit(AFC2_A, BayesModel{}, 1), b = fit(AFC2_B7, BayesModel{}, 1);
  for (auto _ : state) benchmark::DoNotOptimize(bayes_compare(a, b));
}
BENCHMARK(BM_BayesCompare)->Unit(benchmark::kMicrosecond);

Data times(const Data& d, int k) {
  Data r = d;
  for (int& n : r.trials) n *= k;
  for (int& y : r.positives) y *= k;
  return r;
}

BayesModel model_of(int kind) {
  BayesModel model;
  model.fit_guess = kind == 1;
  return model;
}

const Data& data_of(int kind) {
  static const Data afc2_20 = times(AFC2_A, 20);
  return kind == 0 ? AFC2_A : kind == 1 ? BASELINE : afc2_20;
}

// One set's whole fit: 0 the 2AFC set, 1 the yes/no set, 2 the 2AFC set
// with 20 times its trials (1200 a level); one thread.
void BM_BayesSet(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(fit(data_of(kind), model_of(kind), 1));
}
BENCHMARK(BM_BayesSet)->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// The views for figures alone, from the same set's fine grid.
void BM_BayesFigureViews(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const Data& d = data_of(kind);
  const BayesModel model = model_of(kind);
  const BayesFit f = fit(d, model, 1);
  BayesProblem problem;
  prepare_bayes_problem(d.levels, d.trials, d.positives, d.criterion, model, problem);
  GridBox box;
  for (int k = 0; k < 5; ++k)
    box.axes[k] = GridAxis{f.grid[k].low, f.grid[k].high, f.grid[k].nodes, f.grid[k].centre,
                           f.grid[k].scale};
  GridValues values;
  grid_log_posterior(problem, box, 1, values);
  const GridMasses masses = grid_masses(box, values, 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        midpoint_width_marginal(box, masses, f.midpoint.marginal, f.width.marginal));
    benchmark::DoNotOptimize(predictive_distributions(problem, box, values, 1));
  }
}
BENCHMARK(BM_BayesFigureViews)->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
