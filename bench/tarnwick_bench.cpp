// Benchmark of the analysis: one probit fit, one binomial variate, and the
// whole bootstrap on a small realistic pair and on the largest data the
// program accepts.
//
// Data: the small pair has 8 levels of 50 trials in the style of the bundled
// examples; the heavy pair (heavy_set1.txt, heavy_set2.txt, written by
// make_heavy_data) has 500 levels each.  The bootstrap cases do what the
// program does: the fitted lines come from an initial probit_fit of each set,
// data set 1's outcome is the record shared by the replicate fits, and the
// generator is seeded with 19961996 before every run.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bootstrap/binomial.h"
#include "bootstrap/bootstrap.h"
#include "bootstrap/exact_binomial.h"
#include "bootstrap/parallel_bootstrap.h"
#include "numerics/percentile.h"
#include "bootstrap/philox.h"
#include "bootstrap/uniform_random.h"
#include "input/data_set_reader.h"
#include "parallel/cores.h"
#include "bootstrap/ml_bootstrap.h"
#include "probit/probit_fit.h"

using namespace tarnwick;

namespace {

constexpr std::int32_t SEED = 19961996;

// A pair of data sets with the outcomes of their initial fits.
struct Pair {
  DataSet set[2];
  FitOutcome outcome[2];
  bool ok = false;
};

void fit_initial(Pair* pair) {
  pair->ok = true;
  for (int k = 0; k < 2; ++k) {
    const DataSet& s = pair->set[k];
    pair->outcome[k] = empty_fit_outcome();
    if (probit_fit(s, &pair->outcome[k]) != FitStatus::converged) pair->ok = false;
  }
}

// 8 levels of log10 contrast, 50 trials each: detection before and after
// adaptation.
const Pair& small_pair() {
  static const Pair pair = [] {
    constexpr int COUNT = 8;
    const float levels[COUNT] = {-2.4f, -2.2f, -2.0f, -1.8f, -1.6f, -1.4f, -1.2f, -1.0f};
    const int positives[2][COUNT] = {{1, 3, 8, 19, 32, 43, 48, 50},
                                     {0, 2, 5, 11, 22, 35, 44, 49}};
    Pair p;
    for (int k = 0; k < 2; ++k) {
      DataSet& s = p.set[k];
      s.resize(COUNT);
      s.criterion = 0.5f;
      s.double_criterion = 0.5;
      for (int i = 0; i < COUNT; ++i) {
        s.levels[i] = levels[i];
        s.double_levels[i] = levels[i];
        s.trials[i] = 50;
        s.positives[i] = positives[k][i];
      }
    }
    fit_initial(&p);
    return p;
  }();
  return pair;
}

// heavy_set1.txt and heavy_set2.txt: 500 levels each.
const Pair& heavy_pair() {
  static const Pair pair = [] {
    Pair p;
    bool read = true;
    for (int k = 0; k < 2; ++k) {
      const std::string name =
          std::string(TARNWICK_BENCH_DATA_DIR) + "/heavy_set" + std::to_string(k + 1) + ".txt";
      if (read_data_set(name.c_str(), k + 1, &p.set[k], nullptr)) {
        std::fprintf(stderr, "cannot read %s\n", name.c_str());
        read = false;
      }
    }
    if (read) fit_initial(&p);
    return p;
  }();
  return pair;
}

// One maximum-likelihood fit of data set 1's observed data.
void probit_fit_case(benchmark::State& state, const Pair& pair) {
  if (!pair.ok) {
    state.SkipWithError("initial fit failed");
    return;
  }
  const DataSet& s = pair.set[0];
  for (auto _ : state) {
    FitOutcome outcome = empty_fit_outcome();
    const FitStatus status = probit_fit(s, &outcome);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(outcome);
  }
  state.counters["levels"] = s.level_count;
}

// The same fit by the straightforward implementation: every expression in
// long double as its rounding rules state (probit_fit_reference), which
// gives the same floats.
void BM_ProbitFitReference_Heavy500(benchmark::State& state) {
  const Pair& pair = heavy_pair();
  if (!pair.ok) {
    state.SkipWithError("initial fit failed");
    return;
  }
  const DataSet& s = pair.set[0];
  const std::size_t n = static_cast<std::size_t>(s.level_count);
  for (auto _ : state) {
    FitOutcome outcome = empty_fit_outcome();
    const FitStatus status =
        probit_fit_reference(std::span(s.levels.data(), n), std::span(s.trials.data(), n),
                             std::span(s.positives.data(), n), s.criterion, &outcome);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(outcome);
  }
  state.counters["levels"] = s.level_count;
}

void BM_ProbitFit_Heavy500(benchmark::State& state) { probit_fit_case(state, heavy_pair()); }
void BM_ProbitFit_Small8(benchmark::State& state) { probit_fit_case(state, small_pair()); }

// One variate for a fixed proportion and count from a prepared set-up, as
// for repeated draws at one level.
void BM_BinomialVariate(benchmark::State& state, float proportion, int n) {
  Drand48 uniform = drand48_seeded(SEED);
  BinomialSetup setup;
  binomial_setup(proportion, n, &setup);
  for (auto _ : state) benchmark::DoNotOptimize(binomial_draw(setup, &uniform));
}

// The set-up alone, which the bootstrap forms once per level.
void BM_BinomialSetup(benchmark::State& state, float proportion, int n) {
  BinomialSetup setup;
  for (auto _ : state) {
    benchmark::DoNotOptimize(proportion);
    binomial_setup(proportion, n, &setup);
    benchmark::DoNotOptimize(setup);
  }
}

// One variate of the maximum-likelihood bootstrap's double-precision law
// from a Philox stream, and of the classic generator from the same stream
// (which that bootstrap drew through before), at one prepared level.
void BM_ExactBinomialDraw(benchmark::State& state, double proportion, int n) {
  const ExactBinomial law = exact_binomial(proportion, n);
  PhiloxStream stream(SEED, 0);
  for (auto _ : state) benchmark::DoNotOptimize(exact_binomial_draw(law, &stream));
}
void BM_ClassicBinomialPhilox(benchmark::State& state, float proportion, int n) {
  BinomialSetup setup;
  binomial_setup(proportion, n, &setup);
  PhiloxStream stream(SEED, 0);
  for (auto _ : state) benchmark::DoNotOptimize(binomial_draw(setup, &stream));
}

// The whole bootstrap, as the program runs it after the two initial fits.
void bootstrap_case(benchmark::State& state, const Pair& pair, int replications) {
  if (!pair.ok) {
    state.SkipWithError("initial fit failed");
    return;
  }
  int rejected = 0;
  for (auto _ : state) {
    Drand48 uniform = drand48_seeded(SEED);
    const BootstrapResult result =
        bootstrap_differences(pair.set[0], pair.outcome[0].line, pair.set[1],
                              pair.outcome[1].line, pair.outcome[0], replications, &uniform);
    if (result.status != BootstrapStatus::complete) {
      state.SkipWithError("bootstrap gave up");
      return;
    }
    rejected = result.rejected;
    benchmark::DoNotOptimize(result.summary);
  }
  state.counters["replications"] = replications;
  state.counters["rejected"] = rejected;
  state.SetItemsProcessed(state.iterations() * replications);
}

// The whole bootstrap on state.range(0) threads (0: the serial loop), in
// wall time: as the program runs it with --threads, the rule by size
// aside, threads started and joined in every run.
void parallel_bootstrap_case(benchmark::State& state, const Pair& pair, int replications) {
  if (!pair.ok) {
    state.SkipWithError("initial fit failed");
    return;
  }
  const int threads = static_cast<int>(state.range(0));
  ParallelSettings settings;
  settings.threads = threads;
  for (auto _ : state) {
    Drand48 uniform = drand48_seeded(SEED);
    const BootstrapResult result =
        threads == 0
            ? bootstrap_differences(pair.set[0], pair.outcome[0].line, pair.set[1],
                                    pair.outcome[1].line, pair.outcome[0], replications,
                                    &uniform)
            : bootstrap_differences_parallel(pair.set[0], pair.outcome[0].line, pair.set[1],
                                             pair.outcome[1].line, pair.outcome[0],
                                             replications, &uniform, nullptr, settings);
    if (result.status != BootstrapStatus::complete) {
      state.SkipWithError("bootstrap gave up");
      return;
    }
    benchmark::DoNotOptimize(result.summary);
  }
  state.counters["threads"] = threads;
  state.SetItemsProcessed(state.iterations() * replications);
}

void BM_ParallelBootstrap_Heavy500x5000(benchmark::State& state) {
  parallel_bootstrap_case(state, heavy_pair(), NBOOT);
}
void BM_ParallelBootstrap_Small8x1000(benchmark::State& state) {
  parallel_bootstrap_case(state, small_pair(), 1000);
}
// One replicate: what the threads cost beside the serial loop.
void BM_ParallelBootstrap_Small8x1(benchmark::State& state) {
  parallel_bootstrap_case(state, small_pair(), 1);
}

// Starting state.range(0) threads that wait on a condition variable, as the
// bootstrap's workers do, waking them and joining them: the bare cost of
// the threads.
void BM_ThreadStartAndJoin(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::mutex mutex;
    std::condition_variable go;
    bool released = false;
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(threads));
    for (int k = 0; k < threads; ++k)
      pool.emplace_back([&] {
        std::unique_lock<std::mutex> lock(mutex);
        go.wait(lock, [&] { return released; });
      });
    {
      const std::lock_guard<std::mutex> lock(mutex);
      released = true;
    }
    go.notify_all();
    for (std::thread& t : pool) t.join();
  }
}

