// The layout of one input of the Bayesian whole-run fuzz target, shared with
// the regression tests that replay its findings: the first byte chooses the
// model's options (bayes_input_options), and the rest holds the first data
// file, the separator line "==\n", and the second data file, as in
// run_input.h.  Without a separator both files hold the same text.
#ifndef TARNWICK_FUZZ_BAYES_INPUT_H
#define TARNWICK_FUZZ_BAYES_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct BayesInput {
  std::vector<std::string> options;  // --method bayes and the model's options
  std::string file1;
  std::string file2;
};

// The bits of the choice: the sigmoid (bits 0-2), the guess rate (bits 3-4:
// 2AFC, 4AFC, fixed at 0.1, or free as for yes/no), the lapse rate (bit 5:
// free or fixed at 0.02), overdispersion (bit 6: on or off) and a stimulus
// range (bit 7), on two threads.
inline std::vector<std::string> bayes_input_options(unsigned choice) {
  static const char* const sigmoids[8] = {"probit", "logit",  "gumbel", "reverse-gumbel",
                                          "cauchy", "weibull", "probit", "logit"};
  std::vector<std::string> options = {"--method", "bayes", "--threads", "2", "--sigmoid",
                                      sigmoids[choice & 7]};
  switch ((choice >> 3) & 3) {
    case 0: options.insert(options.end(), {"--afc", "2"}); break;
    case 1: options.insert(options.end(), {"--afc", "4"}); break;
    case 2: options.insert(options.end(), {"--guess", "0.1"}); break;
    default: break;  // free
  }
  if (choice & 32) options.insert(options.end(), {"--lapse", "0.02"});
  if (choice & 64) options.insert(options.end(), {"--overdispersion", "off"});
  if (choice & 128) options.insert(options.end(), {"--stimulus-range", "0.5", "40"});
  return options;
}

constexpr char BAYES_INPUT_SEPARATOR[] = "\n==\n";

inline BayesInput split_bayes_input(const std::uint8_t* data, std::size_t size) {
  BayesInput input{bayes_input_options(size ? data[0] : 0), "", ""};
  if (size == 0) return input;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t at = rest.find(BAYES_INPUT_SEPARATOR);
  if (at == std::string::npos) {
    input.file1 = rest;
    input.file2 = rest;
  } else {
    // The first file keeps its final line end; the second starts after "==\n".
    input.file1 = rest.substr(0, at + 1);
    input.file2 = rest.substr(at + std::strlen(BAYES_INPUT_SEPARATOR));
  }
  return input;
}

#endif
