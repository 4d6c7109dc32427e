// Fuzz target: arbitrary bytes as one data-set file, through reading and
// echoing, the degenerate-data check, the maximum-likelihood fit and the
// plot-data writer with its plot range, and binomial draws from the fitted
// proportions as the bootstrap makes them.  Besides the sanitizers' checks,
// the results must keep their documented bounds.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bootstrap/binomial.h"
#include "driver/data_set.h"
#include "driver/report.h"
#include "probit/degenerate_check.h"
#include "probit/normal.h"
#include "probit/probit_fit.h"

namespace {
std::FILE* sink = nullptr;
std::string plot_file;
DataSet set;

// Most lines of a plot-data file: 51 points, or up to half as many again
// when the step rounds down to one unit in the last place of x.
constexpr int MOST_PLOT_LINES = 77;

void require(bool condition) {
  if (!condition) std::abort();
}

int count_lines(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "r");
  require(file != nullptr);
  int lines = 0;
  for (int c; (c = std::fgetc(file)) != EOF;)
    if (c == '\n') ++lines;
  std::fclose(file);
  return lines;
}

void remove_plot_file() {
  unlink(plot_file.c_str());
  rmdir(plot_file.substr(0, plot_file.rfind('/')).c_str());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sink = std::fopen("/dev/null", "w");
  require(sink != nullptr);
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarnwick-fuzz-XXXXXX";
  require(mkdtemp(pattern.data()) != nullptr);
  plot_file = pattern + "/fitted_curve1.txt";
  std::atexit(remove_plot_file);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // fmemopen refuses an empty buffer; a lone NUL byte reads as an empty
  // file does (an empty header line).
  std::vector<char> buffer(data, data + size);
  if (buffer.empty()) buffer.push_back('\0');
  std::FILE* in = fmemopen(buffer.data(), buffer.size(), "r");
  require(in != nullptr);
  const int set_number = 1 + static_cast<int>(size % 2);
  const int status = read_data_stream(in, "fuzz.txt", set_number, &set, sink);
  std::fclose(in);
  if (status != READ_OK) return 0;
  const int count = set.level_count;
  require(count >= 1 && count <= NLEVEL);
  require(set.criterion > 0 && set.criterion < 1);

  const int code = check_degenerate(count, set.trials.data(), set.positives.data());
  require(code >= DATA_NOT_DEGENERATE && code <= DATA_SYMMETRIC);

  FitOutcome outcome = empty_fit_outcome();
  const int fit = probit_fit(count, set.levels.data(), set.trials.data(),
                             set.positives.data(), set.criterion, &outcome);
  require(fit == outcome.status && fit >= FIT_CONVERGED && fit <= FIT_NO_ESTIMATE);
  require(outcome.df == count - 2);

  require(write_plot_data(plot_file.c_str(), set, outcome) == PLOT_WRITTEN);
  require(count_lines(plot_file) <= MOST_PLOT_LINES);
  if (fit == FIT_NO_ESTIMATE) return 0;

  // The bootstrap simulates from any line with an estimate.
  const ProbitLine line = outcome.line;
  require(std::isfinite(line.intercept) && std::isfinite(line.slope));
  for (int i = 0; i < count; ++i) {
    const float y =
        static_cast<float>(static_cast<long double>(line.slope) * set.levels[i] + line.intercept);
    const float proportion = normal_cdf(y);
    require(proportion > 0 && proportion < 1);
    for (int draw = 0; draw < 3; ++draw) {
      const int positives = binomial_variate(proportion, set.trials[i]);
      require(positives >= 0 && positives <= set.trials[i]);
    }
  }
  return 0;
}
