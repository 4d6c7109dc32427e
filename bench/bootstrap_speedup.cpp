// Paired timings of the bootstrap on threads against the serial loop, in one
// process: each repetition runs the serial loop and then each thread count,
// so that a busy spell of the machine falls on both sides of a pair.  Prints
// the median wall time of each, the median of the paired speed-ups, and
// the CPU time spent, and checks that every run gives the serial result.
//
//   bootstrap_speedup [--case heavy|examples|btpe|rejections] [--repetitions N]
//                     [--threads 1,4,8,15] [--decide] [--levels L] [--replications R]
//                     [--no-fall-back] [--block B] [--ceiling]
//
// --decide lets the rule by size choose as the program does (serial below
// it) in place of forcing the threads; --no-fall-back keeps the threads
// however often the speculation fails.  --levels keeps L levels of each
// set, evenly spread over its levels, and --replications sets the count:
// a sweep over sizes for the rule.  --block sets the attempts per block.
// --ceiling runs N serial loops at once instead, each on a thread of its
// own with a copy of the pair, and prints the summed throughput against one
// serial loop: the most that N threads of this machine could give, since a
// loop on N busy cores runs slower than on one.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bootstrap/bootstrap.h"
#include "parallel/cores.h"
#include "bootstrap/parallel_bootstrap.h"
#include "bootstrap/uniform_random.h"
#include "input/data_set_reader.h"
#include "probit/probit_fit.h"

using namespace tarnwick;

namespace {
constexpr std::int32_t SEED = 19961996;

struct Pair {
  DataSet set[2];
  FitOutcome outcome[2];
  int replications;
};

bool load(const std::string& name1, const std::string& name2, int replications, Pair* p) {
  const std::string names[2] = {name1, name2};
  for (int k = 0; k < 2; ++k) {
    const std::string path = std::string(TARNWICK_SOURCE_DIR) + "/" + names[k];
    if (read_data_set(path.c_str(), k + 1, &p->set[k], nullptr)) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return false;
    }
    p->outcome[k] = empty_fit_outcome();
    probit_fit(p->set[k], &p->outcome[k]);
  }
  p->replications = replications;
  return true;
}

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

struct Timed {
  double wall, cpu;
  BootstrapResult result;
  std::uint64_t x;
  ParallelReport how;
};

bool fall_back = true;
int block_size = 0;  // attempts per block; 0: the program's choice

// threads 0: the serial loop.
Timed run(const Pair& p, int threads, bool decide) {
  Drand48 uniform = drand48_seeded(SEED);
  Timed t{};
  const double cpu0 = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  if (threads == 0 || decide) {
    t.result = bootstrap_differences(p.set[0], p.outcome[0].line, p.set[1], p.outcome[1].line,
                                     p.outcome[0], p.replications, &uniform, nullptr,
                                     threads == 0 ? 1 : threads);
  } else {
    ParallelSettings settings;
    settings.threads = threads;
    settings.fall_back = fall_back;
    settings.block_size = block_size;
    t.result = bootstrap_differences_parallel(p.set[0], p.outcome[0].line, p.set[1],
                                              p.outcome[1].line, p.outcome[0], p.replications,
                                              &uniform, nullptr, settings, &t.how);
  }
  t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  t.cpu = cpu_seconds() - cpu0;
  t.x = uniform.x;
  return t;
}

bool same(const Timed& a, const Timed& b) {
  const BootstrapResult &r = a.result, &s = b.result;
  const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(r.replicates.count);
  return a.x == b.x && r.status == s.status && r.rejected == s.rejected &&
         std::memcmp(&r.summary, &s.summary, sizeof r.summary) == 0 &&
         std::memcmp(&r.record, &s.record, sizeof r.record) == 0 &&
         r.replicates.count == s.replicates.count &&
         std::memcmp(r.replicates.threshold.data(), s.replicates.threshold.data(), bytes) == 0 &&
         std::memcmp(r.replicates.gradient.data(), s.replicates.gradient.data(), bytes) == 0 &&
         std::memcmp(r.replicates.inverse_gradient.data(), s.replicates.inverse_gradient.data(),
                     bytes) == 0;
}

// The machine's ceiling: `threads` serial loops at once, each on a thread
// of its own with a copy of the pair; the wall time of each.
std::vector<double> run_independent(const Pair& p, int threads) {
  std::vector<Pair> copies(static_cast<std::size_t>(threads), p);
  std::vector<double> walls(copies.size());
  {
    std::vector<std::jthread> running;
    for (std::size_t k = 0; k < copies.size(); ++k)
      running.emplace_back([&, k] { walls[k] = run(copies[k], 0, false).wall; });
  }
  return walls;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}
}  // namespace

