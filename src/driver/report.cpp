#include "driver/report.h"

#include <unistd.h>

#include "probit/degenerate_check.h"
#include "probit/normal.h"

namespace {
using ld = long double;

// Proportions at which the plot range of a fitted line starts and ends.
constexpr float PLOT_LOW = 0.01f;
constexpr float PLOT_HIGH = 0.99f;
// The plot step as a fraction of the range, an extended-precision value.
constexpr ld PLOT_STEP_FRACTION = 0.02L;

// The standard terminal sequence: cursor home, erase the screen.
constexpr char CLEAR_SCREEN[] = "\033[H\033[2J";

bool write_points(std::FILE* file, const DataSet& set, const FitOutcome& outcome) {
  if (outcome.status == FIT_NO_ESTIMATE) return true;
  const float a = outcome.line.intercept;
  const float b = outcome.line.slope;
  float lo = static_cast<float>((static_cast<ld>(inverse_normal(PLOT_LOW)) - a) / b);
  float hi = static_cast<float>((static_cast<ld>(inverse_normal(PLOT_HIGH)) - a) / b);
  const float first = set.levels[0];
  const float last = set.levels[set.level_count - 1];
  if (lo > first) lo = first;
  if (hi < last) hi = last;
  const float step = static_cast<float>((static_cast<ld>(hi) - lo) * PLOT_STEP_FRACTION);
  float x = lo;
  while (x <= hi) {
    const float y = static_cast<float>(static_cast<ld>(b) * x + a);
    if (std::fprintf(file, "%f %f\n", x, normal_cdf(y)) < 0) return false;
    const float next = x + step;
    if (next == x) break;  // the step is lost at single precision, or zero
    x = next;
  }
  return true;
}
}  // namespace

void print_banner(std::FILE* out) {
  if (out == stdout && isatty(fileno(stdout))) std::fputs(CLEAR_SCREEN, out);
  std::fputs(
      "tarnwick Ver 1.0\n\nPlease read the general readme.txt and notice.txt files on disk.\n\n"
      "Reference:\n"
      "  Finney, D. J. (1971). Probit Analysis, 3rd ed. Cambridge University Press.\n"
      "  Efron, B. and Tibshirani, R. J. (1993). An Introduction to the Bootstrap.\n"
      "  Chapman and Hall, New York.\n",
      out);
}

int write_plot_data(const char* file_name, const DataSet& set, const FitOutcome& outcome) {
  std::FILE* file = std::fopen(file_name, "w");
  if (!file) return PLOT_FAILED;
  const bool written = write_points(file, set, outcome);
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  const bool closed = std::fclose(file) == 0;
  return written && flushed && closed ? PLOT_WRITTEN : PLOT_FAILED;
}

int report_fit(int set_number, const DataSet& set, FitOutcome* outcome,
               PrintedEstimates* printed, std::FILE* out) {
  const int count = set.level_count;
  if (check_degenerate(count, set.trials.data(), set.positives.data()) > 0)
    std::fputs("\nCAUTION: possibly degenerate data set!\n", out);
  if (probit_fit(count, set.levels.data(), set.trials.data(), set.positives.data(),
                 set.criterion, outcome) != FIT_CONVERGED)
    std::fputs("\nCAUTION: probit fit inadequate!\n", out);

  const float t = outcome->threshold;
  const float u = outcome->inverse_gradient;
  const float g = static_cast<float>(1.0L / u);
  *printed = PrintedEstimates{t, g, u};

  std::fprintf(out, "\nRESULTS OF INITIAL MAXIMUM LIKELIHOOD FIT FOR DATA SET %d\n", set_number);
  std::fprintf(out, "For a criterion performance level of %2d%%:\n",
               static_cast<int>(static_cast<ld>(set.criterion) * 100));
  std::fputs("              Estimate\n", out);
  std::fprintf(out, "threshold:  %9.4f\n", t);
  std::fprintf(out, "gradient:   %9.4f\n", g);
  std::fprintf(out, "1/gradient: %9.4f\n", u);

  char file_name[] = "fitted_curve1.txt";
  file_name[12] = static_cast<char>('0' + set_number);
  const int plot = write_plot_data(file_name, set, *outcome);
  if (plot != PLOT_WRITTEN)
    std::fprintf(out, "\nCAUTION: could not write plot data file \"%s\"!\n", file_name);

  std::fprintf(out,
               "\nNote 1: The file \"%s\" contains plot data for the\n"
               "        psychometric function.\n",
               file_name);
  std::fputs(
      "\nNote 2: The gradient refers to the slope of the linear regression\n"
      "        underlying the psychometric function.\n",
      out);
  std::fprintf(out,
               "        The lack of fit of the psychometric function is given \n"
               "        approximately by chi-squared = %-.1f with df = %-d.\n\n",
               outcome->chi_squared, outcome->df);
  return plot;
}

void report_differences(const PrintedEstimates& set1, const PrintedEstimates& set2,
                        std::FILE* out) {
  const float threshold = set2.threshold - set1.threshold;
  const float gradient = set2.gradient - set1.gradient;
  const float inverse_gradient = set2.inverse_gradient - set1.inverse_gradient;
  std::fputs("\nDIFFERENCES IN DATA SETS 1 AND 2\n", out);
  std::fputs("                         Estimate\n", out);
  std::fprintf(out, "threshold difference:  %9.4f\n", threshold);
  std::fprintf(out, "gradient difference:   %9.4f\n", gradient);
  std::fprintf(out, "1/gradient difference: %9.4f\n", inverse_gradient);
}

void report_bootstrap_summary(int replications, float sd_threshold,
                              const Interval& interval_threshold, float sd_gradient,
                              const Interval& interval_gradient, float sd_inverse_gradient,
                              const Interval& interval_inverse_gradient, std::FILE* out) {
  std::fputs(
      "\nBOOTSTRAP ESTIMATES OF STANDARD DEVIATIONS AND CONFIDENCE INTERVALS OF DIFFERENCES\n",
      out);
  std::fprintf(out, "(based on %d bootstrap replications)\n", replications);
  std::fputs("                            SD", out);
  std::fputs("                   95% CIs                  90% CIs\n", out);
  const char* const labels[3] = {"threshold difference:  ", "gradient difference:   ",
                                 "1/gradient difference: "};
  const float sds[3] = {sd_threshold, sd_gradient, sd_inverse_gradient};
  const Interval* intervals[3] = {&interval_threshold, &interval_gradient,
                                  &interval_inverse_gradient};
  for (int row = 0; row < 3; ++row) {
    std::fprintf(out, "%s%9.4f", labels[row], sds[row]);
    std::fprintf(out, "        [%9.4f,%9.4f]    [%9.4f,%9.4f]\n", intervals[row]->lower95,
                 intervals[row]->upper95, intervals[row]->lower90, intervals[row]->upper90);
  }
}
