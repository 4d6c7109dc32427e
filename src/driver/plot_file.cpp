// Writing of a plot-data file, with every step of the writing checked.
#include "driver/plot_file.h"

#include <cstdio>

namespace {
// Writes count points, point(i) giving the level and proportion of each.
template <class Point>
PlotStatus write_points(const char* file_name, int count, Point point) {
  std::FILE* file = std::fopen(file_name, "w");
  if (!file) return PlotStatus::failed;
  bool written = true;
  for (int i = 0; i < count && written; ++i) {
    const PlotPoint p = point(i);
    written = std::fprintf(file, "%f %f\n", p.level, p.proportion) >= 0;
  }
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  const bool closed = std::fclose(file) == 0;
  return written && flushed && closed ? PlotStatus::written : PlotStatus::failed;
}
}  // namespace

PlotStatus write_plot_file(const char* file_name, const FittedCurve& curve) {
  return write_points(file_name, curve.count, [&](int i) {
    return PlotPoint{curve.points[i].level, curve.points[i].proportion};
  });
}

PlotStatus write_plot_file(const char* file_name, std::span<const PlotPoint> points) {
  return write_points(file_name, static_cast<int>(points.size()),
                      [&](int i) { return points[static_cast<std::size_t>(i)]; });
}
