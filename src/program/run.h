// The run sequence of the program.
#ifndef TARNWICK_PROGRAM_RUN_H
#define TARNWICK_PROGRAM_RUN_H

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "messages/fatal.h"
#include "program/options.h"

namespace tarnwick {

enum class ExitStatus {
  complete = 0,     // a complete run
  fatal = 1,        // bad input, or a bootstrap that could not be carried out
  plot_failed = 2,  // a complete report, but a plot-data file could not be written
  report_lost = 3,  // the report could not be written to standard output
  incomplete = 4,   // a complete report, but some conditions have no estimate
                    // (or some pairs no comparison)
};

// Where a run reads its table and writes besides its report: by default
// the command line's files (the plot-data files in the working directory,
// the document where --json puts it); for a caller in the same process
// (program/in_process.h), its memory.
struct RunPlace {
  // The texts of tables by the names that --table gives; a name not here
  // (or null) is read from its file.
  const std::map<std::string, std::string>* texts = nullptr;
  bool plot_files = true;  // false: no plot-data file is checked or written
  // Where set, the results document's text, appended here in place of
  // --json's target.
  std::string* document = nullptr;
  // A table of one condition is fitted (and simulated) alone, where the
  // command line refuses it for want of a pair; a set then has the spread
  // of its own simulation, where the method gives one.
  bool single_set = false;
  // Where set, receives the fatal error that ended the run, if any.
  std::optional<Fatal>* fatal = nullptr;
  // The threads of a run whose command line names none; 0: every core.
  int default_threads = 0;
};

// Runs the parsed command line as run_tarnwick does, reading and writing
// where place says.
ExitStatus run_command_line(const ParsedCommandLine& command_line, std::FILE* out,
                            std::FILE* errors, const RunPlace& place);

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
