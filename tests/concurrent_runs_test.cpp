// Two runs at once in one directory: each plot-data file and the shared
// results document end as one run's whole file or the other's, never a
// mixture or a part, however the two runs' writing interleaves.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"
#include "program_test.h"

namespace fs = std::filesystem;

namespace {

// Starts the program in dir with arguments, its output discarded.
pid_t start(const std::string& dir, const std::vector<std::string>& arguments) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
    std::vector<char*> argv = {const_cast<char*>(TARNWICK_PROGRAM)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TARNWICK_PROGRAM, argv.data());
    _exit(127);
  }
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using ConcurrentRuns = ProgramTest;

TEST_F(ConcurrentRuns, EachFileIsOneRunsWholeFile) {
  const std::string& dir = dir_;
  // Two pairs of data sets whose curves differ, so that each file tells
  // which run wrote it.
  const std::vector<std::vector<std::string>> runs = {
      {"--json", "out.json", fixture("cli/good.txt"), fixture("cli/second.txt"), "1"},
      {"--json", "out.json", example("baseline.txt"), example("adapted.txt"), "1"}};
  const char* const names[] = {"fitted_curve1.txt", "fitted_curve2.txt"};
  std::vector<std::vector<std::string>> expected(runs.size());
  for (std::size_t k = 0; k < runs.size(); ++k) {
    ASSERT_EQ(wait_for(start(dir, runs[k])), 0);
    for (const char* name : names) expected[k].push_back(read_file(dir + "/" + name));
    // The document differs in its file names.
    expected[k].push_back(read_file(dir + "/out.json"));
  }
  ASSERT_NE(expected[0][0], expected[1][0]);
  int mixed = 0;
  constexpr int PAIRS = 150;
  for (int pair = 0; pair < PAIRS; ++pair) {
    const pid_t first = start(dir, runs[0]);
    const pid_t second = start(dir, runs[1]);
    ASSERT_EQ(wait_for(first), 0);
    ASSERT_EQ(wait_for(second), 0);
    const std::string files[] = {names[0], names[1], "out.json"};
    for (std::size_t f = 0; f < 3; ++f) {
      const std::string text = read_file(dir + "/" + files[f]);
      if (text != expected[0][f] && text != expected[1][f]) ++mixed;
    }
  }
  EXPECT_EQ(mixed, 0) << "files that match neither run, of " << 3 * PAIRS;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename());
  EXPECT_EQ(left.size(), 3u) << "temporary files left behind";
}

}  // namespace
