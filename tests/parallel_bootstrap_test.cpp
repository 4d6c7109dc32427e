// The bootstrap on threads against the serial loop: on generated pairs of
// data sets (levels drawn by inversion and by BTPE, refits often rejected,
// 1 to 5000 replicates) every field of the result, the generator's final
// state and the calls of the progress display are the same bit for bit,
// for any number of threads and any way of predicting the blocks' starts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bootstrap/binomial.h"
#include "bootstrap/bootstrap.h"
#include "parallel/cores.h"
#include "bootstrap/parallel_bootstrap.h"
#include "bootstrap/uniform_random.h"
#include "input/data_set_reader.h"
#include "probit/normal.h"
#include "probit/probit_fit.h"
#include "program_runner.h"

using namespace tarnwick;

namespace {
constexpr std::int32_t SEED = 19961996;

// Under AddressSanitizer, in the Debug build that runs it, the refits run
// some twenty times slower: the largest cases are left to the other builds
// (ThreadSanitizer's among them).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SLOW_BUILD = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SLOW_BUILD = true;
#else
constexpr bool SLOW_BUILD = false;
#endif
#else
constexpr bool SLOW_BUILD = false;
#endif

struct Pair {
  std::string name;
  DataSet set1, set2;
  FitOutcome outcome1, outcome2;
  int replications;
};

// Every call of the progress display, in order.
struct Calls {
  std::vector<std::pair<int, int>> seen;
  static void report(void* context, int accepted, int rejected) {
    static_cast<Calls*>(context)->seen.emplace_back(accepted, rejected);
  }
};

struct Outcome {
  BootstrapResult result;
  std::uint64_t final_x;
  std::vector<std::pair<int, int>> calls;
  ParallelReport how{};
};

Outcome serial(const Pair& p) {
  Calls calls;
  const BootstrapProgress progress{&Calls::report, &calls};
  Drand48 uniform = drand48_seeded(SEED);
  Outcome run{bootstrap_differences(p.set1, p.outcome1.line, p.set2, p.outcome2.line, p.outcome1,
                                p.replications, &uniform, &progress),
          0, {}, {}};
  run.final_x = uniform.x;
  run.calls = std::move(calls.seen);
  return run;
}

Outcome parallel(const Pair& p, const ParallelSettings& settings) {
  Calls calls;
  const BootstrapProgress progress{&Calls::report, &calls};
  Drand48 uniform = drand48_seeded(SEED);
  Outcome run;
  run.result = bootstrap_differences_parallel(p.set1, p.outcome1.line, p.set2, p.outcome2.line,
                                              p.outcome1, p.replications, &uniform, &progress,
                                              settings, &run.how);
  run.final_x = uniform.x;
  run.calls = std::move(calls.seen);
  return run;
}

template <class T>
bool same_bits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Every field, bit for bit; the differences up to the count accepted.
void expect_same(const Outcome& want, const Outcome& got) {
  const BootstrapResult& a = want.result;
  const BootstrapResult& b = got.result;
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.rejected, b.rejected);
  EXPECT_TRUE(same_bits(a.summary, b.summary));
  EXPECT_TRUE(same_bits(a.record, b.record));
  ASSERT_EQ(a.replicates.count, b.replicates.count);
  const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(a.replicates.count);
  EXPECT_EQ(std::memcmp(a.replicates.threshold.data(), b.replicates.threshold.data(), bytes), 0);
  EXPECT_EQ(std::memcmp(a.replicates.gradient.data(), b.replicates.gradient.data(), bytes), 0);
  EXPECT_EQ(std::memcmp(a.replicates.inverse_gradient.data(),
                        b.replicates.inverse_gradient.data(), bytes),
            0);
  EXPECT_EQ(want.final_x, got.final_x);
  EXPECT_TRUE(want.calls == got.calls) << want.calls.size() << " calls, " << got.calls.size();
}

// A data set of count levels, evenly spaced about 0, simulated from a
// probit line with the given trials per level (varied by up to a half).
DataSet generated_set(std::mt19937_64& random, int count, int trials, float slope,
                      float criterion) {
  DataSet set{};
  set.resize(count);
  set.criterion = criterion;
  std::uniform_real_distribution<double> uniform(0, 1);
  for (int i = 0; i < count; ++i) {
    set.levels[i] = static_cast<float>(-2.0 + 4.0 * (i + 0.5) / count);
    const int n = trials + static_cast<int>(uniform(random) * trials / 2);
    const double p = 0.5 * std::erfc(-(slope * set.levels[i] + 0.2) / std::sqrt(2.0));
    set.trials[i] = n;
    set.positives[i] = std::binomial_distribution<int>(n, p)(random);
  }
  return set;
}

