// A test of the program in a fresh directory of its own: the runs' working
// directory, removed at the end, with its files at hand.
#ifndef TARNWICK_TESTS_SUPPORT_PROGRAM_TEST_H
#define TARNWICK_TESTS_SUPPORT_PROGRAM_TEST_H

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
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

  // What the results document's schema finds wrong with the document in
  // the file (empty: nothing, or no jsonschema to check with).
  std::string schema_objections(const std::string& document) {
    const std::string command = std::string("/usr/bin/python3 ") + TARNWICK_SOURCE +
                                "/tests/validate_documents.py " + TARNWICK_SOURCE +
                                "/doc/tarnwick-results.schema.json " + document + " > " +
                                path("objections.txt") + " 2>&1";
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return "";  // no jsonschema
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : read_file(path("objections.txt"));
  }

  std::string dir_;

 private:
  int fresh_directories_ = 0;
};

#endif
