// Writing of a plot-data file: the text is made whole, then written as an
// output file (output_file.h) that replaces the name in one step, so that
// two runs in one directory leave one run's file or the other's, and a
// link planted at the name is replaced rather than written through.
#include "driver/plot_file.h"

#include <cstdio>
#include <string>

#include "driver/output_file.h"
#include "driver/text.h"

namespace {
// Writes count points, point(i) giving the level and proportion of each.
template <class Point>
PlotStatus write_points(const char* file_name, int count, Point point) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const PlotPoint p = point(i);
    text += format_text("%f %f\n", p.level, p.proportion);
  }
  OutputFile file;
  if (OutputFile::prepare(file_name, AtLink::replace, &file)) return PlotStatus::failed;
  return file.write(text) ? PlotStatus::failed : PlotStatus::written;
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
