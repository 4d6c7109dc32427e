// The texts of the console report.
#include "driver/report.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "driver/version.h"

namespace {
// The standard terminal sequence: cursor home, erase the screen.
constexpr char CLEAR_SCREEN[] = "\033[H\033[2J";

// Every float has an exact double, so the conversion adds no rounding of its own before the printf
// formats round to the decimals shown.
double wide(float x) { return static_cast<double>(x); }
}  // namespace

namespace {
// The caution for a plot-data file that was not written, and Note 1.
void print_plot_note(std::FILE* out, const char* plot_file_name, PlotStatus plot, int points) {
  // The status is tested before the number of points, so a file that could not be written is never
  // described as empty. Each branch prints a Note 1, because the callers go on with Note 2.
  if (plot != PlotStatus::written) {
    std::fprintf(out, "\nCAUTION: %s \"%s\"!\n", CAUTION_PLOT_FILE, plot_file_name);
    std::fprintf(out,
                 "\nNote 1: No plot data for the psychometric function: the file\n"
                 "        \"%s\" could not be written.\n",
                 plot_file_name);
  } else if (points == 0) {
    // With no points write_plot_file still writes its file, with an empty text, so the file exists
    // and the note can call it empty.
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
}

// The rows of the differences block and of the bootstrap summary, the
// values printed as their floats widened (exactly) or as doubles.
void print_difference_rows(std::FILE* out, double threshold, double gradient,
                           double inverse_gradient) {
  // The labels are padded to one width, and %9.4f right-aligns the numbers below each other: 0.25
  // prints as "   0.2500". A value that needs more than nine characters, such as 12345.6789, is
  // printed whole and pushes its row out of line.
  std::fputs("\nDIFFERENCES IN DATA SETS 1 AND 2\n", out);
  std::fputs("                         Estimate\n", out);
  std::fprintf(out, "threshold difference:  %9.4f\n", threshold);
  std::fprintf(out, "gradient difference:   %9.4f\n", gradient);
  std::fprintf(out, "1/gradient difference: %9.4f\n", inverse_gradient);
}

// Both methods print this heading and then their own line on the number of replications, before
// print_summary_rows adds the table.
void print_summary_heading(std::FILE* out) {
  std::fputs(
      "\nBOOTSTRAP ESTIMATES OF STANDARD DEVIATIONS AND CONFIDENCE INTERVALS OF DIFFERENCES\n",
      out);
}

// Each row holds the SD, then the lower and upper 95 % limits, then the lower and upper 90 %
// limits. All are plain doubles, so only the callers' order keeps a number under its right
// heading.
void print_summary_rows(std::FILE* out, const double (&rows)[3][5]) {
  std::fputs("                            SD", out);
  std::fputs("                   95% CIs                  90% CIs\n", out);
  // The labels fix the order of the rows; both callers fill theirs as threshold, gradient,
  // 1/gradient.
  const char* const labels[3] = {"threshold difference:  ", "gradient difference:   ",
                                 "1/gradient difference: "};
  for (int k = 0; k < 3; ++k) {
    std::fprintf(out, "%s%9.4f", labels[k], rows[k][0]);
    // A row of 0.5, -1, 1, -0.8, 0.8 ends in "[  -1.0000,   1.0000]    [  -0.8000,   0.8000]".
    std::fprintf(out, "        [%9.4f,%9.4f]    [%9.4f,%9.4f]\n", rows[k][1], rows[k][2],
                 rows[k][3], rows[k][4]);
  }
}

// The estimates block up to 1/gradient.
void print_estimates(std::FILE* out, int set_number, float criterion, double threshold,
                     double gradient, double inverse_gradient) {
  // Ends right after the 1/gradient row, with no blank line, so that print_ml_fit_results can add
  // the lapse rate as one more row. Truncation makes a criterion of 0.755 print as 75%.
  std::fprintf(out, "\nRESULTS OF INITIAL MAXIMUM LIKELIHOOD FIT FOR DATA SET %d\n", set_number);
  // The criterion in per cent, formed in extended precision and truncated.
  std::fprintf(out, "For a criterion performance level of %2d%%:\n",
               static_cast<int>(static_cast<long double>(criterion) * 100));
  std::fputs("              Estimate\n", out);
  std::fprintf(out, "threshold:  %9.4f\n", threshold);
  std::fprintf(out, "gradient:   %9.4f\n", gradient);
  std::fprintf(out, "1/gradient: %9.4f\n", inverse_gradient);
}
}  // namespace

void print_banner(std::FILE* out) {
  // The stream must be stdout itself and a terminal; otherwise the escape characters would end up
  // in a file or pipe. Another stream is not cleared even if it is a terminal.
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

// The text can quote file names and arguments, so it goes through fputs, where a '%' in it has no
// meaning. It brings its own line breaks.
void print_fatal(std::FILE* out, const Fatal& fatal) { std::fputs(fatal.text.c_str(), out); }

void print_default_replications(std::FILE* out, int replications) {
  std::fprintf(out, "Default number of bootstrap replications set to %d.\n", replications);
}

// The 1000 in this text is fixed, while settle_replications decides by ADVISED_REPLICATIONS
// whether to print it; the two have to change together.
void print_few_replications(std::FILE* out) {
  std::fputs(
      "\nNumber of bootstrap replications is less than 1000!\n"
      "Result will be approximate.  If possible, use 1000 instead.\n",
      out);
}

// The two cautions are independent, so both, one or neither can appear. They come before the
// estimates, which are printed in any case.
void print_fit_results(std::FILE* out, int set_number, const DataSet& set,
                       const SetAnalysis& analysis) {
  if (analysis.degeneracy != Degeneracy::none)
    std::fprintf(out, "\nCAUTION: %s!\n", CAUTION_DEGENERATE);
  if (analysis.outcome.status != FitStatus::converged)
    std::fprintf(out, "\nCAUTION: %s!\n", CAUTION_INADEQUATE);
  print_estimates(out, set_number, set.criterion, wide(analysis.estimates.threshold),
                  wide(analysis.estimates.gradient), wide(analysis.estimates.inverse_gradient));
}


void print_fit_notes(std::FILE* out, const char* plot_file_name, PlotStatus plot,
                     const SetAnalysis& analysis) {
  print_plot_note(out, plot_file_name, plot, analysis.curve.count);
  std::fputs(
      "\nNote 2: The gradient refers to the slope of the linear regression\n"
      "        underlying the psychometric function.\n",
      out);
  // The two line breaks at the end leave a blank line between this block and what follows.
  std::fprintf(out,
               "        The lack of fit of the psychometric function is given \n"
               "        approximately by chi-squared = %-.1f with df = %-d.\n\n",
               wide(analysis.outcome.chi_squared), analysis.outcome.df);
}

void print_differences(std::FILE* out, const Differences& d) {
  print_difference_rows(out, wide(d.threshold), wide(d.gradient), wide(d.inverse_gradient));
}

void print_bootstrap_starting(std::FILE* out) { std::fputs("\nBootstrap starting!\n", out); }

// This only hands the line to the stream; run_tarnwick flushes the report straight afterwards, so
// that the line is seen before the bootstrap begins its work.
void print_bootstrapping(std::FILE* out) { std::fputs("Now bootstrapping ...\n", out); }

void print_bootstrap_summary(std::FILE* out, int replications, const BootstrapSummary& summary) {
  print_summary_heading(out);
  std::fprintf(out, "(based on %d bootstrap replications)\n", replications);
  double rows[3][5];
  const Summary* summaries[3] = {&summary.threshold, &summary.gradient, &summary.inverse_gradient};
  for (int k = 0; k < 3; ++k) {
    const Interval& i = summaries[k]->interval;
    // The order has to be the one print_summary_rows reads: SD, 95 % limits, 90 % limits.
    const double row[5] = {wide(summaries[k]->sd), wide(i.lower95), wide(i.upper95),
                           wide(i.lower90), wide(i.upper90)};
    // Arrays cannot be assigned, hence the element-wise copy into the table.
    std::copy(row, row + 5, rows[k]);
  }
  print_summary_rows(out, rows);
}

void print_ml_method(std::FILE* out, const MlModel& model) {
  std::fputs("\nMethod: maximum likelihood, P(x) = g + (1 - g - l) F(a + b x)\n", out);
  // Any sigmoid other than probit is described as logit, so a third one would need its own text
  // here.
  std::fprintf(out, "  sigmoid F:     %s\n",
               model.sigmoid == Sigmoid::probit
                   ? "probit (the standard normal distribution function)"
                   : "logit (the logistic function)");
  std::fprintf(out, "  guess rate g:  %g\n", model.guess);
  // When the lapse rate is fitted, its upper bound is shown and model.lapse is not; the fitted
  // value follows in each data set's block.
  if (model.fit_lapse)
    std::fprintf(out, "  lapse rate l:  fitted within [0, %g]\n", ML_LAPSE_MAX);
  else
    std::fprintf(out, "  lapse rate l:  %g (fixed)\n", model.lapse);
}

void print_ml_fit_results(std::FILE* out, int set_number, const DataSet& set,
                          const MlSetAnalysis& analysis, const MlModel& model) {
  if (analysis.degeneracy != Degeneracy::none)
    std::fprintf(out, "\nCAUTION: %s!\n", CAUTION_DEGENERATE);
  const MlFit& f = analysis.fit;
  print_estimates(out, set_number, set.criterion, f.threshold, f.gradient, f.inverse_gradient);
  // The label has the same width as those of print_estimates, so the value lines up under
  // 1/gradient.
  if (model.fit_lapse) std::fprintf(out, "lapse rate: %9.4f\n", f.lapse);
}

void print_ml_fit_notes(std::FILE* out, const char* plot_file_name, PlotStatus plot,
                        const MlSetAnalysis& analysis) {
  print_plot_note(out, plot_file_name, plot, static_cast<int>(analysis.curve.size()));
  const MlFit& f = analysis.fit;
  std::fputs(
      "\nNote 2: The gradient refers to the slope b of the line a + b x\n"
      "        underlying the psychometric function.\n",
      out);
  // This sentence is put together by up to three calls, and only the last ends the line.
  std::fprintf(out,
               "        The lack of fit of the psychometric function is given by the\n"
               "        deviance = %.1f with df = %d",
               f.deviance, f.df);
  // A p-value that is NaN or infinite is left out with its brackets: "deviance = 3.2 with df = 4;
  // the fit took 6 iterations."
  if (std::isfinite(f.p_value))
    std::fprintf(out, " (p = %.3f)", f.p_value);
  std::fprintf(out, "; the fit took %d iterations.\n\n", f.iterations);
}

void print_ml_differences(std::FILE* out, double threshold, double gradient,
                          double inverse_gradient) {
  print_difference_rows(out, threshold, gradient, inverse_gradient);
}

void print_ml_bootstrap_summary(std::FILE* out, const MlBootstrapResult& result) {
  print_summary_heading(out);
  // With 1000 replications of which 12 gave no estimate, the other branch prints "based on 988 of
  // 1000 bootstrap replications: 12 had no finite estimate".
  if (result.no_estimate == 0)
    std::fprintf(out, "(based on %d bootstrap replications)\n", result.replications);
  else
    std::fprintf(out,
                 "(based on %d of %d bootstrap replications: %d had no finite estimate)\n",
                 result.replications - result.no_estimate, result.replications,
                 result.no_estimate);
  // Same order as the labels in print_summary_rows.
  const MlSummary* summaries[3] = {&result.threshold, &result.gradient, &result.inverse_gradient};
  double rows[3][5];
  for (int k = 0; k < 3; ++k) {
    const MlSummary& s = *summaries[k];
    const double row[5] = {s.sd, s.lower95, s.upper95, s.lower90, s.upper90};
    std::copy(row, row + 5, rows[k]);
  }
  print_summary_rows(out, rows);
  // Index 0 belongs to data set 1 and index 1 to data set 2.
  std::fprintf(out,
               "\nBootstrap p-values of the deviance (the share of simulated data sets\n"
               "whose deviance is at least that of the data):\n"
               "data set 1: %.3f, data set 2: %.3f\n",
               result.deviance_p_value[0], result.deviance_p_value[1]);
}
