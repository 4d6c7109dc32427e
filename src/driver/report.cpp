// The texts of the console report.
#include "driver/report.h"

#include <unistd.h>

#include "driver/version.h"

namespace {
// The standard terminal sequence: cursor home, erase the screen.
constexpr char CLEAR_SCREEN[] = "\033[H\033[2J";

double wide(float x) { return static_cast<double>(x); }
}  // namespace

void print_banner(std::FILE* out) {
  if (out == stdout && isatty(fileno(stdout))) std::fputs(CLEAR_SCREEN, out);
  std::fprintf(out, "%s Ver %s\n", PROGRAM_NAME, PROGRAM_VERSION);
  std::fputs(
      "\nPlease read the general readme.txt and notice.txt files on disk.\n\n"
      "Reference:\n"
      "  Finney, D. J. (1971). Probit Analysis, 3rd ed. Cambridge University Press.\n"
      "  Efron, B. and Tibshirani, R. J. (1993). An Introduction to the Bootstrap.\n"
      "  Chapman and Hall, New York.\n",
      out);
}

void print_fatal(std::FILE* out, const Fatal& fatal) { std::fputs(fatal.text.c_str(), out); }

void print_default_replications(std::FILE* out, int replications) {
  std::fprintf(out, "Default number of bootstrap replications set to %d.\n", replications);
}

void print_few_replications(std::FILE* out) {
  std::fputs(
      "\nNumber of bootstrap replications is less than 1000!\n"
      "Result will be approximate.  If possible, use 1000 instead.\n",
      out);
}

void print_fit_results(std::FILE* out, int set_number, const DataSet& set,
                       const SetAnalysis& analysis) {
  if (analysis.degeneracy != Degeneracy::none)
    std::fprintf(out, "\nCAUTION: %s!\n", CAUTION_DEGENERATE);
  if (analysis.outcome.status != FitStatus::converged)
    std::fprintf(out, "\nCAUTION: %s!\n", CAUTION_INADEQUATE);
  std::fprintf(out, "\nRESULTS OF INITIAL MAXIMUM LIKELIHOOD FIT FOR DATA SET %d\n", set_number);
  // The criterion in per cent, formed in extended precision and truncated.
  std::fprintf(out, "For a criterion performance level of %2d%%:\n",
               static_cast<int>(static_cast<long double>(set.criterion) * 100));
  std::fputs("              Estimate\n", out);
  std::fprintf(out, "threshold:  %9.4f\n", wide(analysis.estimates.threshold));
  std::fprintf(out, "gradient:   %9.4f\n", wide(analysis.estimates.gradient));
  std::fprintf(out, "1/gradient: %9.4f\n", wide(analysis.estimates.inverse_gradient));
}

void print_fit_notes(std::FILE* out, const char* plot_file_name, PlotStatus plot,
                     const SetAnalysis& analysis) {
  if (plot != PlotStatus::written) {
    std::fprintf(out, "\nCAUTION: %s \"%s\"!\n", CAUTION_PLOT_FILE, plot_file_name);
    std::fprintf(out,
                 "\nNote 1: No plot data for the psychometric function: the file\n"
                 "        \"%s\" could not be written.\n",
                 plot_file_name);
  } else if (analysis.curve.count == 0) {
    std::fprintf(out,
                 "\nNote 1: The file \"%s\" is empty: the fit gave no\n"
                 "        psychometric function to plot.\n",
                 plot_file_name);
  } else {
    std::fprintf(out,
                 "\nNote 1: The file \"%s\" contains plot data for the\n"
                 "        psychometric function.\n",
                 plot_file_name);
  }
  std::fputs(
      "\nNote 2: The gradient refers to the slope of the linear regression\n"
      "        underlying the psychometric function.\n",
      out);
  std::fprintf(out,
               "        The lack of fit of the psychometric function is given \n"
               "        approximately by chi-squared = %-.1f with df = %-d.\n\n",
               wide(analysis.outcome.chi_squared), analysis.outcome.df);
}

void print_differences(std::FILE* out, const Differences& d) {
  std::fputs("\nDIFFERENCES IN DATA SETS 1 AND 2\n", out);
  std::fputs("                         Estimate\n", out);
  std::fprintf(out, "threshold difference:  %9.4f\n", wide(d.threshold));
  std::fprintf(out, "gradient difference:   %9.4f\n", wide(d.gradient));
  std::fprintf(out, "1/gradient difference: %9.4f\n", wide(d.inverse_gradient));
}

void print_bootstrap_starting(std::FILE* out) { std::fputs("\nBootstrap starting!\n", out); }

void print_bootstrapping(std::FILE* out) { std::fputs("Now bootstrapping ...\n", out); }

void print_bootstrap_summary(std::FILE* out, int replications, const BootstrapSummary& summary) {
  std::fputs(
      "\nBOOTSTRAP ESTIMATES OF STANDARD DEVIATIONS AND CONFIDENCE INTERVALS OF DIFFERENCES\n",
      out);
  std::fprintf(out, "(based on %d bootstrap replications)\n", replications);
  std::fputs("                            SD", out);
  std::fputs("                   95% CIs                  90% CIs\n", out);
  const struct {
    const char* label;
    const Summary& summary;
  } rows[3] = {{"threshold difference:  ", summary.threshold},
               {"gradient difference:   ", summary.gradient},
               {"1/gradient difference: ", summary.inverse_gradient}};
  for (const auto& row : rows) {
    const Interval& i = row.summary.interval;
    std::fprintf(out, "%s%9.4f", row.label, wide(row.summary.sd));
    std::fprintf(out, "        [%9.4f,%9.4f]    [%9.4f,%9.4f]\n", wide(i.lower95),
                 wide(i.upper95), wide(i.lower90), wide(i.upper90));
  }
}
