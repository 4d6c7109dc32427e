// The options are read with the C library's getopt_long, from the
// arguments that the split below finds to be options; every other argument
// is an operand.  The values of the options are checked here, each with a
// message in the program's style.
#include "program/options.h"

#include <getopt.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <initializer_list>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "input/number_scan.h"
#include "messages/text.h"
#include "program/table_options.h"

namespace tarnwick {

namespace {
// The values getopt_long returns for the options. All but HELP start at 256, above any character,
// so they cannot be mistaken for the 'h' of -h or for the ':' and '?' that getopt_long returns on
// an error.
enum OptionCode {
  HELP = 'h',
  VERSION = 256,
  JSON,
  METHOD,
  SEED,
  THREADS,
  SIGMOID,
  GUESS,
  AFC,
  LAPSE,
  TABLE,
  REFERENCE,
  TABLE_COLUMN,  // --condition, --level, --trials, --positives, --response, --criterion
  OVERDISPERSION,
  STIMULUS_RANGE,
  DIFFERENCE,
  BIAS_REDUCTION,
  PRIORS,
  CI,
  INTERVAL,
  SHARED,
  TEST_EQUAL,
  ROPE,
  LAPSE_RANGE,
  FALLING,
  EQUAL_ASYMPTOTES,
  FIXED_WIDTH,
  FIXED_ETA,
  LAPSE_PRIOR,
  GUESS_PRIOR,
  ETA_PRIOR,
  SLOPE,
};

// Each row has a null flag, so getopt_long returns the code in its last column. The rows that
// share TABLE_COLUMN are told apart by name, through the index of the row. The row of nulls ends
// the table for getopt_long and for the loop in takes_separate_value. A new option with a code of
// its own also needs a case in take_value, and a row in MODEL_OPTIONS if some methods are to
// refuse it.
const option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, HELP},
    {"version", no_argument, nullptr, VERSION},
    {"json", required_argument, nullptr, JSON},
    {"method", required_argument, nullptr, METHOD},
    {"seed", required_argument, nullptr, SEED},
    {"threads", required_argument, nullptr, THREADS},
    {"sigmoid", required_argument, nullptr, SIGMOID},
    {"guess", required_argument, nullptr, GUESS},
    {"afc", required_argument, nullptr, AFC},
    {"lapse", required_argument, nullptr, LAPSE},
    {"overdispersion", required_argument, nullptr, OVERDISPERSION},
    {"stimulus-range", required_argument, nullptr, STIMULUS_RANGE},
    {"bias-reduction", no_argument, nullptr, BIAS_REDUCTION},
    {"priors", required_argument, nullptr, PRIORS},
    {"ci", required_argument, nullptr, CI},
    {"interval", required_argument, nullptr, INTERVAL},
    {"shared", required_argument, nullptr, SHARED},
    {"test-equal", required_argument, nullptr, TEST_EQUAL},
    {"rope", required_argument, nullptr, ROPE},
    {"fitted-lapse", required_argument, nullptr, LAPSE_RANGE},
    {"falling", no_argument, nullptr, FALLING},
    {"equal-asymptotes", no_argument, nullptr, EQUAL_ASYMPTOTES},
    {"width", required_argument, nullptr, FIXED_WIDTH},
    {"eta", required_argument, nullptr, FIXED_ETA},
    {"beta-lapse", required_argument, nullptr, LAPSE_PRIOR},
    {"beta-guess", required_argument, nullptr, GUESS_PRIOR},
    {"beta-eta", required_argument, nullptr, ETA_PRIOR},
    {"slope", no_argument, nullptr, SLOPE},
    {"table", required_argument, nullptr, TABLE},
    {"reference", required_argument, nullptr, REFERENCE},
    {"condition", required_argument, nullptr, TABLE_COLUMN},
    {"level", required_argument, nullptr, TABLE_COLUMN},
    {"trials", required_argument, nullptr, TABLE_COLUMN},
    {"positives", required_argument, nullptr, TABLE_COLUMN},
    {"response", required_argument, nullptr, TABLE_COLUMN},
    {"criterion", required_argument, nullptr, TABLE_COLUMN},
    {"observer", required_argument, nullptr, TABLE_COLUMN},
    {"where", required_argument, nullptr, TABLE_COLUMN},
    {"exclude", required_argument, nullptr, TABLE_COLUMN},
    {"order", required_argument, nullptr, TABLE_COLUMN},
    {"difference", required_argument, nullptr, DIFFERENCE},
    {nullptr, 0, nullptr, 0},
};

// Most threads that --threads accepts.
constexpr int MOST_THREADS = 1024;

// The names of the methods and of the sigmoids, in the tables' order.
std::vector<std::string_view> method_names() {
  // The views point at the names held by the method table and copy nothing, so they are good for
  // as long as that table is.
  std::vector<std::string_view> names;
  for (const FittingMethod* m : methods()) names.emplace_back(m->name);
  return names;
}

std::vector<std::string_view> sigmoid_names() {
  std::vector<std::string_view> names;
  for (const SigmoidChoice& c : sigmoid_choices()) names.emplace_back(c.name);
  return names;
}

// Just "-h" and words that begin with two dashes count as options. A word such as "-5" or a lone
// "-" is therefore an operand and does not reach getopt_long.
bool is_option(const char* argument) {
  return std::strcmp(argument, "-h") == 0 || std::strncmp(argument, "--", 2) == 0;
}

// Whether the long option named by argument ("--name" or "--name=value",
// or an unambiguous abbreviation of a name) takes a value in the next
// argument.
bool takes_separate_value(const char* argument) {
  // With "--name=value" the value is already in the same word, so the next argument must be left
  // alone.
  if (std::strchr(argument, '=')) return false;
  // For "-h" this leaves an empty name, which is a prefix of every row: matches then ends well
  // above 1 and the answer is false, as it should be for an option without a value.
  const char* name = argument + 2;
  const std::size_t length = std::strlen(name);
  // Follows getopt_long's rule for abbreviations, so that the split and getopt_long agree on which
  // words are values. "--ref" fits "reference" alone and takes the next word; "--re" also fits
  // "response", so it counts as ambiguous, takes nothing, and is left for getopt_long to report.
  int matches = 0;
  bool value = false;
  for (const option* o = LONG_OPTIONS; o->name; ++o) {
    if (std::strncmp(o->name, name, length) != 0) continue;
    // An exact name settles the matter at once, whatever longer names it might also begin.
    if (std::strlen(o->name) == length) return o->has_arg == required_argument;
    ++matches;
    value = o->has_arg == required_argument;
  }
  return matches == 1 && value;
}