FitOutcome initial_fit(const DataSet& set) {
  FitOutcome outcome = empty_fit_outcome();
  probit_fit(set, &outcome);
  return outcome;
}

// Pairs of each kind, with a line to simulate from.
std::vector<Pair> generated_pairs() {
  struct Kind {
    const char* name;
    int count1, count2, trials;
    float slope;
    int replications;
  };
  const Kind kinds[] = {
      {"inversion, 6 levels", 6, 6, 30, 1.2f, 1000},
      {"inversion, 1 replicate", 6, 5, 40, 1.0f, 1},
      {"inversion, 2 replicates", 7, 6, 20, 1.0f, 2},
      {"inversion, 40 levels", 40, 35, 20, 1.0f, 300},
      {"BTPE, 8 levels of 200 trials", 8, 8, 200, 0.8f, 1000},
      {"BTPE and inversion, 12 levels", 12, 9, 90, 1.5f, 500},
      {"BTPE, set 2 only", 6, 6, 30, 0.8f, 200},
      {"many rejections, 3 levels of 6 trials", 3, 4, 6, 0.6f, 300},
      {"many rejections, 4 levels of 4 trials", 4, 4, 4, 1.5f, 100},
      {"inversion, 5000 replicates", 6, 6, 30, 1.2f, 5000},
      {"BTPE, 5000 replicates", 5, 6, 120, 1.0f, 5000},
  };
  std::mt19937_64 random(13);
  std::vector<Pair> pairs;
  for (const Kind& k : kinds) {
    if (SLOW_BUILD && k.replications > 1000) continue;
    for (int tries = 0; tries < 100; ++tries) {
      Pair p;
      p.name = k.name;
      p.replications = k.replications;
      p.set1 = generated_set(random, k.count1, k.trials, k.slope, 0.5f);
      const bool btpe_second = std::string(k.name) == "BTPE, set 2 only";
      p.set2 = generated_set(random, k.count2, btpe_second ? 300 : k.trials, k.slope * 0.8f,
                             tries % 2 ? 0.75f : 0.5f);
      p.outcome1 = initial_fit(p.set1);
      p.outcome2 = initial_fit(p.set2);
      if (p.outcome1.status != FitStatus::no_estimate &&
          p.outcome2.status != FitStatus::no_estimate) {
        pairs.push_back(p);
        break;
      }
    }
  }
  return pairs;
}

DataSet read_set(const std::string& path) {
  DataSet set{};
  EXPECT_FALSE(read_data_set(path.c_str(), 1, &set, nullptr)) << path;
  return set;
}

Pair fixture_pair(const char* name, const std::string& file1, const std::string& file2,
                  int replications) {
  Pair p;
  p.name = name;
  p.set1 = read_set(file1);
  p.set2 = read_set(file2);
  p.outcome1 = initial_fit(p.set1);
  p.outcome2 = initial_fit(p.set2);
  p.replications = replications;
  return p;
}

TEST(ParallelBootstrap, GeneratedPairsGiveTheSerialResultOnAnyNumberOfThreads) {
  const std::vector<Pair> pairs = generated_pairs();
  ASSERT_GE(pairs.size(), SLOW_BUILD ? 9u : 11u);
  struct Way {
    int threads;
    int block_size;
    BlockStarts starts;
    bool fall_back;
  };
  const Way ways[] = {
      {2, 0, BlockStarts::automatic, true},  {3, 1, BlockStarts::automatic, false},
      {8, 3, BlockStarts::drawer, false},    {8, 0, BlockStarts::automatic, false},
      {5, 2, BlockStarts::jump_ahead, false},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    const Outcome want = serial(p);
    for (const Way& way : ways) {
      SCOPED_TRACE(testing::Message() << way.threads << " threads, blocks of " << way.block_size
                                      << ", starts " << static_cast<int>(way.starts)
                                      << (way.fall_back ? ", may fall back" : ""));
      ParallelSettings settings;
      settings.threads = way.threads;
      settings.block_size = way.block_size;
      settings.starts = way.starts;
      settings.fall_back = way.fall_back;
      const Outcome got = parallel(p, settings);
      expect_same(want, got);
      EXPECT_GT(got.how.workers, 0);
      EXPECT_GE(got.how.rounds, 1);
      if (!way.fall_back) {
        EXPECT_FALSE(got.how.fell_back);
      }
    }
  }
}

