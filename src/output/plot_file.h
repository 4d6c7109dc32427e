// The plot-data file of a fitted curve: a line "%f %f" of level and fitted
// proportion for each point.
#ifndef TARNWICK_OUTPUT_PLOT_FILE_H
#define TARNWICK_OUTPUT_PLOT_FILE_H

#include <span>
#include <string>

#include "records/method_result.h"

namespace tarnwick {

enum class PlotStatus {
  written,
  failed,  // the file could not be created or written
};

// Creates or replaces the named file with the curve's points.
PlotStatus write_plot_file(const char* file_name, std::span<const FitPoint> points);

// Whether the named file could be created or replaced, without writing it:
// a run writes its plot-data files only once it is known to be complete,
// so that a run that fails replaces none.
PlotStatus check_plot_file(const char* file_name);

// Whether the named file is an earlier run's plot-data file: a regular file
// (not a link) of lines of two numbers each, or empty.
bool is_plot_file(const char* file_name);

// Removes the named file; false if it could not be removed.
bool remove_plot_file(const char* file_name);

}  // namespace tarnwick

#endif
