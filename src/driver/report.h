// The console report and the plot-data files.
#ifndef TARNWICK_DRIVER_REPORT_H
#define TARNWICK_DRIVER_REPORT_H

#include <cstdio>

#include "bootstrap/percentile.h"
#include "driver/data_set.h"
#include "probit/probit_fit.h"

// The three values printed for one data set, which the differences use.
struct PrintedEstimates {
  float threshold;
  float gradient;
  float inverse_gradient;
};

enum PlotStatus {
  PLOT_WRITTEN = 0,
  PLOT_FAILED = 1,  // the file could not be created or written; a caution was printed
};

// Clears a terminal (never a file or a pipe) and prints the banner.
void print_banner(std::FILE* out);

// Writes the plot data of a fitted line: stimulus levels from the level at
// which the line gives 1 % (widened to the first level of the set) to the
// level at which it gives 99 % (widened to the last level), in 50 steps, each
// with the fitted proportion.  A fit without an estimate gives an empty
// file.  Returns a PlotStatus.
int write_plot_data(const char* file_name, const DataSet& set, const FitOutcome& outcome);

// Checks and fits data set set_number, prints its results and writes its
// plot-data file (fitted_curve1.txt or fitted_curve2.txt in the working
// directory).  Fills *outcome and *printed; returns a PlotStatus.
int report_fit(int set_number, const DataSet& set, FitOutcome* outcome,
               PrintedEstimates* printed, std::FILE* out);

// Prints the differences set 2 - set 1.
void report_differences(const PrintedEstimates& set1, const PrintedEstimates& set2,
                        std::FILE* out);

// Prints the bootstrap estimates, in the rows threshold, gradient, 1/gradient.
void report_bootstrap_summary(int replications, float sd_threshold,
                              const Interval& interval_threshold, float sd_gradient,
                              const Interval& interval_gradient, float sd_inverse_gradient,
                              const Interval& interval_inverse_gradient, std::FILE* out);

#endif
