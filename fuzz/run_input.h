// The layout of one input of the whole-run fuzz target, shared with the
// regression tests that replay its findings: the first byte chooses the
// replication count (1 to 20, kept small so that a run stays quick) and,
// by its quotient, the method and model, and the rest holds the first data
// file, the separator line "==\n", and the second data file.  Without a
// separator both files hold the same text.
#ifndef TARNWICK_FUZZ_RUN_INPUT_H
#define TARNWICK_FUZZ_RUN_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <vector>

struct RunInput {
  int replications;
  std::vector<std::string> options;  // the method and model options
  std::string file1;
  std::string file2;
};

// The methods and models that the first byte chooses among: the classic
// method, and the maximum-likelihood method with a probit, a 2AFC logit, a
// fitted lapse rate and a fixed one, on two threads.
inline std::vector<std::string> run_input_options(int choice) {
  switch (choice % 5) {
    case 1: return {"--method", "ml", "--threads", "2"};
    case 2: return {"--method", "ml", "--sigmoid", "logit", "--afc", "2", "--threads", "2"};
    case 3: return {"--method", "ml", "--guess", "0.25", "--lapse", "fit", "--threads", "2"};
    case 4: return {"--method", "ml", "--afc", "3", "--lapse", "0.02", "--threads", "2"};
    default: return {};
  }
}

constexpr int RUN_INPUT_MAX_REPLICATIONS = 20;
constexpr char RUN_INPUT_SEPARATOR[] = "\n==\n";

inline RunInput split_run_input(const std::uint8_t* data, std::size_t size) {
  RunInput input{1, {}, "", ""};
  if (size == 0) return input;
  input.replications = 1 + data[0] % RUN_INPUT_MAX_REPLICATIONS;
  input.options = run_input_options(data[0] / RUN_INPUT_MAX_REPLICATIONS);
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
