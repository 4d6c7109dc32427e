// A test of the program in a fresh directory of its own: the runs' working
// directory, removed at the end, with its files at hand.
#ifndef TARNWICK_TESTS_SUPPORT_PROGRAM_TEST_H
#define TARNWICK_TESTS_SUPPORT_PROGRAM_TEST_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_directory(); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A file of the directory.
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // A new empty directory inside the test's, for a run that must start in an
  // empty directory of its own; removed with the test's.
  std::string fresh_directory() {
    const std::string directory = path("run" + std::to_string(++fresh_directories_));
    std::filesystem::create_directory(directory);
    return directory;
  }

  // Runs the program in the directory, ending it after timeout_seconds.
  ProgramResult run(const std::vector<std::string>& arguments, double timeout_seconds = 120) {
    return run_in(dir_, arguments, timeout_seconds);
  }

  // Runs a program (by default the one under test; or another build's) in
  // directory, with hooks around its start.
  ProgramResult run_in(const std::string& directory, const std::vector<std::string>& arguments,
                       double timeout_seconds = 120, const std::string& program = "",
                       const ProgramHooks& hooks = {}) {
    ProgramResult result = run_program(arguments, directory, timeout_seconds, program, hooks);
    EXPECT_FALSE(result.timed_out);
    return result;
  }

  std::string dir_;

 private:
  int fresh_directories_ = 0;
};

#endif
