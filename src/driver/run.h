// The run sequence of the program.
#ifndef TARNWICK_DRIVER_RUN_H
#define TARNWICK_DRIVER_RUN_H

#include <cstdio>

enum class ExitStatus {
  complete = 0,     // a complete run
  fatal = 1,        // bad input, or a bootstrap that could not be carried out
  plot_failed = 2,  // a complete report, but a plot-data file could not be written
};

// Runs tarnwick data-file-1 data-file-2 [replications] with argv[0] the
// program name, writing the report to out; returns the exit status.
ExitStatus run_tarnwick(int argc, const char* const* argv, std::FILE* out);

#endif
