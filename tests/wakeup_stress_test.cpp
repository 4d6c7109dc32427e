// The wake-ups between the threads of the classic bootstrap under stress:
// many short parallel bootstraps whose committer waits for its workers as
// often as it can (blocks of one attempt, two workers), each under a time
// limit.  A wake-up that is lost leaves the committer waiting for a result
// that is already there: the run never ends, and the limit ends the test.
// Every run must also give the serial loop's result.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "bootstrap/bootstrap.h"
#include "bootstrap/parallel_bootstrap.h"
#include "bootstrap/uniform_random.h"
#include "probit/probit_fit.h"

using namespace tarnwick;

namespace {

// A time limit on each run: a run that outlasts it is taken to hang, and
// the test program ends with a message (a hung thread cannot be joined).
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : limit_(limit), thread_([this] { watch(); }) {}
  ~Watchdog() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_one();
    thread_.join();
  }
  void start_run(int run) {
    const std::lock_guard<std::mutex> lock(mutex_);
    run_ = run;
    deadline_ = std::chrono::steady_clock::now() + limit_;
    changed_.notify_one();
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      if (run_ < 0) {
        changed_.wait(lock, [&] { return stopping_ || run_ >= 0; });
        continue;
      }
      const int run = run_;
      if (changed_.wait_until(lock, deadline_, [&] { return stopping_ || run_ != run; })) continue;
      std::fprintf(stderr, "run %d of the parallel bootstrap hangs: a wake-up was lost\n", run);
      std::_Exit(EXIT_FAILURE);
    }
  }

  const std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int run_ = -1;
  std::chrono::steady_clock::time_point deadline_;
  bool stopping_ = false;
  std::thread thread_;
};

DataSet rising_set(int count, int trials, float shift) {
  DataSet set{};
  set.resize(count);
  set.criterion = 0.5f;
  for (int i = 0; i < count; ++i) {
    set.levels[i] = -2.0f + 4.0f * static_cast<float>(i) / static_cast<float>(count - 1);
    const double p = 0.5 * std::erfc(-(0.9 * set.levels[i] + shift) / std::sqrt(2.0));
    set.trials[i] = trials;
    set.positives[i] = static_cast<int>(std::lround(trials * p));
  }
  return set;
}

TEST(WakeupStress, EveryShortParallelBootstrapEnds) {
  constexpr int RUNS = 6000;
  constexpr int REPLICATIONS = 300;
  // Levels drawn by inversion (the workers jump ahead) and by BTPE (a
  // drawer sets the blocks' starts), taken in turn.
  const DataSet sets[2][2] = {{rising_set(6, 20, 0.1f), rising_set(6, 20, 0.3f)},
                              {rising_set(6, 200, 0.1f), rising_set(6, 200, 0.3f)}};
  FitOutcome outcomes[2][2];
  BootstrapResult serial[2];
  for (int k = 0; k < 2; ++k) {
    for (int s = 0; s < 2; ++s) {
      outcomes[k][s] = empty_fit_outcome();
      probit_fit(sets[k][s], &outcomes[k][s]);
      ASSERT_EQ(outcomes[k][s].status, FitStatus::converged);
    }
    Drand48 uniform = drand48_seeded(19961996);
    serial[k] = bootstrap_differences(sets[k][0], outcomes[k][0].line, sets[k][1],
                                      outcomes[k][1].line, outcomes[k][0], REPLICATIONS, &uniform);
    ASSERT_EQ(serial[k].status, BootstrapStatus::complete);
  }
  ParallelSettings settings;
  settings.block_size = 1;
  settings.fall_back = false;
  int differing = 0;
  Watchdog watchdog(std::chrono::seconds(20));
  for (int run = 0; run < RUNS; ++run) {
    const int k = run % 2;
    settings.threads = k == 0 ? 2 : 3;  // two workers, and the drawer with the BTPE sets
    watchdog.start_run(run);
    Drand48 uniform = drand48_seeded(19961996);
    const BootstrapResult r = bootstrap_differences_parallel(
        sets[k][0], outcomes[k][0].line, sets[k][1], outcomes[k][1].line, outcomes[k][0],
        REPLICATIONS, &uniform, nullptr, settings);
    const std::size_t bytes = sizeof(float) * REPLICATIONS;
    if (r.rejected != serial[k].rejected ||
        std::memcmp(r.replicates.threshold.data(), serial[k].replicates.threshold.data(), bytes))
      ++differing;
  }
  watchdog.start_run(-1);
  EXPECT_EQ(differing, 0) << "runs unlike the serial loop, of " << RUNS;
}
}  // namespace
