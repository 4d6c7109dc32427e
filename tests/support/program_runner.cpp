/*
 * Runs a program in a forked child whose standard output and error go into two pipes, gathers both
 * until they close or the time is up, and then reaps the child for its exit status. The parent
 * polls both pipes together, since a child blocked on one full pipe would never finish while the
 * parent waited on the other. Small helpers around such runs make directories, read and write
 * whole files, and sift standard error line by line.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {
// Reads once, after poll has reported fd, so that it does not wait; end of file and a read error
// both mark the stream as closed.
void read_available(int fd, std::string* into, bool* open) {
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0)
    into->append(buffer, static_cast<size_t>(n));
  else
    *open = false;
}
}  // namespace

ProgramResult run_program(const std::vector<std::string>& arguments,
                          const std::string& working_directory, double timeout_seconds,
                          const std::string& program) {
  return run_program(arguments, working_directory, timeout_seconds, program, ProgramHooks{});
}

ProgramResult run_program(const std::vector<std::string>& arguments,
                          const std::string& working_directory, double timeout_seconds,
                          const std::string& program, const ProgramHooks& hooks) {
  const std::string path = program.empty() ? std::string(TARNWICK_PROGRAM) : program;
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps a program started meanwhile by another thread from holding these write
  // ends open, which would delay the end of file here.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Built before the fork: a child of a process with other threads (tests
  // that run the program from several at once) must not allocate.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The copies made by dup2 do not inherit close-on-exec, so they outlive execv.
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    close(out_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[0]);
    close(err_pipe[1]);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    // _exit leaves the parent's exit handlers and buffered streams alone; a failed chdir shows as
    // status 126, a failed execv as 127.
    if (chdir(working_directory.c_str()) != 0) _exit(126);
    if (hooks.in_child) hooks.in_child();
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  // With a write end still open in the parent, the pipes would never reach end of file and each
  // run would last until its time-out.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (hooks.started) hooks.started(pid);

  ProgramResult result{-1, "", "", false};
  bool out_open = true, err_open = true;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(timeout_seconds);
  while (out_open || err_open) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    // poll skips a negative descriptor, so a closed pipe does not wake it again and again.
    if (!out_open) fds[0].fd = -1;
    if (!err_open) fds[1].fd = -1;
    // A time-out or an interrupting signal goes back to the deadline check.
    if (poll(fds, 2, static_cast<int>(left)) <= 0) continue;
    if (out_open && (fds[0].revents & (POLLIN | POLLHUP))) read_available(out_pipe[0], &result.output, &out_open);
    if (err_open && (fds[1].revents & (POLLIN | POLLHUP))) read_available(err_pipe[0], &result.errors, &err_open);
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!result.timed_out && WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}

std::string make_temp_directory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarnwick-test-XXXXXX";
  // mkdtemp puts the name it chose into pattern itself.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string fixture(const std::string& name) { return std::string(TARNWICK_FIXTURES) + "/" + name; }
std::string example(const std::string& name) { return std::string(TARNWICK_EXAMPLES) + "/" + name; }

std::string not_cautions(const std::string& errors) {
  std::string rest;
  std::size_t start = 0;
  while (start < errors.size()) {
    std::size_t end = errors.find('\n', start);
    end = end == std::string::npos ? errors.size() : end + 1;
    const std::string line = errors.substr(start, end - start);
    // A last line cut off before its newline is kept even if it has the prefix.
    if (line.compare(0, 10, "tarnwick: ") != 0 || line.back() != '\n') rest += line;
    start = end;
  }
  return rest;
}
