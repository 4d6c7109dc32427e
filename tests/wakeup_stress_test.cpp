// The wake-ups between the threads of the classic bootstrap under stress:
// many runs of a job just large enough for threads (some 10 ms), four at a
// time, each under a time limit.  A wake-up that is lost leaves the main
// thread waiting for a result that is already there: the run hangs until
// the limit kills it.  Every run must end, with the same report.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"

namespace {

// Two sets of 13 levels; with 1000 replications 26000 levels are refitted,
// just above where the bootstrap starts using threads.  With 20 trials per
// level every draw is by inversion (the workers jump ahead); with 200 a
// drawer thread sets the blocks' starts.
std::string data_set(int trials, int k) {
  std::string text = "13 0.5\n";
  for (int i = 0; i < 13; ++i) {
    const double level = -2.0 + 4.0 * i / 12;
    const double p = 0.5 * std::erfc(-(0.9 * level + 0.1 * k) / std::sqrt(2.0));
    text += std::to_string(level) + " " + std::to_string(trials) + " " +
            std::to_string(std::lround(trials * p)) + "\n";
  }
  return text;
}

TEST(WakeupStress, EveryShortThreadedRunEnds) {
  constexpr int RUNS = 1500;
  constexpr int AT_ONCE = 4;
  const std::string dir = make_temp_directory();
  struct Job {
    std::vector<std::string> arguments;
    std::string report;
  };
  std::vector<Job> jobs;
  for (const int trials : {20, 200}) {
    const std::string a = dir + "/a" + std::to_string(trials) + ".txt";
    const std::string b = dir + "/b" + std::to_string(trials) + ".txt";
    write_file(a, data_set(trials, 1));
    write_file(b, data_set(trials, 2));
    Job job{{"--threads", "4", a, b, "1000"}, ""};
    // The report of one thread, which every threaded run must give.
    std::vector<std::string> serial = job.arguments;
    serial[1] = "1";
    const std::string run_dir = dir + "/serial" + std::to_string(trials);
    std::filesystem::create_directory(run_dir);
    const ProgramResult r = run_program(serial, run_dir, 30);
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    job.report = r.output;
    jobs.push_back(job);
  }

  std::atomic<int> next{0}, hung{0}, wrong{0};
  std::vector<std::thread> runners;
  for (int t = 0; t < AT_ONCE; ++t) {
    const std::string run_dir = dir + "/run" + std::to_string(t);
    std::filesystem::create_directory(run_dir);
    runners.emplace_back([&, run_dir] {
      for (int k; (k = next.fetch_add(1)) < RUNS;) {
        const Job& job = jobs[static_cast<std::size_t>(k) % jobs.size()];
        // Some 10 ms each: a limit of seconds only ever ends a hang.
        const ProgramResult r = run_program(job.arguments, run_dir, 10);
        if (r.timed_out)
          ++hung;
        else if (r.exit_status != 0 || r.output != job.report)
          ++wrong;
      }
    });
  }
  for (std::thread& t : runners) t.join();
  std::filesystem::remove_all(dir);
  EXPECT_EQ(hung.load(), 0) << "runs that hung, of " << RUNS;
  EXPECT_EQ(wrong.load(), 0) << "runs with another report, of " << RUNS;
}
}  // namespace
