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
#include "fuzz_support.h"
#include "input/data_set_reader.h"
#include "output/plot_file.h"
#include "methods/degenerate_check.h"
#include "methods/set_analysis.h"
#include "probit/fitted_curve.h"
#include "probit/normal.h"
#include "probit/probit_fit.h"
#include "probit/probit_scale.h"
#include "ml/ml_curve.h"
#include "ml/ml_fit.h"

using namespace tarnwick;

namespace {
std::FILE* sink = nullptr;
std::string plot_file;
DataSet set;

// Most lines of a plot-data file: 51 points, or up to half as many again
// when the step rounds down to one unit in the last place of x.
constexpr int MOST_PLOT_LINES = 77;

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
  plot_file = make_fuzz_directory() + "/fitted_curve1.txt";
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
  const bool fatal = read_data_stream(in, "fuzz.txt", set_number, &set, sink).has_value();
  std::fclose(in);
  if (fatal) return 0;
  const int count = set.level_count;
  require(count >= 1 && count <= NLEVEL);
  require(set.criterion > 0 && set.criterion < 1);
  const std::size_t n = static_cast<std::size_t>(count);

  const Degeneracy code = check_degenerate({set.trials.data(), n}, {set.positives.data(), n});
  require(code >= Degeneracy::none && code <= Degeneracy::symmetric);

  FitOutcome outcome = empty_fit_outcome();
  const FitStatus fit = probit_fit(set, &outcome);
  require(fit == outcome.status);
  require(outcome.df == count - 2);

  const FittedCurve curve = fitted_curve(set, outcome);
  require(curve.count <= MOST_PLOT_LINES);
  require(write_plot_file(plot_file.c_str(), fit_points(curve)) == PlotStatus::written);
  require(count_lines(plot_file) == curve.count);
  if (fit == FitStatus::no_estimate) return 0;

  // The maximum-likelihood fit under a model that the input's size picks:
  // a verdict for every data set, and estimates within their bounds.
  const MlModel models[4] = {{Sigmoid::probit, 0.0, 0.0, false},
                             {Sigmoid::logit, 0.5, 0.0, false},
                             {Sigmoid::probit, 0.5, 0.0, true},
                             {Sigmoid::logit, 0.25, 0.03, false}};
  const MlModel& model = models[(size / 2) % 4];
  // The levels and the criterion as the method reads them: in double
  // precision, each within the float's rounding of the float of its text.
  require(set.double_levels.size() == n && set.levels.size() == n);
  for (std::size_t i = 0; i < n; ++i)
    require(std::isfinite(set.double_levels[i]) &&
            std::fabs(set.double_levels[i] - set.levels[i]) <=
                std::fabs(set.levels[i]) * 0x1p-23 + 0x1p-149);
  const std::span<const double> levels(set.double_levels.data(), n);
  const std::span<const int> trials(set.trials.data(), n), positives(set.positives.data(), n);
  const MlFit ml = ml_fit(levels, trials, positives, model, set.double_criterion);
  require(ml.status != MlStatus::invalid_input);
  if (ml.status == MlStatus::converged) {
    require(std::isfinite(ml.intercept) && std::isfinite(ml.slope) && ml.slope != 0);
    require(std::isfinite(ml.threshold) && std::isfinite(ml.deviance) && ml.deviance >= 0);
    require(ml.lapse >= 0 && (model.fit_lapse ? ml.lapse <= ML_LAPSE_MAX : ml.lapse == model.lapse));
    const MlModel fitted{model.sigmoid, model.guess, ml.lapse, false};
    for (const PlotPoint& p : ml_curve(levels, fitted, ml))
      require(p.proportion >= model.guess && p.proportion <= 1 - ml.lapse + 1e-12);
  }

  // The bootstrap simulates from any line with an estimate.
  const ProbitLine line = outcome.line;
  require(std::isfinite(line.intercept) && std::isfinite(line.slope));
  Drand48 uniform = drand48_seeded(19961996);
  for (int i = 0; i < count; ++i) {
    const float proportion = normal_cdf(line_at(line, set.levels[i]));
    require(proportion > 0 && proportion < 1);
    BinomialSetup setup;
    binomial_setup(proportion, set.trials[i], &setup);
    for (int draw = 0; draw < 3; ++draw) {
      const int drawn = binomial_draw(setup, &uniform);
      require(drawn >= 0 && drawn <= set.trials[i]);
    }
  }
  return 0;
}
