// The layout of one input of the whole-run fuzz target, shared with the
// regression tests that replay its findings: the first byte chooses the
// replication count (1 to 20, kept small so that a run stays quick), and the
// rest holds the first data file, the separator line "==\n", and the second
// data file.  Without a separator both files hold the same text.
#ifndef TARNWICK_FUZZ_RUN_INPUT_H
#define TARNWICK_FUZZ_RUN_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

struct RunInput {
  int replications;
  std::string file1;
  std::string file2;
};

constexpr int RUN_INPUT_MAX_REPLICATIONS = 20;
constexpr char RUN_INPUT_SEPARATOR[] = "\n==\n";

inline RunInput split_run_input(const std::uint8_t* data, std::size_t size) {
  RunInput input{1, "", ""};
  if (size == 0) return input;
  input.replications = 1 + data[0] % RUN_INPUT_MAX_REPLICATIONS;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t at = rest.find(RUN_INPUT_SEPARATOR);
  if (at == std::string::npos) {
    input.file1 = rest;
    input.file2 = rest;
  } else {
    // The first file keeps its final line end; the second starts after "==\n".
    input.file1 = rest.substr(0, at + 1);
    input.file2 = rest.substr(at + std::strlen(RUN_INPUT_SEPARATOR));
  }
  return input;
}

#endif
