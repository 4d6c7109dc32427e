// The options are read with the C library's getopt_long, from the
// arguments that the split below finds to be options; every other argument
// is an operand.
#include "driver/options.h"

#include <getopt.h>

#include <cstring>

#include "driver/text.h"

namespace {
// Splits the command line in two passes. The first walks argv and gathers the options, with their
// separate values, in a list of their own, so that operands such as "-5" never reach getopt_long.
// The second lets getopt_long decode that list. Both passes consult LONG_OPTIONS, which keeps them
// agreed on which options take a value. A new option needs a code here, a table entry, a case in
// the switch and a line in usage_text. Codes from 256 up cannot collide with the characters that
// getopt_long returns, such as 'h', ':' or '?'.
enum OptionCode { HELP = 'h', VERSION = 256, JSON };

// The null flag pointers make getopt_long return the code in the last column. The entry of zeros
// ends the table for getopt_long and for the loop in takes_separate_value.
const option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, HELP},
    {"version", no_argument, nullptr, VERSION},
    {"json", required_argument, nullptr, JSON},
    {nullptr, 0, nullptr, 0},
};

// This accepts "--" itself too, so the caller has to test for that first.
bool is_option(const char* argument) {
  return std::strcmp(argument, "-h") == 0 || std::strncmp(argument, "--", 2) == 0;
}

// Whether the long option named by argument ("--name" or "--name=value",
// or an unambiguous abbreviation of a name) takes a value in the next
// argument.
bool takes_separate_value(const char* argument) {
  if (std::strchr(argument, '=')) return false;
  const char* name = argument + 2;
  const std::size_t length = std::strlen(name);
  // For "-h" the name is empty and matches all three entries, which gives false; "--j" matches
  // json alone and gives true.
  int matches = 0;
  bool value = false;
  for (const option* o = LONG_OPTIONS; o->name; ++o) {
    if (std::strncmp(o->name, name, length) != 0) continue;
    // An exact name settles the matter at once, however many longer names it also begins.
    if (std::strlen(o->name) == length) return o->has_arg == required_argument;
    ++matches;
    value = o->has_arg == required_argument;
  }
  return matches == 1 && value;
}

Fatal option_fatal(const char* pattern, const char* argument) {
  return fatal_error(format_text(pattern, argument));
}
}  // namespace

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
  ParsedCommandLine parsed;
  std::vector<const char*> option_arguments{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, "--") == 0) {
      for (++i; i < argc; ++i) parsed.options.operands.emplace_back(argv[i]);
      break;
    }
    if (!is_option(argument)) {
      parsed.options.operands.emplace_back(argument);
      continue;
    }
    option_arguments.push_back(argument);
    // The value is taken whatever it looks like: in "--json --help" the second word is the file
    // name. A final "--json" stays alone, and getopt_long then returns ':'.
    if (takes_separate_value(argument) && i + 1 < argc) option_arguments.push_back(argv[++i]);
  }

  // getopt_long keeps its state in globals; optind = 0 starts it afresh.
  optind = 0;
  opterr = 0;
  const int count = static_cast<int>(option_arguments.size());
  char* const* list = const_cast<char* const*>(option_arguments.data());
  // The leading '+' keeps getopt_long from reordering the list; the ':' after it makes a missing
  // value return ':' rather than '?'.
  for (int code; (code = getopt_long(count, list, "+:h", LONG_OPTIONS, nullptr)) != -1;) {
    // optind has already moved past what was just read, so an error message must name the entry
    // before it.
    const char* argument = option_arguments[static_cast<std::size_t>(optind - 1)];
    switch (code) {
      case HELP:
        parsed.options.help = true;
        break;
      case VERSION:
        parsed.options.version = true;
        break;
      case JSON:
        parsed.options.json = optarg;
        break;
      case ':':
        parsed.fatal = option_fatal("\nOption \"%s\" needs a value!\n", argument);
        return parsed;
      default:
        // A known option given a value it does not take, or an unknown or
        // ambiguous one.
        parsed.fatal = option_fatal(
            optopt != 0 ? "\nOption \"%s\" takes no value!\n"
                        : "\nUnknown option \"%s\"!  tarnwick --help lists the options.\n",
            argument);
        // Options read before the bad one stay set, so "--help --bogus" still prints the help in
        // run_tarnwick.
        return parsed;
    }
  }
  return parsed;
}

// run_tarnwick prints this with fputs, so the per cent signs stand single; as a printf format they
// would have to be doubled.
const char* usage_text() {
  return "Usage: tarnwick [options] data-file-1 data-file-2 [replications]\n"
         "\n"
         "Compares two psychometric functions: fits a cumulative-normal function to\n"
         "each data file by maximum likelihood, prints the thresholds, gradients and\n"
         "their differences, and estimates the standard deviations and 95 % and 90 %\n"
         "confidence intervals of the differences by a parametric bootstrap.  The\n"
         "fitted curves are written to fitted_curve1.txt and fitted_curve2.txt.\n"
         "\n"
         "  replications   bootstrap replications, a whole number from 1 to 5000\n"
         "                 (default 1000; fewer give an approximate result)\n"
         "\n"
         "Options:\n"
         "  --json FILE    also write the results as a JSON document to FILE; with\n"
         "                 FILE \"-\" the document goes to standard output in place\n"
         "                 of the report\n"
         "  -h, --help     print this text and exit\n"
         "  --version      print the program's name and version and exit\n"
         "\n"
         "A file whose name begins with \"--\" can be given as ./--name.\n"
         "\n"
         "Exit status: 0 a complete run; 1 bad input, or a bootstrap that could not\n"
         "be carried out; 2 a complete report, but a plot-data file could not be\n"
         "written; 3 the report could not be written to standard output.\n"
         "\n"
         "The manual: man tarnwick; the user guide: readme.txt.\n";
}
