// The console report: printers of the run's results, which only print.
#ifndef TARNWICK_DRIVER_REPORT_H
#define TARNWICK_DRIVER_REPORT_H

#include <cstdio>

#include "analysis/ml_set_analysis.h"
#include "analysis/set_analysis.h"
#include "driver/fatal.h"
#include "driver/plot_file.h"
#include "bootstrap/ml_bootstrap.h"
#include "records/data_set.h"
#include "records/fit_outcome.h"
#include "records/summary.h"

// The cautions as the report words them after "CAUTION: ", and as the
// results document lists them.
constexpr char CAUTION_DEGENERATE[] = "possibly degenerate data set";
constexpr char CAUTION_INADEQUATE[] = "probit fit inadequate";
constexpr char CAUTION_PLOT_FILE[] = "could not write plot data file";
// The line of the echo that says a criterion outside (0, 1) was replaced.
constexpr char CRITERION_REPLACED[] = "assuming that criterion p = 0.5";

// Clears a terminal (never a file or a pipe) and prints the banner.
void print_banner(std::FILE* out);

// The message of a fatal error.
void print_fatal(std::FILE* out, const Fatal& fatal);

// "Default number of bootstrap replications set to N."
void print_default_replications(std::FILE* out, int replications);

// The warning for fewer replications than advised.
void print_few_replications(std::FILE* out);

// The cautions and results of data set set_number, up to its plot-data
// file.
void print_fit_results(std::FILE* out, int set_number, const DataSet& set,
                       const SetAnalysis& analysis);

// The caution for a plot-data file that could not be written, and the
// notes that end a data set's block: the first says what the plot-data file
// holds, the points of the curve, none, or nothing written.
void print_fit_notes(std::FILE* out, const char* plot_file_name, PlotStatus plot,
                     const SetAnalysis& analysis);

// The differences set 2 - set 1.
void print_differences(std::FILE* out, const Differences& differences);

// "Bootstrap starting!" and "Now bootstrapping ...", the lines before and
// after the check that both sets can be simulated.
void print_bootstrap_starting(std::FILE* out);
void print_bootstrapping(std::FILE* out);

// The bootstrap estimates, in the rows threshold, gradient, 1/gradient.
void print_bootstrap_summary(std::FILE* out, int replications, const BootstrapSummary& summary);

// The maximum-likelihood method: its model at the top of the report, each
// data set's block (the estimates, a fitted lapse rate, the deviance), the
// differences and the bootstrap summary with the count of replicates
// without an estimate and the bootstrap p-values of the deviance.
void print_ml_method(std::FILE* out, const MlModel& model);
void print_ml_fit_results(std::FILE* out, int set_number, const DataSet& set,
                          const MlSetAnalysis& analysis, const MlModel& model);
void print_ml_fit_notes(std::FILE* out, const char* plot_file_name, PlotStatus plot,
                        const MlSetAnalysis& analysis);
void print_ml_differences(std::FILE* out, double threshold, double gradient,
                          double inverse_gradient);
void print_ml_bootstrap_summary(std::FILE* out, const MlBootstrapResult& result);

#endif
