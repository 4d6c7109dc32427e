// Benchmark of the maximum-likelihood fit: an everyday data set of 6 levels
// and the heavy data set of 500 levels (heavy_set1.txt), with a fixed and a
// fitted lapse rate.  A later bootstrap refits 2 x 5000 such heavy sets; the
// per-fit time here times 10^4, divided by the threads, estimates it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ml/ml_fit.h"

namespace {

struct Data {
  std::vector<float> levels;
  std::vector<int> trials;
  std::vector<int> positives;
  double criterion = 0.5;
};

// The data-file format: "count criterion", then "level trials positives".
Data read(const char* name) {
  const std::string path = std::string(TARNWICK_BENCH_DATA_DIR) + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) {
    std::perror(path.c_str());
    std::exit(1);
  }
  Data data;
  int count = 0;
  if (std::fscanf(file, "%d %lf%*[^\n]", &count, &data.criterion) != 2) std::exit(1);
  for (int i = 0; i < count; ++i) {
    float level;
    int n, y;
    if (std::fscanf(file, "%f %d %d%*[^\n]", &level, &n, &y) != 3) std::exit(1);
    data.levels.push_back(level);
    data.trials.push_back(n);
    data.positives.push_back(y);
  }
  std::fclose(file);
  return data;
}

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

}  // namespace

BENCHMARK(BM_EverydayProbit);
BENCHMARK(BM_EverydayLogitFittedLapse);
BENCHMARK(BM_HeavyProbit);
BENCHMARK(BM_HeavyLogit);
BENCHMARK(BM_HeavyProbitFittedLapse);
BENCHMARK_MAIN();