void BM_Bootstrap_Small8x1000(benchmark::State& state) {
  bootstrap_case(state, small_pair(), 1000);
}
void BM_Bootstrap_Heavy500x5000(benchmark::State& state) {
  bootstrap_case(state, heavy_pair(), NBOOT);
}


// The maximum-likelihood bootstrap, 2AFC probit (guess rate 0.5) on the
// small pair and probit (guess rate 0) on the heavy pair, on the number of
// threads of the argument (0: every core this process may use).
void ml_bootstrap_case(benchmark::State& state, const Pair& pair, const MlModel& model,
                       int replications) {
  const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : available_cores();
  MlBootstrapSet sets[2];
  for (int k = 0; k < 2; ++k) {
    const DataSet& s = pair.set[k];
    const std::size_t n = static_cast<std::size_t>(s.level_count);
    const std::span<const double> levels(s.double_levels.data(), n);
    const std::span<const int> trials(s.trials.data(), n), positives(s.positives.data(), n);
    sets[k] = MlBootstrapSet{levels, trials, s.criterion,
                             ml_fit(levels, trials, positives, model, s.criterion)};
    if (sets[k].fit.status != MlStatus::converged) {
      state.SkipWithError("initial fit failed");
      return;
    }
  }
  int no_estimate = 0;
  for (auto _ : state) {
    const MlBootstrapResult r =
        ml_bootstrap(sets[0], sets[1], model, replications, SEED, threads);
    no_estimate = r.no_estimate;
    benchmark::DoNotOptimize(r.threshold);
  }
  state.counters["threads"] = threads;
  state.counters["no_estimate"] = no_estimate;
  state.SetItemsProcessed(state.iterations() * replications);
}

