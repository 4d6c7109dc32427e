// Benchmark of the maximum-likelihood fit: an everyday data set of 6 levels
// and the heavy data set of 500 levels (heavy_set1.txt), with a fixed and a
// fitted lapse rate; and the bootstrap of the heavy pair (heavy_set1.txt and
// heavy_set2.txt) on one thread, whose refits start from the generating fit
// (ml_refit), with a fixed and with a fitted lapse rate.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_data.h"
#include "bootstrap/ml_bootstrap.h"
#include "ml/ml_fit.h"

using namespace tarnwick;

namespace {

using bench_data::Data;
using bench_data::read;

// The classic method's failure case: 6 levels of 20 trials.
const Data& everyday() {
  static const Data data{{0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f},
                         {20, 20, 20, 20, 20, 20},
                         {0, 0, 13, 13, 19, 19},
                         0.5};
  return data;
}

const Data& heavy() {
  static const Data data = read("heavy_set1.txt");
  return data;
}

const Data& heavy2() {
  static const Data data = read("heavy_set2.txt");
  return data;
}

void run(benchmark::State& state, const Data& data, const MlModel& model) {
  int iterations = 0;
  for (auto _ : state) {
    const MlFit fit = ml_fit(data.levels, data.trials, data.positives, model, data.criterion);
    if (fit.status != MlStatus::converged) state.SkipWithError("no estimate");
    iterations = fit.iterations;
    benchmark::DoNotOptimize(fit);
  }
  state.counters["newton_iterations"] = iterations;
}

void BM_EverydayProbit(benchmark::State& state) { run(state, everyday(), {}); }
void BM_EverydayLogitFittedLapse(benchmark::State& state) {
  run(state, everyday(), {Sigmoid::logit, 0.0, 0.0, true});
}
void BM_HeavyProbit(benchmark::State& state) { run(state, heavy(), {}); }
void BM_HeavyLogit(benchmark::State& state) {
  run(state, heavy(), {Sigmoid::logit, 0.0, 0.0, false});
}
void BM_HeavyProbitFittedLapse(benchmark::State& state) {
  run(state, heavy(), {Sigmoid::probit, 0.0, 0.0, true});
}

// The whole bootstrap of the heavy pair on one thread, seeded as the
// program seeds it; the counter is the replicates without an estimate.
void bootstrap(benchmark::State& state, const MlModel& model, int replications) {
  const Data& d1 = heavy();
  const Data& d2 = heavy2();
  const MlBootstrapSet s1{d1.levels, d1.trials, d1.criterion,
                          ml_fit(d1.levels, d1.trials, d1.positives, model, d1.criterion)};
  const MlBootstrapSet s2{d2.levels, d2.trials, d2.criterion,
                          ml_fit(d2.levels, d2.trials, d2.positives, model, d2.criterion)};
  int no_estimate = 0;
  for (auto _ : state) {
    const MlBootstrapResult result = ml_bootstrap(s1, s2, model, replications, 19961996, 1);
    no_estimate = result.no_estimate;
    benchmark::DoNotOptimize(result);
  }
  state.counters["no_estimate"] = no_estimate;
}

void BM_MlBootstrap_Heavy500x5000(benchmark::State& state) { bootstrap(state, {}, 5000); }
void BM_MlBootstrap_Heavy500x1000_FixedLapse(benchmark::State& state) {
  bootstrap(state, {Sigmoid::probit, 0.0, 0.0, false}, 1000);
}
void BM_MlBootstrap_Heavy500x1000_FittedLapse(benchmark::State& state) {
  bootstrap(state, {Sigmoid::probit, 0.0, 0.0, true}, 1000);
}

}  // namespace

BENCHMARK(BM_MlBootstrap_Heavy500x5000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MlBootstrap_Heavy500x1000_FixedLapse)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MlBootstrap_Heavy500x1000_FittedLapse)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EverydayProbit);
BENCHMARK(BM_EverydayLogitFittedLapse);
BENCHMARK(BM_HeavyProbit);
BENCHMARK(BM_HeavyLogit);
BENCHMARK(BM_HeavyProbitFittedLapse);
BENCHMARK_MAIN();
