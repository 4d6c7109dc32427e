// The run of the command line for a caller in the same process (the Python
// and R packages): the same pipeline on a table given as text, its report,
// messages and results document given back as text.  No file is read but
// those named without a text, none is written (the curves are in the
// document, whose curve objects name the plot-data files as the command
// line would write them), and the process's standard output and standard
// error are not touched.
#ifndef TARNWICK_PROGRAM_IN_PROCESS_H
#define TARNWICK_PROGRAM_IN_PROCESS_H

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

struct InProcessRun {
  // The arguments as the command line takes them, without the program's
  // name (no --json: the document is always given back).
  std::vector<std::string> arguments;
  // The texts of tables by the names that --table gives them.
  std::map<std::string, std::string> tables;
  // A table of one condition is fitted alone (run.h's RunPlace).
  bool single_set = false;
  // Set by the caller (from any thread) to stop the run; the run then ends
  // with the message RUN_INTERRUPTED.  May be null.
  const std::atomic<bool>* cancel = nullptr;
};

struct InProcessResult {
  int exit_status = 0;    // the command line's exit status (run.h's ExitStatus)
  std::string report;     // the text report, as standard output would have it
  std::string messages;   // what standard error would have (cautions, notes, a fatal message)
  std::string document;   // the results document (JSON), empty when the run ended early
  // The message that ended the run (status 1), without its surrounding
  // blank lines; with interrupted when it ended on the caller's request.
  std::optional<std::string> fatal;
  bool interrupted = false;
};

// Runs the command line's pipeline as described above.  Safe to call from
// several threads at once; a run without --threads then takes its share of
// the cores (the cores divided by the runs going on when it starts).
InProcessResult run_in_process(const InProcessRun& run);

// The same on a thread of its own, while the calling thread asks
// should_stop() every poll (a binding's check of its interpreter's
// signals, which must run on the calling thread); the first time it says
// so the run is asked to stop, and *stopped is set.  The run's own cancel
// flag is not read.
InProcessResult run_in_process_watching(InProcessRun run, std::chrono::milliseconds poll,
                                        const std::function<bool()>& should_stop, bool* stopped);

}  // namespace tarnwick

#endif
