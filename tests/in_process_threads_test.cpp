// In-process runs called from several of the host's threads at once (a
// Python program's thread pool, say): each run is read from its own
// arguments and ends as it ends alone, whatever the others do meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "program/in_process.h"

namespace tarnwick {
namespace {

// What a run gives back that its arguments decide.
std::string outcome_of(const InProcessResult& r) {
  return std::to_string(r.exit_status) + "\n" + r.fatal.value_or("") + "\n" + r.report;
}

TEST(InProcessThreads, RunsAtOnceAreEachReadFromTheirOwnArguments) {
  // Runs that end soon after their arguments are read, each with a message
  // that names what it was given.
  const std::string columns = "condition,level,trials,positives\n";
  const std::vector<InProcessRun> runs = {
      {{"--seed", "11", "--threads", "2", "--method", "ml", "--table", "first", "300"},
       {{"first", columns}}},
      {{"--method", "bayes", "--afc", "2", "--seed", "22", "--level", "dose", "--table", "second"},
       {{"second", columns + "a,1,10,5\n"}}},
      {{"--threads", "5", "--seed", "33", "--json", "-", "--reference", "r", "--table", "third"},
       {{"third", columns}}},
  };
  std::vector<std::string> alone;
  for (const InProcessRun& run : runs) alone.push_back(outcome_of(run_in_process(run)));
  for (std::size_t i = 0; i < alone.size(); ++i)
    for (std::size_t j = i + 1; j < alone.size(); ++j) ASSERT_NE(alone[i], alone[j]);
  constexpr int ROUNDS = 3000;
  std::vector<int> differing(runs.size(), 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < runs.size(); ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < ROUNDS; ++k)
        if (outcome_of(run_in_process(runs[t])) != alone[t]) ++differing[t];
    });
  for (std::thread& t : threads) t.join();
  for (std::size_t t = 0; t < runs.size(); ++t)
    EXPECT_EQ(differing[t], 0) << "run " << t << " of " << ROUNDS << " ended otherwise";
}

}  // namespace
}  // namespace tarnwick
