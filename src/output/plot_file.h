// The plot-data file of a fitted curve: a line "%f %f" of level and fitted
// proportion for each point.
#ifndef TARNWICK_OUTPUT_PLOT_FILE_H
#define TARNWICK_OUTPUT_PLOT_FILE_H

#include <span>

#include "records/method_result.h"

namespace tarnwick {

enum class PlotStatus {
  written,
  failed,  // the file could not be created or written
};

// Creates or replaces the named file with the curve's points.
PlotStatus write_plot_file(const char* file_name, std::span<const FitPoint> points);

}  // namespace tarnwick

#endif
