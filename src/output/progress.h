// The progress of a long bootstrap on a terminal: replicates accepted out
// of the count asked for, and rejections so far, on one line of standard
// error that is rewritten a few times a second and erased at the end; or
// of a long loop over other pieces of work (a table's comparisons done at
// once on several threads), counted under their name.
#ifndef TARNWICK_OUTPUT_PROGRESS_H
#define TARNWICK_OUTPUT_PROGRESS_H

#include <chrono>
#include <cstdio>

#include "bootstrap/bootstrap.h"

namespace tarnwick {

class ProgressLine {
 public:
  // Shows nothing unless terminal is a terminal; the line appears once the
  // bootstrap has run for first_after, and is rewritten at most once per
  // interval.
  ProgressLine(std::FILE* terminal, int replications,
               std::chrono::milliseconds first_after = std::chrono::milliseconds(500),
               std::chrono::milliseconds interval = std::chrono::milliseconds(250));
  // Of pieces named pieces ("comparisons"), count of them: the callback is
  // told the pieces done (and -1).
  ProgressLine(std::FILE* terminal, int count, const char* pieces,
               std::chrono::milliseconds first_after = std::chrono::milliseconds(500),
               std::chrono::milliseconds interval = std::chrono::milliseconds(250));
  ~ProgressLine();  // erases the line if it was shown
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Erases the line if it is shown, before other text on standard error;
  // the next report shows it again.
  void clear();

  // The callback for the bootstrap, or null when nothing is to be shown.
  const BootstrapProgress* callback() const { return out_ ? &callback_ : nullptr; }

 private:
  static void report(void* context, int accepted, int rejected);
  std::FILE* out_;
  int replications_;
  BootstrapProgress callback_;
  std::chrono::milliseconds first_after_, interval_;
  std::chrono::steady_clock::time_point start_, last_;
  bool shown_ = false;
  const char* pieces_ = nullptr;  // the name of the pieces counted, or null for replicates
};

}  // namespace tarnwick

#endif
