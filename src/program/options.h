// The command line: options, and the operands to which the table of data
// files and replication count applies.
#ifndef TARNWICK_PROGRAM_OPTIONS_H
#define TARNWICK_PROGRAM_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "messages/fatal.h"
#include "input/table_reader.h"
#include "ml/ml_fit.h"

namespace tarnwick {

enum class Method {
  classic,  // probit analysis by the classical iteration, in single precision
  ml,       // maximum likelihood with guess and lapse rates, in double precision
  bayes,    // the Bayesian posterior with overdispersion, by grid integration
};

struct Options {
  bool help = false;
  bool version = false;
  std::optional<std::string> json;  // --json FILE: the results document, "-" for standard output
  Method method = Method::classic;
  std::optional<std::int32_t> seed;  // --seed S: 0 <= S < 2^31
  std::optional<int> threads;        // --threads N: N >= 1
  MlModel model;                     // --sigmoid, --guess or --afc, --lapse (ml and bayes)
  bool weibull = false;              // --sigmoid weibull: the gumbel form on log levels
  bool rate_given[2] = {false, false};  // a guess rate (--guess, --afc), a lapse rate fixed
  bool overdispersion = true;        // --overdispersion on|off (bayes)
  std::optional<std::pair<double, double>> stimulus_range;  // --stimulus-range LO HI (bayes)
  std::optional<std::string> table;      // --table FILE: the conditions from a table
  std::optional<std::string> reference;  // --reference NAME: each condition against it
  TableOptions table_options;            // --condition, --level, ... of the table
  bool criterion_given = false;          // --criterion was given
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
