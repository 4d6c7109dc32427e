// Reading of a table of conditions: a CSV file with a header row, whose
// rows give either the trials and positive responses at a stimulus level
// (the counts form) or one trial's response (the trial-by-trial form), each
// for a condition.  The rows of each condition are gathered into one data
// set, with its levels in ascending order.
//
// Values are read as the data files' are: a level is a finite decimal
// number, the counts are whole numbers ("1O" and "40.0" are refused), and
// two level texts that read as the same number ("1", "1.0", "1e0") are one
// level: the same float for the classic method, the same double for the
// others (TableOptions::double_levels).  Values and names are taken without surrounding spaces; every row
// has as many fields as the header.
#ifndef TARNWICK_INPUT_TABLE_READER_H
#define TARNWICK_INPUT_TABLE_READER_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages/fatal.h"
#include "records/data_set.h"
#include "records/limits.h"

namespace tarnwick {

enum class TableForm {
  found,      // counts if a trials or positives column is named, or the header has
              // both by their default names (or a trials column and no response
              // column), else trial by trial
  counts,     // one row per level: trials and positive responses, rows of a level added up
  responses,  // one row per trial: a response of 0/1, true/false, correct/incorrect or yes/no
};

// Rows that a column's value keeps or leaves out: --where COL=V1,V2 keeps
// only the rows whose value in COL is one of the values, --exclude COL=V
// leaves out those whose value is.  Values are compared as written, without
// surrounding spaces.
struct RowFilter {
  std::string column;
  std::vector<std::string> values;
  bool keep;  // --where; else --exclude
};

// What to read from a table.  An empty column name is found from the header
// by its default names (compared ignoring case and surrounding spaces):
//   observer   participant, subject, observer, id (none found: one observer)
//   condition  condition, cond, group (none found: the table is one condition)
//   level      level, stimulus, intensity, contrast, dose
//   trials     trials, n, ntrials
//   positives  positives, positive, correct, yes, k
//   response   response, resp, correct
// Names given here are compared in the same way, and must be in the header.
struct TableOptions {
  std::vector<std::string> condition_columns;  // several: a condition is a combination
  std::string observer_column;  // each observer's conditions are compared among themselves
  std::string level_column;
  std::string trials_column;     // the counts form
  std::string positives_column;  // the counts form
  std::string response_column;   // the trial-by-trial form
  TableForm form = TableForm::found;
  float criterion = 0.5f;  // the criterion of every data set, in (0, 1)
  double double_criterion = 0.5;  // the same in double precision
  // Most levels of one condition: NLEVEL for the classic method's storage,
  // ANY_NUMBER_OF_LEVELS for the others.
  int most_levels = NLEVEL;
  // Levels are told apart as doubles (the maximum-likelihood and Bayesian
  // methods) rather than as floats (the classic method): two texts are one
  // level where they read as the same number in that precision.
  bool double_levels = false;
  std::vector<RowFilter> filters;  // applied in order to every row
  // The conditions named first in the order of conditions, in this order
  // (condition_order.h); the reader does not use it.
  std::vector<std::string> order;
};

// Most conditions in one table, each a data set that the run fits and
// bootstraps.
constexpr int NCONDITION = 1000;

// The name of a condition given by several columns: their values joined by this.
constexpr char CONDITION_NAME_JOIN[] = "/";
// The name of the one condition of a table without a condition column.
constexpr char WHOLE_TABLE_CONDITION[] = "all";

// The names of conditions and observers are the values as the table has
// them (without surrounding spaces), except that a byte that is not part
// of valid UTF-8 and a control character are written as \xHH, so that every
// name prints on one line and distinct names stay distinct in any output.
struct TableCondition {
  std::string name;                // the values of the condition columns, joined
  std::vector<std::string> parts;  // those values, one per condition column
  std::string observer;            // the value of the observer column, or empty
  // 2 <= level_count <= TableOptions::most_levels, levels ascending and
  // distinct in the precision that tells them apart.
  DataSet set;
};

struct Table {
  // In order of first appearance, at most NCONDITION (of all observers).
  std::vector<TableCondition> conditions;
  // The columns read, as the header spells them, and the form (counts or
  // responses); the names of the form not read are empty.
  TableOptions columns;
  long long rows = 0;  // the rows of data read (rows with every field empty are skipped)
  // Rows with values elsewhere (the observer's, say) but none in the
  // condition, level and count or response columns (the rows that an
  // experiment program writes between blocks): skipped, and the first one's
  // line.
  long long blank_rows = 0;
  long long first_blank_line = 0;
  long long filtered_rows = 0;  // rows left out by the filters
};

// Reads the table in the named file into *table.  The separator (comma,
// semicolon or tab) is the one the header row has most of outside quotes;
// a byte-order mark, CRLF line ends and empty lines are read as well.
// Returns the fatal error that ends the run, if any: its message names the
// file, and the line and column where the table is at fault.  A row's line
// is the line of the file (the header's first line is 1, and the lines
// inside quoted fields count) on which its first field ends.
std::optional<Fatal> read_table(const char* file_name, const TableOptions& options, Table* table);

// The same from the table's text; file_name is used in the messages only.
std::optional<Fatal> read_table_text(std::string_view text, const char* file_name,
                                     const TableOptions& options, Table* table);

}  // namespace tarnwick

#endif
