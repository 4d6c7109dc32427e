// A fatal error of the run: its message, which ends the run.
#ifndef TARNWICK_MESSAGES_FATAL_H
#define TARNWICK_MESSAGES_FATAL_H

#include <string>

namespace tarnwick {

struct Fatal {
  std::string text;   // the message as the report prints it, blank line and line end included
  std::string error;  // the same for standard error: "tarnwick: ", naming the file it concerns
  // The standard-error form tells what the report's does not (the system's
  // reason for a file that cannot be opened, where the report's words are
  // fixed): it goes to standard error even when the report is on a terminal.
  bool error_tells_more = false;
};

// A fatal error whose message is text; its standard-error form is text
// without its leading line ends, prefixed "tarnwick: " and, where the
// message itself names no file, "file: ".
Fatal fatal_error(std::string text, const std::string& unnamed_file = "");

}  // namespace tarnwick

#endif