int main(int argc, char** argv) {
  std::string which = "heavy";
  int repetitions = 7;
  bool decide = false;
  bool ceiling = false;
  int levels = 0, replications = 0;
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--case" && i + 1 < argc) {
      which = argv[++i];
    } else if (a == "--repetitions" && i + 1 < argc) {
      repetitions = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--threads" && i + 1 < argc) {
      for (const char* s = argv[++i]; *s;) {
        counts.push_back(std::atoi(s));
        while (*s && *s != ',') ++s;
        if (*s == ',') ++s;
      }
    } else if (a == "--decide") {
      decide = true;
    } else if (a == "--no-fall-back") {
      fall_back = false;
    } else if (a == "--ceiling") {
      ceiling = true;
    } else if (a == "--block" && i + 1 < argc) {
      block_size = std::max(0, std::atoi(argv[++i]));
    } else if (a == "--levels" && i + 1 < argc) {
      levels = std::atoi(argv[++i]);
    } else if (a == "--replications" && i + 1 < argc) {
      replications = std::clamp(std::atoi(argv[++i]), 1, NBOOT);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--case heavy|examples|btpe|rejections] [--repetitions N] "
                   "[--threads 1,4,8,15] [--decide] [--levels L] [--replications R] "
                   "[--no-fall-back] [--block B] [--ceiling]\n",
                   argv[0]);
      return 2;
    }
  }
  const int cores = available_cores();
  if (counts.empty()) counts = {1, 4, 8, cores};

  Pair p;
  bool read = false;
  if (which == "heavy") {
    read = load("bench/heavy_set1.txt", "bench/heavy_set2.txt", NBOOT, &p);
  } else if (which == "examples") {
    read = load("examples/baseline.txt", "examples/adapted.txt", 1000, &p);
  } else if (which == "btpe") {
    read = load("tests/fixtures/bootstrap/large_a.txt", "tests/fixtures/bootstrap/large_b.txt",
                NBOOT, &p);
  } else if (which == "rejections") {
    read = load("tests/fixtures/bootstrap/small_a.txt", "tests/fixtures/bootstrap/small_b.txt",
                NBOOT, &p);
  }
  if (!read) return 2;
  for (DataSet& set : p.set) {
    if (levels <= 0 || levels >= set.level_count) continue;
    DataSet kept = set;
    kept.resize(levels);
    for (int i = 0; i < levels; ++i) {
      const int from = static_cast<int>(static_cast<long long>(i) * set.level_count / levels);
      kept.levels[i] = set.levels[from];
      kept.trials[i] = set.trials[from];
      kept.positives[i] = set.positives[from];
    }
    set = kept;
  }
  for (int k = 0; k < 2; ++k) {
    p.outcome[k] = empty_fit_outcome();
    probit_fit(p.set[k], &p.outcome[k]);
  }
  if (replications > 0) p.replications = replications;

  std::printf("case %s: %d + %d levels, %d replicates; %d cores available; %d repetitions\n",
              which.c_str(), p.set[0].level_count, p.set[1].level_count, p.replications, cores,
              repetitions);
  std::vector<double> serial_wall, serial_cpu;
  std::vector<std::vector<double>> wall(counts.size()), cpu(counts.size()),
      ratio(counts.size());
  std::vector<ParallelReport> how(counts.size());
  run(p, 0, false);  // warm the caches and the allocator
  if (ceiling) {
    // Paired like the rest: one serial loop, then N of them at once; the
    // throughput of N against one is the most that N threads could give.
    std::printf("%-10s %14s %14s\n", "threads", "each (ms)", "throughput");
    for (std::size_t c = 0; c < counts.size(); ++c) {
      std::vector<double> each, ratio_c;
      for (int r = 0; r < repetitions; ++r) {
        const double s1 = run(p, 0, false).wall;
        double rate = 0;
        for (double w : run_independent(p, counts[c])) {
          each.push_back(w);
          rate += s1 / w;
        }
        ratio_c.push_back(rate);
      }
      std::printf("%-10d %14.2f %14.2f\n", counts[c], 1e3 * median(each), median(ratio_c));
    }
    return 0;
  }
  bool all_same = true;
  for (int r = 0; r < repetitions; ++r) {
    for (std::size_t c = 0; c < counts.size(); ++c) {
      const Timed s = run(p, 0, false);
      const Timed t = run(p, counts[c], decide);
      all_same = all_same && same(s, t);
      serial_wall.push_back(s.wall);
      serial_cpu.push_back(s.cpu);
      wall[c].push_back(t.wall);
      cpu[c].push_back(t.cpu);
      ratio[c].push_back(s.wall / t.wall);
      how[c] = t.how;
    }
  }
  std::printf("%-10s %12s %12s %10s %8s %7s %7s %9s\n", "threads", "wall (ms)", "cpu (ms)",
              "speed-up", "workers", "rounds", "mispr.", "in order");
  std::printf("%-10s %12.2f %12.2f %10s\n", "serial", 1e3 * median(serial_wall),
              1e3 * median(serial_cpu), "1.00");
  for (std::size_t c = 0; c < counts.size(); ++c)
    std::printf("%-10d %12.2f %12.2f %10.2f %8d %7d %7d %9d%s\n", counts[c],
                1e3 * median(wall[c]), 1e3 * median(cpu[c]), median(ratio[c]), how[c].workers,
                how[c].rounds, how[c].mispredictions, how[c].refits_in_order,
                how[c].fell_back ? " fell back" : "");
  if (!all_same) {
    std::printf("RESULTS DIFFER from the serial loop\n");
    return 1;
  }
  std::printf("every run gave the serial result bit for bit\n");
  return 0;
}