// A real number written as the whole text: a decimal with an optional sign,
// fraction and exponent.
bool parse_real(const char* text, double* value) {
  // strtod would skip leading white space and would read an empty text as 0, so both are refused
  // first. On any refusal *value keeps what it had.
  if (!*text || std::isspace(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // Text left over after the number, as in "0.5x", stops end short of the terminator. A number too
  // large for a double, such as 1e999, comes back infinite and is refused here too.
  if (*end != '\0' || !std::isfinite(v)) return false;
  // strtod also reads hexadecimal numbers, infinities and NaN: refused.
  for (const char* c = text; *c; ++c)
    if (!std::strchr("0123456789+-.eE", *c)) return false;
  *value = v;
  return true;
}

// A whole number from lowest to highest, written as the whole text; false
// for any other text, a number beyond the range of int included (which
// parse_count would saturate).
bool parse_whole_in(const char* text, long long lowest, long long highest, int* value) {
  // parse_count decides whether the text has the form of a count, and its number is then dropped;
  // strtoll reads the text again for the exact value. "2147483648" becomes 2147483648 there and
  // fails against a highest of INT_MAX instead of passing as a saturated count. The bounds must
  // lie within int, or the cast below could change the number.
  int count = 0;
  if (!parse_count(text, &count)) return false;
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would look like an overflow.
  errno = 0;
  const long long exact = std::strtoll(text, nullptr, 10);
  if (errno == ERANGE || exact < lowest || exact > highest) return false;
  *value = static_cast<int>(exact);
  return true;
}

// The rule completes the sentence "is not ...", so it has to be a noun phrase without a final
// mark: "2" given to --eta reads: Option --eta: "2" is not a dispersion eta from 0 (binomial) to
// 0.99! The option is named without its dashes.
std::optional<Fatal> value_error(const char* option, const char* value, const char* rule) {
  return fatal_error(format_text("\nOption --%s: \"%s\" is not %s!\n", option, value, rule));
}

// A list of words separated by commas, each one of names (bit k for
// names[k]), into *bits; false for an empty list or a word not named.
bool parse_word_list(const char* text, std::initializer_list<const char*> names, unsigned* bits) {
  // The bits are added to what *bits already holds, so an option given twice gathers the words of
  // both lists, and a word repeated within a list changes nothing. On a false return the bits of
  // the words before the bad one are already set; the callers then end with an error.
  std::string list = text;
  if (list.empty()) return false;
  std::size_t start = 0;
  while (true) {
    // Where no comma is left, find gives npos and min turns it into the end of the text, which
    // marks the last word. After a trailing comma, as in "width,", one more round finds an empty
    // word and the list is refused.
    const std::size_t end = std::min(list.find(',', start), list.size());
    const std::string word = list.substr(start, end - start);
    // The bit doubles with each name passed over. With the names width, lapse and guess,
    // "width,guess" sets 1 and then 4, which makes 5. The order of the names is therefore part of
    // the meaning and has to match the enumeration that reads the bits.
    unsigned bit = 1;
    bool found = false;
    for (const char* name : names) {
      if (word == name) {
        *bits |= bit;
        found = true;
      }
      bit <<= 1;
    }
    if (!found) return false;
    if (end == list.size()) return true;
    start = end + 1;
  }
}

// Two reals written "A,B" as the whole text.
bool parse_real_pair(const char* text, double* a, double* b) {
  // The text is split at its first comma. A second comma, as in "1,2,3", ends up in the second
  // part, where parse_real refuses it. *a may already be written when the second number fails, so
  // callers read into locals first.
  const char* comma = std::strchr(text, ',');
  if (!comma) return false;
  return parse_real(std::string(text, comma).c_str(), a) && parse_real(comma + 1, b);
}

// The shape parameters A,B of a Beta prior, each a real from 1 to 10000: a
// density finite on its whole support (a shape below 1 makes it infinite at
// a bound, where the grid's nodes cannot integrate it), from the flat 1,1 to
// one so narrow that it nearly fixes the rate.
constexpr double LEAST_BETA_SHAPE = 1, MOST_BETA_SHAPE = 1e4;
// Reads both shapes into locals and sets *prior once both are within the bounds, so a refused
// value leaves an earlier prior as it was. Given twice, the later prior replaces the earlier one.
std::optional<Fatal> take_beta_prior(const char* option, const char* value,
                                     std::optional<std::pair<double, double>>* prior) {
  double a = 0, b = 0;
  if (!parse_real_pair(value, &a, &b) || !(a >= LEAST_BETA_SHAPE && a <= MOST_BETA_SHAPE) ||
      !(b >= LEAST_BETA_SHAPE && b <= MOST_BETA_SHAPE))
    return value_error(option, value,
                       "the shapes A,B of a Beta(A, B) prior, each from 1 to 10000 "
                       "(e.g. 1,10 for the default, 1,1 for a flat one)");
  *prior = std::pair{a, b};
  return std::nullopt;
}

// An option that takes one value, given a second time: the run would
// otherwise take one of them without a word.
// --criterion P1,P2,...: each item a criterion as --criterion P takes it,
// none empty and none twice; the first becomes the data's criterion.
std::optional<Fatal> take_criteria(const char* value, Options* options) {
  // Checks the items one at a time and stops at the first bad one. options->model.criteria is
  // filled at the end, when the whole list has passed, but the criterion in table_options is set
  // as soon as the first item is read, so after an error *options must not be used for a run.
  const std::string text = value;
  std::vector<double> criteria;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // This also catches a comma at the start or the end: "0.5," gives the items "0.5" and "".
    if (item.empty())
      return fatal_error(format_text(
          "\nOption --criterion: \"%s\" has an empty item; give criteria such as --criterion "
          "0.5,0.75,0.9!\n",
          value));
    // A fresh TableOptions for each item keeps the reading apart from the caller's table options,
    // and the item goes through the same checks as a single --criterion.
    TableOptions read;
    if (std::optional<Fatal> fatal = take_table_option("criterion", item.c_str(), &read))
      return fatal;
    // The comparison is between numbers, not texts, so two spellings of one value count as the
    // same criterion.
    for (const double before : criteria)
      if (before == read.double_criterion)
        return fatal_error(format_text(
            "\nOption --criterion: the criterion %g is given twice in \"%s\": give each "
            "criterion once!\n",
            read.double_criterion, value));
    criteria.push_back(read.double_criterion);
    // Both forms of the criterion are copied together; setting one without the other would leave
    // table_options with two different criteria.
    if (first) {
      options->table_options.criterion = read.criterion;
      options->table_options.double_criterion = read.double_criterion;
      first = false;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  options->model.criteria = std::move(criteria);
  return std::nullopt;
}

// Takes the earlier value as text, so a caller that stored something else, such as a kind of
// interval or a number, has to turn it back into words first.
std::optional<Fatal> repeated_error(const char* option, const std::string& before,
                                    const char* value) {
  return fatal_error(format_text("\nOption --%s is given twice (\"%s\" and \"%s\"): give it once!\n",
                                 option, before.c_str(), value));
}

// The checks of one option's value, into *options.
std::optional<Fatal> take_value(int code, const char* value, Options* options) {
  // Value is null for the options that take none (--bias-reduction, --falling, --slope and
  // --equal-asymptotes), so their cases must not read it. --table, --reference, --difference, --ci
  // and --interval refuse a second use. For the other single settings the last one given stands,
  // while --shared and --test-equal add up their lists.
  switch (code) {
    case JSON:
      options->json = value;
      return std::nullopt;
    case TABLE:
      if (options->table) return repeated_error("table", *options->table, value);
      options->table = value;
      return std::nullopt;
    case REFERENCE:
      if (options->reference) return repeated_error("reference", *options->reference, value);
      options->reference = value;
      return std::nullopt;
    case DIFFERENCE: {
      // A flag of its own is needed because threshold_form alone cannot tell an explicit
      // "difference" from the form it starts with.
      if (options->difference_given)
        return fatal_error("\nOption --difference is given twice: give it once!\n");
      options->difference_given = true;
      // The index in this array is cast to ThresholdForm, so the words must stay in the order of
      // its enumerators: "log" is found at k = 2 and becomes the enumerator of value 2.
      const std::string_view forms[] = {"difference", "ratio", "log"};
      for (std::size_t k = 0; k < 3; ++k)
        if (forms[k] == value) {
          options->threshold_form = static_cast<ThresholdForm>(k);
          return std::nullopt;
        }
      return value_error("difference", value, "difference, ratio or log");
    }
    case METHOD:
      if (const FittingMethod* method = find_method(value)) {
        options->method = method;
        return std::nullopt;
      }
      // The joined string is a temporary that lives until the end of this statement, long enough
      // for value_error to copy it into the message. Keeping its c_str() in a variable first would
      // leave a dangling pointer.
      return value_error("method", value, ("a method: " + word_list(method_names())).c_str());
    case SEED: {
      int seed = 0;
      if (!parse_whole_in(value, 0, INT_MAX, &seed))
        return value_error("seed", value, "a whole number from 0 to 2147483647");
      options->seed = seed;
      return std::nullopt;
    }
    case THREADS: {
      int threads = 0;
      // The bound comes from MOST_THREADS, but the message spells out 1024, so the two have to be
      // changed together.
      if (!parse_whole_in(value, 1, MOST_THREADS, &threads))
        return value_error("threads", value, "a whole number of threads from 1 to 1024");
      options->threads = threads;
      return std::nullopt;
    }
    case SIGMOID:
      if (const SigmoidChoice* sigmoid = find_sigmoid(value)) {
        options->model.sigmoid = sigmoid;
        return std::nullopt;
      }
      return value_error("sigmoid", value, ("a sigmoid: " + word_list(sigmoid_names())).c_str());
    case OVERDISPERSION:
      if (std::strcmp(value, "on") == 0 || std::strcmp(value, "off") == 0) {
        options->model.overdispersion = std::strcmp(value, "on") == 0;
        return std::nullopt;
      }
      return value_error("overdispersion", value, "on or off");
    case BIAS_REDUCTION:
      options->model.bias_reduction = true;
      return std::nullopt;
    case PRIORS:
      if (std::strcmp(value, "mixture") == 0 || std::strcmp(value, "psignifit") == 0) {
        options->model.psignifit_priors = std::strcmp(value, "psignifit") == 0;
        return std::nullopt;
      }
      return value_error("priors", value, "mixture or psignifit");
    case CI: {
      // Levels in (0, 1), separated by commas, each once.
      if (!options->model.levels.empty())
        return fatal_error("\nOption --ci is given twice: give it once, with every level!\n");
      const std::string text = value;
      if (text.empty())
        return fatal_error(
            "\nOption --ci needs at least one level: give levels such as --ci 0.68,0.95,0.99!\n");
      std::vector<double> levels;
      std::size_t start = 0;
      while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        double level = 0;
        // Level is written by parse_real even when it is out of range, and the message uses that
        // for its hint. 95 is offered as 0.95, while 5 and 100 get no hint because the hint covers
        // values from 50 up to but not including 100. Text that is no number gets none either.
        if (!parse_real(item.c_str(), &level) || !(level > 0 && level < 1))
          return fatal_error(format_text(
              "\nOption --ci: \"%s\" in \"%s\" is not a level strictly between 0 and 1%s; give "
              "levels such as --ci 0.68,0.95,0.99!\n",
              item.c_str(), value,
              parse_real(item.c_str(), &level) && level >= 50 && level < 100
                  ? format_text(" (did you mean %g?)", level / 100).c_str()
                  : ""));
        // Levels are compared as doubles, so "0.95,0.950" is a repeat. The list has few items, so
        // a plain scan of the earlier ones is enough.
        for (const double before : levels)
          if (before == level)
            return fatal_error(format_text(
                "\nOption --ci: the level %g is given twice in \"%s\": give each level once!\n",
                level, value));
        levels.push_back(level);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      // The levels reach the model once every item has passed, so a bad item late in the list
      // leaves the model without levels.
      options->model.levels = std::move(levels);
      return std::nullopt;
    }
    case INTERVAL: {
      if (options->model.interval)
        return repeated_error("interval", interval_kind_name(*options->model.interval), value);
      // The value is compared with the same names that messages print through interval_kind_name,
      // so a renamed kind changes here too. The list in the message below is typed by hand.
      for (const IntervalKind kind : {IntervalKind::percentile, IntervalKind::bca,
                                      IntervalKind::central, IntervalKind::hdi})
        if (std::strcmp(value, interval_kind_name(kind)) == 0) {
          options->model.interval = kind;
          return std::nullopt;
        }
      return value_error("interval", value,
                         "a kind of interval: percentile or bca (ml), central or hdi (bayes)");
    }
    case SHARED:
      // In the order of the SharedParameter bits.
      if (parse_word_list(value, {"width", "lapse", "guess"}, &options->model.shared))
        return std::nullopt;
      return value_error("shared", value,
                         "a list of parameters from width, lapse and guess, such as width,lapse");
    case TEST_EQUAL:
      // In the order of the EqualityTested bits.
      if (parse_word_list(value, {"thresholds", "widths"}, &options->model.equality_tests))
        return std::nullopt;
      return value_error("test-equal", value, "thresholds, widths or thresholds,widths");
    case ROPE: {
      double half_width = 0;
      // Written as a negated comparison, so that 0 is refused along with negative numbers.
      if (!parse_real(value, &half_width) || !(half_width > 0))
        return value_error("rope", value, "a half-width above 0 of the region of practical equivalence");
      options->model.rope = half_width;
      return std::nullopt;
    }
    case STIMULUS_RANGE: {
      // Two reals, LO and HI, in one value (the command line's two words are
      // joined by the split below) or as "LO,HI".
      std::string text = value;
      // Both spellings are brought to one form: "0.5,4" and the joined words "0.5 4" both split at
      // the first space into 0.5 and 4. With "0.5, 4" the second part starts with a space, which
      // parse_real refuses, and a third number is refused as leftover text.
      for (char& c : text)
        if (c == ',') c = ' ';
      const std::size_t space = text.find(' ');
      double low = 0, high = 0;
      if (space == std::string::npos || !parse_real(text.substr(0, space).c_str(), &low) ||
          !parse_real(text.substr(space + 1).c_str(), &high) || !(low < high))
        return value_error("stimulus-range", value,
                           "two stimulus levels LO HI with LO below HI");
      options->model.stimulus_range = std::pair{low, high};
      return std::nullopt;
    }
    case LAPSE_RANGE: {
      double low = 0, high = 0;
      // Both bounds are checked in one chain, so equal bounds fail: a range needs some width to
      // fit within.
      if (!parse_real_pair(value, &low, &high) || !(low >= 0 && low < high && high < 1))
        return value_error("fitted-lapse", value,
                           "the bounds LO,HI of a fitted lapse rate, 0 <= LO < HI < 1 "
                           "(e.g. 0,0.1)");
      // Adding 0.0 turns a negative zero, which passes the check low >= 0, into a plain 0, so that
      // "-0" is not later printed or compared by sign as something else.
      options->model.lapse_range = std::pair{low + 0.0, high};
      return std::nullopt;
    }
    case FALLING:
      options->model.falling = true;
      return std::nullopt;
    case SLOPE:
      options->model.slope = true;
      return std::nullopt;
    case EQUAL_ASYMPTOTES:
      options->model.equal_asymptotes = true;
      return std::nullopt;
    case FIXED_WIDTH: {
      double width = 0;
      if (!parse_real(value, &width) || !(width > 0))
        return value_error("width", value,
                           "a width above 0 (the distance between the levels where the sigmoid "
                           "is 0.05 and 0.95; on the logarithms of the levels for the Weibull)");
      options->model.width = width;
      return std::nullopt;
    }
    case FIXED_ETA: {
      double eta = 0;
      // The upper end 0.99 is itself allowed, unlike the 1 that bounds the guess and lapse rates.
      if (!parse_real(value, &eta) || !(eta >= 0 && eta <= 0.99))
        return value_error("eta", value, "a dispersion eta from 0 (binomial) to 0.99");
      // Adding 0.0 makes a plain 0 of "-0", which the check above lets through.
      options->model.eta = eta + 0.0;
      return std::nullopt;
    }
    case LAPSE_PRIOR:
      return take_beta_prior("beta-lapse", value, &options->model.lapse_prior);
    case GUESS_PRIOR:
      return take_beta_prior("beta-guess", value, &options->model.guess_prior);
    case ETA_PRIOR:
      return take_beta_prior("beta-eta", value, &options->model.eta_prior);
    case GUESS: {
      // fit_guess and guess are kept exclusive: asking for a fit drops a number given before it,
      // and a number switches the fit off. After "--guess 0.5 --guess fit" the rate is fitted and
      // no 0.5 is left behind for check_together to read.
      if (std::strcmp(value, "fit") == 0) {
        options->model.fit_guess = true;
        options->model.guess.reset();
        return std::nullopt;
      }
      double guess = 0;
      if (!parse_real(value, &guess) || guess < 0 || guess >= 1)
        return value_error("guess", value, "a guess rate from 0 up to (not including) 1, or fit");
      options->model.fit_guess = false;
      options->model.guess = guess + 0.0;  // -0 as 0
      return std::nullopt;
    }
    case AFC: {
      int alternatives = 0;
      if (!parse_whole_in(value, 2, INT_MAX, &alternatives))
        return value_error("afc", value, "a whole number of alternatives from 2 to 2147483647");
      options->model.fit_guess = false;
      // Four alternatives give a guess rate of 0.25, and the least number allowed, 2, gives 0.5.
      // This writes the same field as --guess, which is why parse_options notes separately which
      // of the two was given.
      options->model.guess = 1.0 / alternatives;
      return std::nullopt;
    }
    case LAPSE: {
      // The same exclusive pair as for the guess rate. check_together relies on it: an empty lapse
      // there means that there is no fixed rate to check.
      if (std::strcmp(value, "fit") == 0) {
        options->model.fit_lapse = true;
        options->model.lapse.reset();
        return std::nullopt;
      }
      double lapse = 0;
      if (!parse_real(value, &lapse) || lapse < 0 || lapse >= 1)
        return value_error("lapse", value, "a lapse rate from 0 up to (not including) 1, or fit");
      options->model.fit_lapse = false;
      options->model.lapse = lapse + 0.0;  // -0 as 0
      return std::nullopt;
    }
    // Reached by a code without a case of its own. It counts as success, so an option added to the
    // table but forgotten here would be accepted and have no effect.
    default:
      return std::nullopt;
  }
}

// The model options, each with the bit of the methods' options it is.
struct ModelOptionCode {
  // A value of OptionCode, as getopt_long returns it.
  int code;
  // The bit that is looked up in a method's options to see whether the method takes this option.
  unsigned bit;
};
// Several codes may share a bit, such as --guess with --afc, or --ci with --interval; a method
// then takes all of them or none. Codes that are not listed, such as --seed, --threads and --json,
// are not checked against the method by this table.
constexpr ModelOptionCode MODEL_OPTIONS[] = {
    {SIGMOID, SIGMOID_OPTION},
    {GUESS, GUESS_OPTION},
    {AFC, GUESS_OPTION},
    {LAPSE, LAPSE_OPTION},
    {OVERDISPERSION, OVERDISPERSION_OPTION},
    {STIMULUS_RANGE, STIMULUS_RANGE_OPTION},
    {BIAS_REDUCTION, BIAS_REDUCTION_OPTION},
    {PRIORS, PRIORS_OPTION},
    {CI, INTERVALS_OPTION},
    {INTERVAL, INTERVALS_OPTION},
    {SHARED, SHARED_OPTION},
    {TEST_EQUAL, EQUALITY_TEST_OPTION},
    {ROPE, ROPE_OPTION},
    {LAPSE_RANGE, LAPSE_RANGE_OPTION},
    {FALLING, FALLING_OPTION},
    {EQUAL_ASYMPTOTES, EQUAL_ASYMPTOTES_OPTION},
    {FIXED_WIDTH, FIXED_WIDTH_OPTION},
    {FIXED_ETA, FIXED_ETA_OPTION},
    {LAPSE_PRIOR, RATE_PRIORS_OPTION},
    {GUESS_PRIOR, RATE_PRIORS_OPTION},
    {ETA_PRIOR, RATE_PRIORS_OPTION},
    {SLOPE, SLOPE_OPTION},
};

// Returns 0 for a code that is not in the table, which the caller takes to mean that there is
// nothing to check against the method.
unsigned model_option_bit(int code) {
  for (const ModelOptionCode& m : MODEL_OPTIONS)
    if (m.code == code) return m.bit;
  return 0;
}

// A model option given on the command line: its name and its bit.
struct GivenOption {
  // Points at a name in LONG_OPTIONS or at a literal, both of which last for the whole run. It is
  // printed after two dashes and may carry more than the bare name, as "criterion P1,P2,..." does.
  const char* name;
  unsigned bit;
};

// The methods that take the option bit, as a message names them.
std::string refusal_of(const char* option, unsigned bit) {
  // Builds the refusal from the method table itself, so a method that starts to take an option is
  // named here without a change to the text.
  std::vector<const FittingMethod*> takers;
  for (const FittingMethod* m : methods())
    if (m->options & bit) takers.push_back(m);
  if (takers.size() == 1)
    return format_text("\nOption \"--%s\" belongs to %s: give --method %s with it!\n", option,
                       takers[0]->noun, takers[0]->name);
  // Two lists grow side by side, one joined with "and", the other with "or". For three takers a, b
  // and c they read "a, b and c" and "--method a, --method b or --method c".
  std::string names, choices;
  for (std::size_t k = 0; k < takers.size(); ++k) {
    const char* join = k == 0 ? "" : k + 1 == takers.size() ? " and " : ", ";
    names += join + std::string(takers[k]->name);
    choices += (k == 0 ? "" : k + 1 == takers.size() ? " or " : ", ") + std::string("--method ") +
               takers[k]->name;
  }
  return format_text("\nOption \"--%s\" belongs to the methods %s: give %s with it!\n", option,
                     names.c_str(), choices.c_str());
}

// The checks across options, once all are read: a model option that the
// method does not take (of the options that the most methods take first,
// the first given), the guess rate given twice, the method's own checks, and
// a fixed lapse rate that leaves no room.
std::optional<Fatal> check_together(const Options& o, const std::vector<GivenOption>& given,
                                    bool guess, bool afc) {
  // Picks one option to complain about when several do not suit the method. The strict comparison
  // below keeps the earlier option on a tie: with options taken by one, two and two methods, in
  // that order, the second is reported.
  const GivenOption* refused = nullptr;
  int refused_takers = 0;
  for (const GivenOption& g : given) {
    // o.method is followed without a test, so it has to point at a method by now, whether or not
    // --method was given.
    if (o.method->options & g.bit) continue;
    int takers = 0;
    for (const FittingMethod* m : methods()) takers += (m->options & g.bit) ? 1 : 0;
    if (!refused || takers > refused_takers) {
      refused = &g;
      refused_takers = takers;
    }
  }
  if (refused) return fatal_error(refusal_of(refused->name, refused->bit));

  // This comes after the refusal above, so a method that takes neither option is reported as such
  // and the user is not told to choose between the two.
  if (guess && afc)
    return fatal_error("\nOptions --guess and --afc both set the guess rate: give one of them!\n");
  if (auto message = o.method->check(o.model)) return fatal_error(*message);
  const ModelOptions& m = o.model;
  // A guess rate that is fitted or was not given counts as 0 here. The sum has to stay below 1: a
  // guess of 0.5 with a fixed lapse of 0.5 makes exactly 1 and is refused, while 0.5 with 0.4
  // passes.
  const double guess_rate = m.guess.value_or(0.0);
  if (m.lapse && !(guess_rate + *m.lapse < 1))
    return fatal_error(format_text(
        "\nThe lapse rate %g leaves no room above the guess rate %g: their sum must be below 1!\n",
        *m.lapse, guess_rate));
  return std::nullopt;
}

// Declared ahead because parse_command_line, just below, calls it before its definition. Both
// stand in the unnamed namespace, so they are the same function.
ParsedCommandLine parse_options(int argc, const char* const* argv);
}  // namespace

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
  // getopt_long keeps its state in globals (optind, optarg and its place in
  // a word of short options), so two command lines read at once, by runs in
  // process on a host's threads, would read each other's words: one is read
  // at a time.
  static std::mutex getopt_state;
  // The lock object also releases the mutex if parse_options throws, for instance when memory runs
  // out; otherwise the next command line read in this process would wait for ever.
  std::unique_lock<std::mutex> reading(getopt_state);
  ParsedCommandLine parsed = parse_options(argc, argv);
  reading.unlock();
  // An option that cannot be used is an error, with --help or --version
  // anywhere on the line as without them.
  if (parsed.fatal) parsed.options.help = parsed.options.version = false;
  return parsed;
}

namespace {
// Works in two passes. The first sorts the words into operands and option words with their values;
// the second runs getopt_long over the option words alone and stores each value. Errors that
// concern one option end the second pass at once, and those that depend on several options wait
// until it is over.
ParsedCommandLine parse_options(int argc, const char* const* argv) {
  ParsedCommandLine parsed;
  // A deque, because push_back leaves its existing elements in place. The c_str() pointers put
  // into option_arguments stay valid as more values are joined, where a vector could move its
  // strings. It must also outlive the getopt_long loop, which reads those pointers through optarg.
  std::deque<std::string> joined;  // values made of several words, kept while parsed
  // getopt_long skips the first element as the program's name, so argv[0] fills that place.
  std::vector<const char*> option_arguments{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, "--") == 0) {
      // All that follows a bare "--" is an operand, even a word that looks like an option. The
      // "--" itself is dropped.
      for (++i; i < argc; ++i) parsed.options.operands.emplace_back(argv[i]);
      break;
    }
    if (!is_option(argument)) {
      parsed.options.operands.emplace_back(argument);
      continue;
    }
    option_arguments.push_back(argument);
    // --stimulus-range (or an abbreviation of it) takes the two words after
    // it, joined into one value, unless the next is LO,HI.
    const std::size_t length = std::strlen(argument);
    // More than three characters means at least "--st", the shortest abbreviation that fits
    // --stimulus-range alone; "--s" would also fit --seed and others. So "--st 0.5 4" yields the
    // one value "0.5 4". With fewer than two words left, the usual rule below applies, and
    // take_value refuses a lone number.
    if (length > 3 && std::strncmp(argument, "--stimulus-range", length) == 0 &&
        !std::strchr(argument, '=') && i + 2 < argc && !std::strchr(argv[i + 1], ',')) {
      joined.push_back(std::string(argv[i + 1]) + " " + argv[i + 2]);
      option_arguments.push_back(joined.back().c_str());
      i += 2;
      continue;
    }
    // The next word is taken as the value whatever it looks like, so "--json --x" names a file
    // "--x". With no word left the option stands last in the list, and getopt_long reports the
    // lack of a value.
    if (takes_separate_value(argument) && i + 1 < argc) option_arguments.push_back(argv[++i]);
  }

  // getopt_long keeps its state in globals; optind = 0 starts it afresh.
  optind = 0;
  // getopt_long prints no messages of its own; errors are returned in parsed.fatal, worded like
  // the rest.
  opterr = 0;
  const int count = static_cast<int>(option_arguments.size());
  // getopt_long's signature asks for non-const characters, although it does not write to them. The
  // leading "+" in the option string used below also keeps it from reordering the list.
  char* const* list = const_cast<char* const*>(option_arguments.data());
  std::vector<GivenOption> model_options;  // the model options given, in order
  const char* table_option = nullptr;  // the first of the options of a table
  // Noted separately because --guess and --afc store into the same field and share one bit, so
  // afterwards neither the options nor model_options' bits would show that both were given.
  bool guess = false, afc = false;
  // The ":" after the "+" makes a missing value come back as ':' and not as '?'. A short option
  // does not set index, so it is put back to -1 each time to avoid keeping the row of the option
  // before; the cases that use index are reached by long options alone.
  for (int code, index = -1; (code = getopt_long(count, list, "+:h", LONG_OPTIONS, &index)) != -1;
       index = -1) {
    // The word getopt_long consumed last. For an error that is the option itself, which the
    // messages quote as typed; for an option with a separate value it would be the value, so it is
    // used in the error cases alone.
    const char* argument = option_arguments[static_cast<std::size_t>(optind - 1)];
    switch (code) {
      case HELP:
        // The loop goes on after --help and --version, so a bad option later on the line is still
        // found.
        parsed.options.help = true;
        break;
      case VERSION:
        parsed.options.version = true;
        break;
      case ':':
        parsed.fatal = fatal_error(format_text("\nOption \"%s\" needs a value!\n", argument));
        return parsed;
      case '?':
        // A known option given a value it does not take, or an unknown or
        // ambiguous one.
        parsed.fatal = fatal_error(format_text(
            optopt != 0 ? "\nOption \"%s\" takes no value!\n"
                        : "\nUnknown option \"%s\"!  tarnwick --help lists the options.\n",
            argument));
        return parsed;
      case TABLE_COLUMN:
        // --criterion serves data files as well as a table.
        if (!table_option && std::strcmp(LONG_OPTIONS[index].name, "criterion") != 0)
          table_option = LONG_OPTIONS[index].name;
        // --criterion is handled ahead of the other columns because it alone refuses a second use
        // here and may hold a list.
        if (std::strcmp(LONG_OPTIONS[index].name, "criterion") == 0) {
          if (parsed.options.criterion_given) {
            parsed.fatal = repeated_error(
                "criterion", format_text("%g", static_cast<double>(parsed.options.table_options.criterion)),
                optarg);
            return parsed;
          }
          // Set before the value is checked; a bad value ends the parsing anyway.
          parsed.options.criterion_given = true;
          // A list of criteria: each read as one criterion is, each once;
          // the first is the data's criterion, the rest are reported beside it.
          if (std::strchr(optarg, ',') != nullptr) {
            if ((parsed.fatal = take_criteria(optarg, &parsed.options))) return parsed;
            // A list is recorded as a model option, so check_together refuses it for a method
            // without CRITERIA_OPTION. A single criterion is not recorded and suits every method
            // as far as this check goes.
            model_options.push_back(GivenOption{"criterion P1,P2,...", CRITERIA_OPTION});
            // Leaves the switch, so that the whole list is not handed to take_table_option, which
            // reads one criterion.
            break;
          }
        }
        if ((parsed.fatal = take_table_option(LONG_OPTIONS[index].name, optarg,
                                              &parsed.options.table_options)))
          return parsed;
        break;
      default:
        // --reference has a code of its own but needs a table just as the column options do, so it
        // can also be the option named in the message about a missing --table.
        if (code == REFERENCE && !table_option) table_option = LONG_OPTIONS[index].name;
        if (const unsigned bit = model_option_bit(code))
          model_options.push_back(GivenOption{LONG_OPTIONS[index].name, bit});
        // The threshold ratio belongs to the methods that take it; the plain
        // difference to every method.
        if (code == DIFFERENCE && std::strcmp(optarg, "difference") != 0)
          model_options.push_back(GivenOption{"difference", RATIO_OPTION});
        guess = guess || code == GUESS;
        afc = afc || code == AFC;
        if ((parsed.fatal = take_value(code, optarg, &parsed.options))) return parsed;
    }
  }
  // Help and version skip the checks across options: "--help --guess 0 --afc 2" still prints the
  // help. Errors in a single option have already returned from the loop.
  if (parsed.options.help || parsed.options.version) return parsed;
  // Tested after the loop, so the order on the command line does not matter: --level may come
  // before --table.
  if (table_option && !parsed.options.table) {
    parsed.fatal = fatal_error(format_text(
        "\nOption \"--%s\" belongs to a table of conditions: give --table FILE with it!\n",
        table_option));
    return parsed;
  }
  parsed.fatal = check_together(parsed.options, model_options, guess, afc);
  return parsed;
}

}  // namespace

