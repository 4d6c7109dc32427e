// The layout of one input of the whole-table-run fuzz target, shared with
// the regression tests that replay its findings: the first byte picks the
// method and the run's options (table_run_options), the second the
// replication count of a bootstrap (1 to 8), and the rest is the table.
#ifndef TARNWICK_FUZZ_TABLE_RUN_INPUT_H
#define TARNWICK_FUZZ_TABLE_RUN_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TableRunInput {
  std::vector<std::string> options;  // the method and the run's options
  std::string count;                 // the replication count, empty for the Bayesian method
  std::string table;
};

// The options of a choice: the method (bits 0-1: the classic method,
// maximum likelihood with a 2AFC logit and a fitted lapse rate, or the
// Bayesian method in 2AFC, with and without overdispersion), the table's
// options (bits 2-4: a criterion, named columns of the table of single
// trials, two condition columns, or named columns of counts), a reference
// (bit 5) named like the corpus's conditions, and for the newer methods the
// ratio of thresholds or its logarithm (bits 6-7).
inline std::vector<std::string> table_run_options(unsigned choice, bool* bootstrap) {
  std::vector<std::string> options;
  switch (choice & 3) {
    case 0: break;  // the classic method
    case 1:
      options = {"--method", "ml", "--sigmoid", "logit", "--afc", "2", "--lapse", "fit",
                 "--threads", "2"};
      break;
    case 2: options = {"--method", "bayes", "--afc", "2", "--threads", "2"}; break;
    default:
      options = {"--method", "bayes", "--afc", "2", "--overdispersion", "off", "--threads", "2"};
      break;
  }
  *bootstrap = (choice & 3) < 2;
  switch ((choice >> 2) & 7) {
    case 1: options.insert(options.end(), {"--criterion", "0.8"}); break;
    case 2: options.insert(options.end(), {"--level", "x", "--response", "r"}); break;
    case 3: options.insert(options.end(), {"--condition", "a", "--condition", "b"}); break;
    case 4: options.insert(options.end(), {"--trials", "n", "--positives", "k"}); break;
    default: break;  // the columns found by their names
  }
  if (choice & 32) options.insert(options.end(), {"--reference", "baseline"});
  // The ratio of the thresholds, or its logarithm, beside each difference.
  if ((choice & 3) != 0 && (choice & 64))
    options.insert(options.end(), {"--difference", choice & 128 ? "log" : "ratio"});
  return options;
}

inline TableRunInput split_table_run_input(const std::uint8_t* data, std::size_t size) {
  TableRunInput input;
  bool bootstrap = false;
  input.options = table_run_options(size > 0 ? data[0] : 0, &bootstrap);
  if (bootstrap) input.count = std::to_string(1 + (size > 1 ? data[1] : 0) % 8);
  if (size > 2) input.table.assign(reinterpret_cast<const char*>(data + 2), size - 2);
  return input;
}

#endif
