// The options of a table of conditions and their lines of the usage text.
#include "program/table_options.h"

#include <string>

#include "input/number_scan.h"
#include "messages/messages.h"
#include "messages/text.h"

namespace tarnwick {

namespace {
bool blank(const char* text) {
  for (; *text; ++text)
    if (!(*text == ' ' || (*text >= '\t' && *text <= '\r'))) return false;
  return true;
}
}  // namespace

bool is_table_option(std::string_view name) {
  for (const char* option : {"condition", "level", "trials", "positives", "response", "criterion"})
    if (name == option) return true;
  return false;
}

std::optional<Fatal> take_table_option(std::string_view name, const char* value,
                                       TableOptions* options) {
  const std::string option(name);
  if (name == "criterion") {
    CharSource source{nullptr, value, nullptr};
    float criterion = 0;
    if (scan_float(&source, &criterion) != Scan::value || *source.text != '\0' ||
        !(criterion > 0 && criterion < 1))
      return fatal_error(format_text(
          "\nOption --criterion: \"%s\" is not a proportion strictly between 0 and 1!\n", value));
    options->criterion = criterion;
    return std::nullopt;
  }
  if (blank(value))
    return fatal_error(
        format_text("\nOption --%s: \"%s\" is not the name of a column!\n", option.c_str(), value));
  if (name == "condition") {
    options->condition_columns.emplace_back(value);
    return std::nullopt;
  }
  if (name == "level") {
    options->level_column = value;
    return std::nullopt;
  }
  const bool counts = name == "trials" || name == "positives";
  if (!counts && name != "response")
    return fatal_error(format_text("\nUnknown option \"--%s\"!\n", option.c_str()));
  const TableForm form = counts ? TableForm::counts : TableForm::responses;
  if (options->form != TableForm::found && options->form != form)
    return fatal_error(TABLE_FORMS_CONFLICT);
  options->form = form;
  (name == "trials"      ? options->trials_column
   : name == "positives" ? options->positives_column
                         : options->response_column) = value;
  return std::nullopt;
}

const char* table_usage_text() {
  return "  --condition COL\n"
         "                 a column of the table's conditions; given again, the\n"
         "                 conditions are the combinations of the columns' values\n"
         "                 (default: condition, cond or group; a table without\n"
         "                 such a column is one condition)\n"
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
         "  --criterion P  the criterion level of performance, 0 < P < 1\n";
}

}  // namespace tarnwick
