// A fatal error of the run: its message, which ends the run with exit
// status 1.
#ifndef TARNWICK_DRIVER_FATAL_H
#define TARNWICK_DRIVER_FATAL_H

#include <string>

struct Fatal {
  std::string text;  // the message as the report prints it, blank line and line end included
};

#endif
