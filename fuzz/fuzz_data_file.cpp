// Fuzz target: arbitrary bytes as one data-set file, through reading and
// echoing, the degenerate-data check, the maximum-likelihood fit and the
// plot-data writer with its plot range.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "driver/data_set.h"
#include "driver/report.h"
#include "probit/degenerate_check.h"
#include "probit/probit_fit.h"

namespace {
std::FILE* sink = nullptr;
DataSet set;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sink = std::fopen("/dev/null", "w");
  if (!sink) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // fmemopen refuses an empty buffer; a lone NUL byte reads as an empty
  // file does (an empty header line).
  std::vector<char> buffer(data, data + size);
  if (buffer.empty()) buffer.push_back('\0');
  std::FILE* in = fmemopen(buffer.data(), buffer.size(), "r");
  if (!in) std::abort();
  const int set_number = 1 + static_cast<int>(size % 2);
  const int status = read_data_stream(in, "fuzz.txt", set_number, &set, sink);
  std::fclose(in);
  if (status != READ_OK) return 0;

  check_degenerate(set.level_count, set.trials.data(), set.positives.data());
  FitOutcome outcome = empty_fit_outcome();
  probit_fit(set.level_count, set.levels.data(), set.trials.data(), set.positives.data(),
             set.criterion, &outcome);
  write_plot_data("/dev/null", set, outcome);
  return 0;
}
