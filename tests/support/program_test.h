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

  // Runs the program in the directory, ending it after timeout_seconds.
  ProgramResult run(const std::vector<std::string>& arguments, double timeout_seconds = 120) {
    ProgramResult result = run_program(arguments, dir_, timeout_seconds);
    EXPECT_FALSE(result.timed_out);
    return result;
  }

  std::string dir_;
};

#endif