// Fixture pairs whose refits fail in many ways: rejections at either set
// and for chi-squared, draws by BTPE at the middle levels, 400 refits
// rejected for each accepted one, and data with no fit at all, whose
// bootstrap gives up.
TEST(ParallelBootstrap, FixturePairsGiveTheSerialResult) {
  std::vector<Pair> pairs = {
      fixture_pair("fixture pair", fixture("bootstrap/small_a.txt"),
                   fixture("bootstrap/small_b.txt"), 1000),
      fixture_pair("400 trials per level", fixture("bootstrap/large_a.txt"),
                   fixture("bootstrap/large_b.txt"), 1000),
      fixture_pair("a billion trials per level", fixture("bootstrap/huge_trials.txt"),
                   fixture("bootstrap/huge_trials.txt"), SLOW_BUILD ? 100 : 1000),
      fixture_pair("few accepted", fixture("bootstrap/few_accepted.txt"),
                   fixture("bootstrap/few_accepted.txt"), 3),
  };
  Pair hopeless = pairs[0];
  hopeless.name = "no fit to set 2";
  hopeless.outcome2.line = ProbitLine{-10.0f, 0.0f};
  pairs.push_back(hopeless);
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    const Outcome want = serial(p);
    for (const bool fall_back : {true, false}) {
      ParallelSettings settings;
      settings.threads = 4;
      settings.fall_back = fall_back;
      const Outcome got = parallel(p, settings);
      expect_same(want, got);
    }
  }
}

// The speculation itself: on data whose refits are never rejected it
// commits everything from the workers in one round; where set 1's refits
// are often rejected it mispredicts, and then goes on serially unless told
// not to; refits that read carried values (simulated sets without any
// positive response) are done again in order.
TEST(ParallelBootstrap, MispredictionsEndRoundsAndMakeTheLoopSerial) {
  std::mt19937_64 random(7);
  Pair clean;
  clean.set1 = generated_set(random, 20, 60, 1.0f, 0.5f);
  clean.set2 = generated_set(random, 20, 60, 1.0f, 0.5f);
  for (int i = 0; i < 20; ++i) clean.set1.trials[i] = clean.set2.trials[i] = 50;
  clean.outcome1 = initial_fit(clean.set1);
  clean.outcome2 = initial_fit(clean.set2);
  clean.replications = 400;
  ParallelSettings settings;
  settings.threads = 4;
  const Outcome fine = parallel(clean, settings);
  ASSERT_EQ(fine.result.status, BootstrapStatus::complete);
  ASSERT_EQ(fine.result.rejected, 0);
  EXPECT_FALSE(fine.how.drawer);
  EXPECT_EQ(fine.how.mispredictions, 0);
  EXPECT_EQ(fine.how.rounds, 1);
  EXPECT_EQ(fine.how.committed, 400);
  expect_same(serial(clean), fine);

  const Pair often = fixture_pair("small", fixture("bootstrap/small_a.txt"),
                                  fixture("bootstrap/small_b.txt"), 1000);
  const Outcome want = serial(often);
  ASSERT_GT(want.result.rejected, 30);
  const Outcome falls = parallel(often, settings);
  EXPECT_TRUE(falls.how.fell_back);
  EXPECT_LT(falls.how.committed, 1000);
  expect_same(want, falls);
  settings.fall_back = false;
  const Outcome stays = parallel(often, settings);
  EXPECT_FALSE(stays.how.fell_back);
  EXPECT_GT(stays.how.mispredictions, 10);
  EXPECT_EQ(stays.how.rounds, stays.how.mispredictions + 1);
  expect_same(want, stays);

  // Few positives at few levels: some simulated sets have none.
  Pair empty = often;
  empty.outcome1.line = ProbitLine{-3.0f, 0.1f};
  empty.replications = 50;
  const Outcome in_order = parallel(empty, settings);
  EXPECT_GT(in_order.how.refits_in_order, 0);
  expect_same(serial(empty), in_order);
}

// The rule by size: the examples (2 x 6 levels, 1000 replicates) run
// serially, the largest data on every thread allowed; between them one
// thread per 3000 levels refitted; one thread allowed is always serial.
TEST(ParallelBootstrap, ThreadsOnlyWhereTheDataAreLarge) {
  EXPECT_EQ(classic_bootstrap_threads(6, 6, 1000, 15), 1);
  EXPECT_EQ(classic_bootstrap_threads(500, 500, 5000, 15), 15);
  EXPECT_EQ(classic_bootstrap_threads(500, 500, 5000, 256), 256);
  EXPECT_EQ(classic_bootstrap_threads(500, 500, 5000, 1), 1);
  EXPECT_EQ(classic_bootstrap_threads(12, 13, 999, 15), 1);
  EXPECT_EQ(classic_bootstrap_threads(12, 13, 1000, 15), 8);
  EXPECT_EQ(classic_bootstrap_threads(12, 13, 1000, 4), 4);
  EXPECT_GE(available_cores(), 1);
}
}  // namespace
