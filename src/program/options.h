// The command line: options, and the operands to which the table of data
// files and replication count applies.
#ifndef TARNWICK_PROGRAM_OPTIONS_H
#define TARNWICK_PROGRAM_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/table_reader.h"
#include "messages/fatal.h"
#include "methods/method.h"
#include "methods/model_options.h"
#include "output/run_record.h"

namespace tarnwick {

struct Options {
  bool help = false;
  bool version = false;
  std::optional<std::string> json;  // --json FILE: the results document, "-" for standard output
  const FittingMethod* method = methods()[0];  // --method M
  std::optional<std::int32_t> seed;  // --seed S: 0 <= S < 2^31
  std::optional<int> threads;        // --threads N: N >= 1
  ModelOptions model;                // --sigmoid, --guess, --afc, --lapse, ... (ml and bayes)
  std::optional<std::string> table;      // --table FILE: the conditions from a table
  std::optional<std::string> reference;  // --reference NAME: each condition against it
  TableOptions table_options;            // --condition, --level, ... of the table
  bool criterion_given = false;          // --criterion was given
  // --difference difference|ratio|log: what besides the difference of
  // thresholds each comparison gives.
  ThresholdForm threshold_form = ThresholdForm::difference;
  bool difference_given = false;
  std::vector<std::string> operands;  // the arguments that are no options, in order
};

struct ParsedCommandLine {
  Options options;
  std::optional<Fatal> fatal;  // an option that cannot be used
};

// Splits argv (argv[0] the program name) into options and operands and
// checks the options' values.  Only "-h" and arguments that begin with
// "--" are options; "--" alone ends them, so that a file named "--name" can
// follow it (or be given as "./--name").  "-" and "-5" are operands.
ParsedCommandLine parse_command_line(int argc, const char* const* argv);

// The text of tarnwick --help.
const char* usage_text();

}  // namespace tarnwick

#endif
