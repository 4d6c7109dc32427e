// The run sequence of the program.
#ifndef TARNWICK_PROGRAM_RUN_H
#define TARNWICK_PROGRAM_RUN_H

#include <cstdio>

namespace tarnwick {

enum class ExitStatus {
  complete = 0,     // a complete run
  fatal = 1,        // bad input, or a bootstrap that could not be carried out
  plot_failed = 2,  // a complete report, but a plot-data file could not be written
  report_lost = 3,  // the report could not be written to standard output
  incomplete = 4,   // a complete report, but some conditions have no estimate
                    // (or some pairs no comparison)
};

// Runs tarnwick with the arguments argv[1] ... (argv[0] the program name),
// writing the report to out.  When out is not a terminal, fatal messages
// are also written to errors (when not null), which also shows the progress
// of a long bootstrap when it is a terminal.  Returns the exit status.
ExitStatus run_tarnwick(int argc, const char* const* argv, std::FILE* out, std::FILE* errors);

// The whole program on standard output and standard error, with the check
// that the report was written; returns the process's exit status.
int tarnwick_main(int argc, const char* const* argv);

}  // namespace tarnwick

#endif
