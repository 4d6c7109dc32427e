// Writing of a plot-data file: the whole text formed first, then written
// whole or not at all (output_file.h), so that two runs in one directory
// cannot mix their lines and a planted link is replaced, not followed.
#include "output/plot_file.h"

#include <cstdio>
#include <string>

#include "output/output_file.h"
#include "messages/text.h"

namespace tarnwick {

PlotStatus write_plot_file(const char* file_name, std::span<const FitPoint> points) {
  std::string text;
  for (const FitPoint& p : points)
    text += format_text("%f %f\n", p.level.value(), p.proportion.value());
  OutputFile file;
  if (OutputFile::prepare(file_name, AtLink::replace, &file)) return PlotStatus::failed;
  return file.write(text) ? PlotStatus::failed : PlotStatus::written;
}

}  // namespace tarnwick