namespace {
// Words wrapped into the usage text's second column: lines of at most
// USAGE_WIDTH characters, each but the first indented to the column.
constexpr std::size_t USAGE_WIDTH = 75;
// The width of the labels "  --method M     " and "  --sigmoid S    ", 17 characters each.
// method_usage and sigmoid_usage cut this many characters off the wrapped text, so a label of
// another length would shift the first line.
constexpr std::size_t USAGE_COLUMN = 17;

// The first line starts with first_column spaces that stand in for the entry's label, so its words
// are counted at their true position. The caller then replaces those spaces with the label.
std::string wrapped(const std::string& words, std::size_t first_column) {
  std::string text, line(first_column, ' ');
  std::size_t start = 0;
  // Needed because a line that holds just its indent is not empty. The first word is placed
  // without a test of its length, so a word too long for the column overflows its line and does
  // not push out a blank one.
  bool line_has_words = false;
  while (start < words.size()) {
    std::size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(start, end - start);
    // The 1 is the space before the word. On a line of 70 characters a word of 4 makes 75 and
    // fits; a word of 5 makes 76 and starts a new line.
    if (line_has_words && line.size() + 1 + word.size() > USAGE_WIDTH) {
      text += line + "\n";
      line.assign(USAGE_COLUMN, ' ');
      line_has_words = false;
    }
    line += (line_has_words ? " " : "") + word;
    line_has_words = true;
    start = end + 1;
  }
  return text + line + "\n";
}

// The --method and --sigmoid entries, from the tables of methods and sigmoids.
std::string method_usage() {
  std::string words;
  for (const FittingMethod* m : methods()) {
    if (!words.empty()) words += "; ";
    // The first method of the table is the one marked as the default, by its place alone.
    // Reordering the table moves the mark, whatever method the options start with.
    words += std::string(m->name) + (m == methods()[0] ? " (the default): " : ": ") + m->summary;
  }
  return "  --method M     " + wrapped(words, USAGE_COLUMN).substr(USAGE_COLUMN);
}

std::string sigmoid_usage() {
  std::string takers;
  // The methods that take --sigmoid are read from their option bits and joined with "and".
  for (const FittingMethod* m : methods())
    if (m->options & SIGMOID_OPTION) takers += std::string(takers.empty() ? "" : " and ") + m->name;
  std::string names = word_list(sigmoid_names());
  const std::string first = sigmoid_choices()[0].name;
  // The mark goes in right after the first name, which works as long as the list from word_list
  // begins with that name unquoted.
  names.insert(first.size(), " (the default)");
  return "  --sigmoid S    " + wrapped(takers + ": " + names, USAGE_COLUMN).substr(USAGE_COLUMN);
}
}  // namespace

