// The command line: options, and the operands to which the table of data
// files and replication count applies.
#ifndef TARNWICK_DRIVER_OPTIONS_H
#define TARNWICK_DRIVER_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "driver/fatal.h"

struct Options {
  bool help = false;
  bool version = false;
  std::optional<std::string> json;  // --json FILE: the results document, "-" for standard output
  std::vector<std::string> operands;  // the arguments that are no options, in order
};

struct ParsedCommandLine {
  Options options;
  std::optional<Fatal> fatal;  // an option that cannot be used
};

// Splits argv (argv[0] the program name) into options and operands.  Only
// "-h" and arguments that begin with "--" are options; "--" alone ends
// them, so that a file named "--name" can follow it (or be given as
// "./--name").  "-" and "-5" are operands.
ParsedCommandLine parse_command_line(int argc, const char* const* argv);

// The text of tarnwick --help.
const char* usage_text();

#endif
