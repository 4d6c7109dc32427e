// Runs the tarnwick program in a directory of its own and captures what it
// prints, for tests that use the program as a user would.
#ifndef TARNWICK_TESTS_PROGRAM_RUNNER_H
#define TARNWICK_TESTS_PROGRAM_RUNNER_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct ProgramResult {
  int exit_status;     // -1 if the program did not exit normally (a signal, a time-out)
  std::string output;  // standard output
  std::string errors;  // standard error
  bool timed_out;
};

// Runs program with the given arguments (argv[1] ...) in working_directory,
// killing it after timeout_seconds.  An empty program means the tarnwick
// program under test.
ProgramResult run_program(const std::vector<std::string>& arguments,
                          const std::string& working_directory, double timeout_seconds = 60,
                          const std::string& program = "");

// What a test may do around the start of the program: in_child runs in the
// child after fork and before exec (to set a resource limit or an affinity
// mask; only system calls there), started in the parent with the child's
// pid as soon as it runs (to watch it from outside while it works).
struct ProgramHooks {
  std::function<void()> in_child;
  std::function<void(pid_t)> started;
};

// run_program with hooks.
ProgramResult run_program(const std::vector<std::string>& arguments,
                          const std::string& working_directory, double timeout_seconds,
                          const std::string& program, const ProgramHooks& hooks);

// A fresh empty directory under the system's temporary directory.
std::string make_temp_directory();

// Writes text to path, replacing the file.
void write_file(const std::string& path, const std::string& text);

// The whole content of a file; an empty string if it cannot be read.
std::string read_file(const std::string& path);

// The lines of a complete run's standard error that are not cautions: a
// complete run writes nothing there but its cautions, each a line
// "tarnwick: ..." (standard error being no terminal).
std::string not_cautions(const std::string& errors);

// Paths of the shipped fixtures and examples.
std::string fixture(const std::string& name);
std::string example(const std::string& name);

#endif
