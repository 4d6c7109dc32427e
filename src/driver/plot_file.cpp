// Writing of a plot-data file, with every step of the writing checked.
#include "driver/plot_file.h"

#include <cstdio>

PlotStatus write_plot_file(const char* file_name, std::span<const FitPoint> points) {
  std::FILE* file = std::fopen(file_name, "w");
  if (!file) return PlotStatus::failed;
  bool written = true;
  for (std::size_t i = 0; i < points.size() && written; ++i)
    written = std::fprintf(file, "%f %f\n", points[i].level.value(),
                           points[i].proportion.value()) >= 0;
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  const bool closed = std::fclose(file) == 0;
  return written && flushed && closed ? PlotStatus::written : PlotStatus::failed;
}
