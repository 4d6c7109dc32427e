// The command-line options of a table of conditions, read into the
// reader's TableOptions.
#ifndef TARNWICK_PROGRAM_TABLE_OPTIONS_H
#define TARNWICK_PROGRAM_TABLE_OPTIONS_H

#include <optional>
#include <string_view>

#include "input/table_reader.h"
#include "messages/fatal.h"

namespace tarnwick {

// The command-line options of a table: --condition COL (repeatable),
// --level COL, --trials COL, --positives COL, --response COL and
// --criterion P, each with a value.  Whether name (without the leading
// "--") is one of them.
bool is_table_option(std::string_view name);

// Takes the value of table option name into *options: a column name (not
// empty), or a criterion strictly between 0 and 1.  --trials and
// --positives choose the counts form, --response the trial-by-trial form.
// Returns the fatal error of a bad value, or of a form chosen both ways.
std::optional<Fatal> take_table_option(std::string_view name, const char* value,
                                       TableOptions* options);

// The lines of the table options for the usage text.
const char* table_usage_text();

}  // namespace tarnwick

#endif