// The small pair read as 2AFC data: proportions 0.5 + p/2.
const Pair& small_pair_2afc() {
  static const Pair pair = [] {
    Pair p = small_pair();
    for (DataSet& s : p.set) {
      s.criterion = 0.75f;
      for (int i = 0; i < s.level_count; ++i) s.positives[i] = 25 + s.positives[i] / 2;
    }
    return p;
  }();
  return pair;
}

void BM_MlBootstrap_Small8x1000(benchmark::State& state) {
  ml_bootstrap_case(state, small_pair_2afc(), MlModel{Sigmoid::probit, 0.5, 0.0, false}, 1000);
}
void BM_MlBootstrap_Heavy500x5000(benchmark::State& state) {
  ml_bootstrap_case(state, heavy_pair(), MlModel{Sigmoid::probit, 0.0, 0.0, false}, NBOOT);
}
}  // namespace

BENCHMARK(BM_ProbitFit_Heavy500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProbitFitReference_Heavy500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProbitFit_Small8)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BinomialVariate, btpe_p0.3_n200, 0.3f, 200);
BENCHMARK_CAPTURE(BM_BinomialVariate, inversion_p0.3_n50, 0.3f, 50);
BENCHMARK_CAPTURE(BM_BinomialSetup, btpe_p0.3_n200, 0.3f, 200);
BENCHMARK_CAPTURE(BM_BinomialSetup, inversion_p0.3_n50, 0.3f, 50);
BENCHMARK_CAPTURE(BM_ExactBinomialDraw, btpe_p0.3_n200, 0.3, 200);
BENCHMARK_CAPTURE(BM_ExactBinomialDraw, inversion_p0.3_n50, 0.3, 50);
BENCHMARK_CAPTURE(BM_ExactBinomialDraw, inversion_p3e-8_n9e8, 3.05e-8, 900000000);
BENCHMARK_CAPTURE(BM_ClassicBinomialPhilox, btpe_p0.3_n200, 0.3f, 200);
BENCHMARK_CAPTURE(BM_ClassicBinomialPhilox, inversion_p0.3_n50, 0.3f, 50);
BENCHMARK(BM_Bootstrap_Small8x1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bootstrap_Heavy500x5000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_MlBootstrap_Small8x1000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MlBootstrap_Heavy500x5000)->Arg(1)->Arg(4)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// 0 threads: the serial loop, the pair's baseline in the same run.
BENCHMARK(BM_ParallelBootstrap_Heavy500x5000)
    ->Arg(0)->Arg(1)->Arg(4)->Arg(8)->Arg(15)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParallelBootstrap_Small8x1000)
    ->Arg(0)->Arg(2)->Arg(4)->Arg(8)->Arg(15)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParallelBootstrap_Small8x1)
    ->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(14)
    ->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ThreadStartAndJoin)
    ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(14)
    ->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