// The text is put together at the first call and kept in a static, whose initialization the
// language makes safe across threads. The pointer stays valid until the program ends its statics,
// and the caller must not free it.
const char* usage_text() {
  // The entries made from the tables stand where their markers are.
  static const std::string text = [] {
    // The ranges and defaults in this text are typed by hand and are not derived from the checks
    // in take_value, so a changed bound has to be changed in both. The markers have no line end
    // after them: each entry put in their place has to bring its own.
    std::string usage =
      "Usage: tarnwick [options] data-file-1 data-file-2 [replications]\n"
      "       tarnwick [options] --table FILE [replications]\n"
         "\n"
         "Compares two psychometric functions: fits each data file by maximum\n"
         "likelihood, prints the thresholds, gradients and their differences, and\n"
         "estimates the standard deviations and 95 % and 90 % confidence intervals\n"
         "of the differences by a parametric bootstrap.  The fitted curves are\n"
         "written to fitted_curve1.txt and fitted_curve2.txt.\n"
         "\n"
         "  replications   bootstrap replications, a whole number (default 1000;\n"
         "                 fewer give an approximate result); at most 5000, or\n"
         "                 1000000 with --method ml; none with --method bayes\n"
         "\n"
         "Options:\n"
         "@METHODS@"
         "@SIGMOIDS@"
         "  --guess G      ml and bayes: the guess rate, 0 <= G < 1 (ml: default 0;\n"
         "                 bayes: free without --guess or --afc), or fit (ml: within\n"
         "                 [0, 0.5], for yes/no tasks; bayes: free)\n"
         "  --afc N        ml and bayes: the guess rate 1/N of an N-alternative\n"
         "                 forced choice\n"
         "  --lapse L      ml and bayes: the lapse rate, fixed (ml: default 0), or\n"
         "                 fit (ml: within [0, 0.06]; bayes: free by default)\n"
         "  --overdispersion on|off\n"
         "                 ml: a bootstrap that allows for counts more variable than\n"
         "                 the binomial law, by the lack of fit (on), or the binomial\n"
         "                 bootstrap (off, the default); bayes: the dispersion eta\n"
         "                 free (on, the default) or 0\n"
         "  --bias-reduction\n"
         "                 ml: the median-bias-reduced estimates, finite where the\n"
         "                 maximum of the likelihood is not; with a fixed lapse rate\n"
         "  --priors mixture|psignifit\n"
         "                 bayes: eta 0 or free as the data weigh the two (mixture,\n"
         "                 the default), or psignifit 4's priors, eta always free\n"
         "  --ci L1,L2,... ml and bayes: intervals at these levels too, each\n"
         "                 0 < L < 1 (e.g. 0.68,0.95,0.99), of each set and of each\n"
         "                 difference, besides the 95 % and 90 % intervals\n"
         "  --interval K   ml: percentile (the default) or bca, the bias-corrected\n"
         "                 and accelerated intervals beside the percentile ones;\n"
         "                 bayes: central (the default) or hdi, the highest-density\n"
         "                 intervals beside the central ones, and the posterior\n"
         "                 mean; at the levels of --ci, or 0.95 and 0.9\n"
         "  --shared LIST  ml: parameters that each observer's conditions share,\n"
         "                 from width and lapse (with --lapse fit): one joint fit;\n"
         "                 bayes: from width, lapse and guess (where free): one\n"
         "                 joint posterior\n"
         "  --test-equal LIST\n"
         "                 ml: test whether each observer's conditions differ in\n"
         "                 thresholds, widths or both (likelihood ratio, with\n"
         "                 asymptotic and bootstrap p-values, AIC and BIC); bayes:\n"
         "                 the Bayes factor of equal against different values\n"
         "  --rope W       bayes: with each threshold difference, the posterior\n"
         "                 probability that it lies within [-W, W]\n"
         "  --stimulus-range LO HI\n"
         "                 bayes: the range of the priors in place of the levels'\n"
         "  --fitted-lapse LO,HI\n"
         "                 ml: fit the lapse rate within [LO, HI] (default [0, 0.06])\n"
         "  --equal-asymptotes\n"
         "                 ml and bayes: one rate for both asymptotes, guess = lapse,\n"
         "                 fitted (ml: within the lapse range; bayes: the lapse prior)\n"
         "  --falling      ml and bayes: the function falls with the level, from\n"
         "                 1 - lapse at low levels to the guess rate at high ones\n"
         "  --slope        ml and bayes: the slope dP/dx of the function at each\n"
         "                 threshold (on the level itself, also for the Weibull),\n"
         "                 with spread and intervals (section 8.2)\n"
         "  --width W      bayes: the width fixed at W (the levels' distance from\n"
         "                 S = 0.05 to 0.95; log levels for the Weibull)\n"
         "  --eta E        bayes: the dispersion fixed at E, 0 <= E <= 0.99\n"
         "  --beta-lapse A,B  --beta-guess A,B  --beta-eta A,B\n"
         "                 bayes: Beta(A, B) priors of the free rates (default 1,10;\n"
         "                 the rates' on [0, 0.5])\n"
         "  --seed S       the seed of the bootstrap, 0 to 2147483647\n"
         "                 (default 19961996)\n"
         "  --threads N    threads for the bootstrap and a table's fits and pairs\n"
         "                 (default: the processor cores this process may use);\n"
         "                 the results do not depend on it\n"
         "  --difference difference|ratio|log\n"
         "                 ml and bayes: with each threshold difference, the ratio\n"
         "                 of the thresholds (ratio) or the difference of their\n"
         "                 logarithms (log), with its interval; levels above 0\n"
         "  --table FILE   the conditions from a table (CSV) in place of two data\n"
         "                 files: every condition is fitted and every pair compared\n"
         "  --reference NAME  with --table: each condition against this one only\n"
         "@TABLE_OPTIONS@"
         "  --json FILE    also write the results as a JSON document to FILE; with\n"
         "                 FILE \"-\" the document goes to standard output in place\n"
         "                 of the report\n"
         "  -h, --help     print this text and exit\n"
         "  --version      print the program's name and version and exit\n"
         "\n"
         "A file whose name begins with \"--\" can be given as ./--name.\n"
         "\n"
         "Exit status: 0 a complete run; 1 bad input, or a bootstrap that could not\n"
         "be carried out (no output file is replaced); 2 a complete report, but a\n"
         "plot-data file could not be written; 3 the report could not be written to\n"
         "standard output; 4 the report is complete, but some conditions of a table\n"
         "have no estimate (or some pairs no comparison).\n"
         "\n"
         "The manual: man tarnwick; the user guide: readme.txt.\n";
    // Each marker must be present in the text above: if find returned npos, replace would throw
    // std::out_of_range. Just the first occurrence of a marker is replaced.
    for (const auto& [marker, entry] :
         {std::pair<std::string, std::string>{"@METHODS@", method_usage()},
          {"@SIGMOIDS@", sigmoid_usage()},
          {"@TABLE_OPTIONS@", table_usage_text()}})
      usage.replace(usage.find(marker), marker.size(), entry);
    return usage;
  }();
  return text.c_str();
}

}  // namespace tarnwick
