// The threads of the bootstrap seen from outside: the tasks of the running
// program, counted in /proc/<pid>/task every millisecond, under --threads,
// under an affinity mask set in the child before it starts, and where no
// thread can be started at all.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"
#include "program_test.h"

namespace {

// The most tasks the program had at once while it ran.
class TaskSampler {
 public:
  ProgramHooks hooks(std::function<void()> in_child = {}) {
    ProgramHooks h;
    h.in_child = std::move(in_child);
    h.started = [this](pid_t pid) {
      sampler_ = std::thread([this, pid] {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        while (!done_.load()) {
          std::error_code error;
          int count = 0;
          for (std::filesystem::directory_iterator it(tasks, error), end; !error && it != end;
               it.increment(error))
            ++count;
          most_ = std::max(most_.load(), count);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    };
    return h;
  }
  // Ends the sampling; the most tasks seen.
  int finish() {
    done_ = true;
    if (sampler_.joinable()) sampler_.join();
    return most_;
  }
  ~TaskSampler() { finish(); }

 private:
  std::thread sampler_;
  std::atomic<bool> done_{false};
  std::atomic<int> most_{0};
};

class ThreadCount : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // Two sets of 500 levels of 200 trials: the classic bootstrap draws by
    // BTPE and so runs a drawer thread beside its workers.
    for (int k = 1; k <= 2; ++k) {
      std::string text = "500 0.5\n";
      for (int i = 0; i < 500; ++i) {
        const double level = -1.0 + 2.0 * i / 499;
        const double p = 0.5 * std::erfc(-(0.9 * level + 0.1 * k) / std::sqrt(2.0));
        text += std::to_string(level) + " 200 " + std::to_string(std::lround(200 * p)) + "\n";
      }
      write_file(path("set" + std::to_string(k) + ".txt"), text);
    }
  }

  // The most tasks of a run with these options on the two sets (and the
  // number of replications, where one is given), and what it printed.
  int most_tasks(std::vector<std::string> options, const std::string& replications,
                 std::function<void()> in_child = {},
                 const std::vector<std::string>& files = {"set1.txt", "set2.txt"},
                 std::string* output = nullptr) {
    for (const std::string& a : files) options.push_back(a);
    if (!replications.empty()) options.push_back(replications);
    TaskSampler sampler;
    const ProgramResult r = run_in(dir_, options, 120, "", sampler.hooks(in_child));
    const int most = sampler.finish();
    EXPECT_EQ(r.exit_status, 0) << r.errors;
    // The summary of the differences: the bootstrap's, or without
    // replications the Bayesian method's.
    EXPECT_NE(r.output.find(replications.empty() ? "\nthreshold difference:"
                                                 : "\nBOOTSTRAP ESTIMATES"),
              std::string::npos)
        << r.output;
    if (output) *output = r.output;
    return most;
  }
};

// The threads asked for draw and refit; the classic method's main thread
// replays the serial loop over their results beside them, the
// maximum-likelihood method's main thread is one of them.
TEST_F(ThreadCount, NoMoreThreadsThanAskedFor) {
  // Three threads or more: on two the classic bootstrap, whose drawer is
  // one of them, gains nothing and runs on one.
  for (const int threads : {3, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const std::string n = std::to_string(threads);
    const int classic = most_tasks({"--threads", n}, "3000");
    EXPECT_LE(classic, threads + 1);
    EXPECT_GE(classic, 2) << "the bootstrap ran on one thread";
    const int ml = most_tasks({"--method", "ml", "--threads", n}, "2000");
    EXPECT_LE(ml, threads);
    EXPECT_GE(ml, 2) << "the bootstrap ran on one thread";
  }
}

// The document's long arrays are formatted on threads too, the main thread
// among them: 40000 replicates of the 6-level examples make arrays long
// enough.
TEST_F(ThreadCount, TheDocumentKeepsToTheThreadsAskedFor) {
  const std::string examples = TARNWICK_EXAMPLES;
  const int ml = most_tasks({"--method", "ml", "--threads", "3", "--json", "doc.json"}, "40000",
                            {}, {examples + "/baseline.txt", examples + "/adapted.txt"});
  EXPECT_LE(ml, 3);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/doc.json"));
}

// By default, the cores of the affinity mask: two of them here.
TEST_F(ThreadCount, DefaultIsTheCoresOfTheAffinityMask) {
  cpu_set_t mask;
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  if (CPU_COUNT(&mask) < 3) GTEST_SKIP() << "fewer than 3 cores to narrow down to 2";
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
    if (CPU_ISSET(cpu, &mask)) {
      CPU_SET(cpu, &two);
      ++kept;
    }
  auto narrow = [two] { sched_setaffinity(0, sizeof two, &two); };
  EXPECT_LE(most_tasks({}, "2000", narrow), 3);
  EXPECT_EQ(most_tasks({"--method", "ml"}, "2000", narrow), 2);
}

// Where no thread can be started (as under `ulimit -u 1` for a user other
// than root, whom that limit does not bind, or under a limit on memory),
// each method does its work on the main thread alone, with the digits of
// its run on threads, the results document's included.  Here the C
// library's stack of a new thread, which it sizes by RLIMIT_STACK, lies
// beyond the address space, so that every thread's start fails.
TEST_F(ThreadCount, WithoutThreadsEachMethodEndsWithTheSameDigits) {
  constexpr rlim_t BEYOND = rlim_t{1} << 50;
  rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &limit), 0);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < BEYOND)
    GTEST_SKIP() << "the stack's hard limit is below " << BEYOND;
  auto no_threads = [max = limit.rlim_max] {
    const rlimit beyond{BEYOND, max};
    setrlimit(RLIMIT_STACK, &beyond);
  };
  const std::string examples = TARNWICK_EXAMPLES;
  const std::vector<std::string> small = {examples + "/baseline.txt", examples + "/adapted.txt"};
  struct Case {
    std::vector<std::string> options;
    std::string replications;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      // The fine grid of the examples is shared among threads.
      {{"--method", "bayes", "--json", "doc.json"}, "", small},
      // The classic bootstrap's drawer and workers, the ML bootstrap's
      // workers, and the formatting of the document's long arrays.
      {{}, "3000", {"set1.txt", "set2.txt"}},
      {{"--method", "ml"}, "2000", {"set1.txt", "set2.txt"}},
      {{"--method", "ml", "--json", "doc.json"}, "40000", small},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--threads", "4"});
    SCOPED_TRACE(options.front() + " " + c.replications);
    std::string threaded, alone;
    EXPECT_GE(most_tasks(options, c.replications, {}, c.files, &threaded), 2)
        << "the run used no threads";
    const std::string document = read_file(dir_ + "/doc.json");
    EXPECT_EQ(most_tasks(options, c.replications, no_threads, c.files, &alone), 1)
        << "threads started under the limit";
    EXPECT_EQ(alone, threaded);
    EXPECT_EQ(read_file(dir_ + "/doc.json"), document);
    std::filesystem::remove(dir_ + "/doc.json");
  }
}
}  // namespace
