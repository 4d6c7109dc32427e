// The options of a table of conditions and their lines of the usage text.
#include "program/table_options.h"

#include <cstring>
#include <string>
#include <vector>

#include "input/number_scan.h"
#include "input/table_fields.h"
#include "messages/messages.h"
#include "messages/text.h"

namespace tarnwick {

namespace {
// The values of a list "A,B,C", each without surrounding space; false when
// one is empty.
bool list_of(std::string_view text, std::vector<std::string>* values) {
  // On false, values holds what was read before the empty entry, so the callers pass a list of
  // their own and hand it to the options only on success.
  values->clear();
  while (true) {
    const std::size_t comma = text.find(',');
    // Without a comma, find gives npos and substr takes all the rest, so the last value needs no
    // case of its own.
    const std::string_view value = trim(text.substr(0, comma));
    if (value.empty()) return false;
    values->emplace_back(value);
    // The end is tested only after a value is stored, so "A,B," goes round once more with empty
    // text and is refused, as are "" and "A,,B".
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

std::optional<Fatal> repeated(const std::string& option, const std::string& before,
                              const char* value) {
  return fatal_error(format_text(
      "\nOption --%s is given twice (\"%s\" and \"%s\"): give it once!\n", option.c_str(),
      before.c_str(), value));
}
}  // namespace

// Every name here needs its branch in take_table_option; one without it would end there as an
// unknown option.
bool is_table_option(std::string_view name) {
  for (const char* option : {"condition", "observer", "level", "trials", "positives", "response",
                             "criterion", "where", "exclude", "order"})
    if (name == option) return true;
  return false;
}

// Names with a syntax of their own come first, and what is left takes a column name. The value
// must be a non-null, NUL-terminated string, since strchr searches it.
std::optional<Fatal> take_table_option(std::string_view name, const char* value,
                                       TableOptions* options) {
  // The messages print with %s, which needs the terminating NUL that a string_view does not
  // promise.
  const std::string option(name);
  if (name == "criterion") {
    CharSource source{nullptr, value, nullptr};
    float criterion = 0;
    double double_criterion = 0;
    // The scan must also have used up the whole text: anything left after the number refuses the
    // value.
    const bool number = scan_float(&source, &criterion, nullptr, &double_criterion) == Scan::value &&
                        *source.text == '\0';
    // Written as a negation so that NaN, which fails both comparisons, is refused too. The hint is
    // for a percentage: 75 suggests 0.75, while 0, 1 and 100 get none.
    if (!number || !(criterion > 0 && criterion < 1))
      return fatal_error(format_text(
          "\nOption --criterion: \"%s\" is not a proportion strictly between 0 and 1%s!\n", value,
          number && criterion > 1 && criterion < 100
              ? format_text(" (did you mean %g?)", static_cast<double>(criterion) / 100).c_str()
              : ""));
    // Both precisions are set together so that they stay the same number; a later --criterion
    // replaces an earlier one.
    options->criterion = criterion;
    options->double_criterion = double_criterion;
    return std::nullopt;
  }
  if (name == "where" || name == "exclude") {
    // The first '=' splits the text, so a value may itself contain one: "group=a=b" is column
    // group with value "a=b".
    const char* equals = std::strchr(value, '=');
    RowFilter filter;
    if (equals) filter.column = trim(std::string_view(value, equals - value));
    // The null test must come first, because list_of reads from equals + 1.
    if (!equals || filter.column.empty() || !list_of(equals + 1, &filter.values))
      return fatal_error(format_text(
          "\nOption --%s: \"%s\" is not COLUMN=VALUE or COLUMN=VALUE1,VALUE2,...!\n",
          option.c_str(), value));
    filter.keep = name == "where";
    // Filters add up in the order given, whichever of the two options each came from.
    options->filters.push_back(std::move(filter));
    return std::nullopt;
  }
  if (name == "order") {
    // A non-empty order means that the option was given, since list_of never succeeds with an
    // empty list. The earlier values are joined again with commas for the message, so "A, B" shows
    // as "A,B".
    if (!options->order.empty()) {
      std::string before;
      for (const std::string& given : options->order) before += (before.empty() ? "" : ",") + given;
      return repeated(option, before, value);
    }
    std::vector<std::string> order;
    if (!list_of(value, &order))
      return fatal_error(format_text(
          "\nOption --order: \"%s\" is not a list of conditions A,B,C!\n", value));
    options->order = std::move(order);
    return std::nullopt;
  }
  // A blank name is refused for all the remaining options, which lets an empty column below mean
  // "not given yet".
  if (trim(value).empty())
    return fatal_error(
        format_text("\nOption --%s: \"%s\" is not the name of a column!\n", option.c_str(), value));
  if (name == "condition") {
    // Repeats are collected, not refused, and keep their order.
    options->condition_columns.emplace_back(value);
    return std::nullopt;
  }
  if (name == "level" || name == "observer") {
    std::string& column = name == "level" ? options->level_column : options->observer_column;
    if (!column.empty()) return repeated(option, column, value);
    column = value;
    return std::nullopt;
  }
  const bool counts = name == "trials" || name == "positives";
  // This must precede the choice of form, or an unknown name would pass for --response.
  if (!counts && name != "response")
    return fatal_error(format_text("\nUnknown option \"--%s\"!\n", option.c_str()));
  const TableForm form = counts ? TableForm::counts : TableForm::responses;
  // TableForm::found means that no option has chosen a form yet. So --positives after --trials
  // agrees with it, while --response after --trials is a conflict.
  if (options->form != TableForm::found && options->form != form)
    return fatal_error(TABLE_FORMS_CONFLICT);
  options->form = form;
  // The last case can only be "response", as other names have already returned.
  std::string& column = name == "trials"      ? options->trials_column
                        : name == "positives" ? options->positives_column
                                              : options->response_column;
  if (!column.empty()) return repeated(option, column, value);
  column = value;
  return std::nullopt;
}

const char* table_usage_text() {
  // Adjacent literals join into one static string, so the caller has nothing to free. Defaults and
  // limits are spelled out by hand here and must be kept in step with the code that applies them.
  return "  --condition COL\n"
         "                 a column of the table's conditions; given again, the\n"
         "                 conditions are the combinations of the columns' values\n"
         "                 (default: condition, cond or group; a table without\n"
         "                 such a column is one condition)\n"
         "  --observer COL\n"
         "                 the column of observers: each observer's conditions are\n"
         "                 fitted and compared among themselves only (default:\n"
         "                 participant, subject, observer or id)\n"
         "  --level COL    the column of stimulus levels (default: level, stimulus,\n"
         "                 intensity, contrast or dose)\n"
         "  --trials COL   a table of counts: the column of numbers of trials\n"
         "                 (default: trials, n or ntrials)\n"
         "  --positives COL\n"
         "                 the column of numbers of positive responses (default:\n"
         "                 positives, positive, correct, yes or k)\n"
         "  --response COL\n"
         "                 a table of single trials: the column of responses, 1 or\n"
         "                 0, true or false, correct or incorrect, yes or no\n"
         "                 (default: response, resp or correct)\n"
         "  --criterion P  the criterion level of performance, 0 < P < 1; with data\n"
         "                 files, in place of each file's own\n"
         "  --criterion P1,P2,...\n"
         "                 ml and bayes: the first as --criterion P, and each set's\n"
         "                 threshold at every one, with spread and intervals, and\n"
         "                 the pairs' differences at each (section 8.2)\n"
         "  --where COL=V1,V2\n"
         "                 only the rows whose value in column COL is V1 or V2\n"
         "  --exclude COL=V1,V2\n"
         "                 leave out the rows whose value in column COL is V1 or V2\n"
         "                 (both may be given again, for other columns)\n"
         "  --order A,B,C  the order of the conditions, which sets each\n"
         "                 difference (the later minus the earlier); those not\n"
         "                 named follow (default: numeric order where every\n"
         "                 value is a number, else text order)\n";
}

}  // namespace tarnwick
