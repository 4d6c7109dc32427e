// Writing of a plot-data file, with every step of the writing checked.
#include "driver/plot_file.h"

#include <cstdio>

PlotStatus write_plot_file(const char* file_name, const FittedCurve& curve) {
  std::FILE* file = std::fopen(file_name, "w");
  if (!file) return PlotStatus::failed;
  bool written = true;
  for (int i = 0; i < curve.count && written; ++i)
    written = std::fprintf(file, "%f %f\n", static_cast<double>(curve.points[i].level),
                           static_cast<double>(curve.points[i].proportion)) >= 0;
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  const bool closed = std::fclose(file) == 0;
  return written && flushed && closed ? PlotStatus::written : PlotStatus::failed;
}
