// Writing of a plot-data file: the whole text formed first, then written
// whole or not at all (output_file.h), so that two runs in one directory
// cannot mix their lines and a planted link is replaced, not followed.
#include "output/plot_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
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

PlotStatus check_plot_file(const char* file_name) {
  OutputFile file;
  return OutputFile::prepare(file_name, AtLink::replace, &file) ? PlotStatus::failed
                                                                : PlotStatus::written;
}

bool is_plot_file(const char* file_name) {
  struct stat status {};
  if (lstat(file_name, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  // A plot-data file of many points is some hundred kilobytes at most.
  constexpr off_t LARGEST = off_t{1} << 24;
  if (status.st_size > LARGEST) return false;
  std::FILE* in = std::fopen(file_name, "r");
  if (!in) return false;
  bool plot = true;
  char line[256];
  while (plot && std::fgets(line, sizeof line, in)) {
    double level = 0, proportion = 0;
    char rest = 0;
    plot = std::strchr(line, '\n') != nullptr &&
           std::sscanf(line, "%lf %lf %c", &level, &proportion, &rest) == 2;
  }
  plot = plot && !std::ferror(in);
  std::fclose(in);
  return plot;
}

bool remove_plot_file(const char* file_name) { return std::remove(file_name) == 0; }

}  // namespace tarnwick
