// The progress of a long bootstrap on a terminal: replicates accepted out
// of the count asked for, and rejections so far, on one line of standard
// error that is rewritten a few times a second and erased at the end.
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
  ~ProgressLine();  // erases the line if it was shown
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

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
};

}  // namespace tarnwick

#endif
