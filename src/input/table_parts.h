// The parts of the table reader that its files share: the roles of the
// columns, a condition's levels as they are gathered, and the reader that
// libcsv's callbacks drive (its columns in table_columns.cpp, its rows in
// table_reader.cpp).  Not for use outside the table reader.
#ifndef TARNWICK_INPUT_TABLE_PARTS_H
#define TARNWICK_INPUT_TABLE_PARTS_H

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "input/table_fields.h"
#include "input/table_reader.h"
#include "messages/fatal.h"
#include "messages/text.h"

namespace tarnwick::table_parts {

// Most level texts whose values are kept for the rows that repeat them.
constexpr std::size_t LEVEL_CACHE_LIMIT = 4096;

// The roles of the columns other than the conditions.
enum Role { LEVEL, TRIALS, POSITIVES, RESPONSE, ROLE_COUNT };

struct RoleInfo {
  const char* option;                   // the option that names its column
  const char* content;                  // what its column holds, for messages
  std::vector<std::string_view> names;  // the default names, in order of preference
};

inline const RoleInfo ROLES[ROLE_COUNT] = {
    {"level", "the stimulus levels", {"level", "stimulus", "intensity", "contrast", "dose"}},
    {"trials", "the numbers of trials", {"trials", "n", "ntrials"}},
    {"positives",
     "the numbers of positive responses",
     {"positives", "positive", "correct", "yes", "k"}},
    {"response", "the responses", {"response", "resp", "correct"}},
};
inline const std::vector<std::string_view> CONDITION_NAMES = {"condition", "cond", "group"};
// The observer column's default names, as the toolboxes' users write them.
inline const std::vector<std::string_view> OBSERVER_NAMES = {"participant", "subject", "observer", "id"};
// Most distinct values of a filter's column that a message lists.
constexpr std::size_t LISTED_VALUES = 12;

// The levels of one condition as they are gathered.
struct Gathered {
  std::string key;  // the observer's and the condition's values, each after its length
  std::string name;
  std::vector<std::string> parts;
  std::string observer;
  std::vector<float> levels;  // in order of first appearance
  std::vector<double> double_levels;  // the same read in double precision
  std::vector<long long> trials;
  std::vector<long long> positives;
  // The level (the float, or the double with double_levels) -> its place in
  // the vectors.
  std::unordered_map<double, int> index;
};

// What the callbacks of the parser share.
class Reader {
 public:
  Reader(const char* file_name, const TableOptions& options, Table* table)
      : file_name_(file_name), options_(options), table_(table) {}

  void field(std::string_view text) {
    if (fatal_) return;
    if (field_count_ == 0) record_line_ = line_;
    const std::size_t column = field_count_++;
    if (!header_read_) {
      header_.emplace_back(trim(text));
      return;
    }
    if (!trim(text).empty()) any_value_ = true;
    if (column < column_value_.size() && column_value_[column] >= 0)
      values_[static_cast<std::size_t>(column_value_[column])].assign(text);
    if (column < filter_place_.size() && filter_place_[column] >= 0)
      filter_values_[static_cast<std::size_t>(filter_place_[column])].assign(trim(text));
  }

  void end_record() {
    if (fatal_) return;
    if (!header_read_) {
      // A line of separators alone before the header is blank as well.
      if (std::all_of(header_.begin(), header_.end(),
                      [](const std::string& h) { return h.empty(); }))
        header_.clear();
      else
        header_read_ = true;
      if (header_read_) fatal_ = resolve_columns();
    } else if (any_value_) {
      fatal_ = add_row();
    }
    // A record whose every field is empty is a row a spreadsheet left blank:
    // it is skipped.
    field_count_ = 0;
    any_value_ = false;
  }

  void set_line(long long line) { line_ = line; }
  bool failed() const { return fatal_.has_value(); }
  std::optional<Fatal> finish();

  Fatal syntax_error(long long line, const char* what) const {
    return fatal_error(
        format_text("\nLine %lld of table \"%s\" is not valid CSV: %s!\n", line, file_name_, what));
  }

 private:
  std::optional<Fatal> resolve_columns();
  std::optional<Fatal> add_row();
  // The column named name, or -1; a fatal error if two columns have the name.
  std::optional<Fatal> find_column(std::string_view name, int* column) const;
  // The first column not yet taken with one of names, or -1.
  std::optional<Fatal> find_default(const std::vector<std::string_view>& names, int* column) const;
  std::optional<Fatal> take(int column, const char* content);
  // The header's columns, for a message that names what exists.
  std::string columns_text() const;
  // Whether the row passes the filters (and the values seen, for messages).
  bool kept_by_filters();
  std::optional<Fatal> check_filters() const;
  // What a message about condition g is about: the condition of the table,
  // or the table when it is one condition.
  std::string subject(const Gathered& g) const {
    const std::string table = "table \"" + std::string(file_name_) + "\"";
    const std::string observer =
        observer_column_ < 0 ? "" : " of observer \"" + g.observer + "\"";
    return condition_columns_.empty() ? (observer.empty() ? table : "observer \"" + g.observer + "\" of " + table)
                                      : "condition \"" + g.name + "\"" + observer + " of " + table;
  }
  Fatal row_error(const char* pattern, const std::string& column, const std::string& value) const;

  const char* file_name_;
  const TableOptions& options_;
  Table* table_;

  long long line_ = 1;
  long long record_line_ = 1;
  std::size_t field_count_ = 0;
  bool any_value_ = false;
  bool header_read_ = false;
  std::vector<std::string> header_;
  std::optional<Fatal> fatal_;

  // The columns read: for each column of the header the place of its value
  // in values_, or -1 when it is not read.  values_ holds the condition
  // columns' values first, then the level's, then the counts' or the
  // response's.
  std::vector<int> column_value_;
  std::vector<std::string> values_;
  std::vector<int> condition_columns_;
  int observer_column_ = -1;
  int observer_value_ = -1;
  // The filters' columns: for each column of the header its place in
  // filter_values_, or -1; each filter's place, the values it has matched,
  // and the first distinct values of its column.
  std::vector<int> filter_place_;
  std::vector<std::string> filter_values_;
  std::vector<int> filter_of_;
  std::vector<std::vector<bool>> filter_matched_;
  std::vector<std::vector<std::string>> filter_seen_;
  int role_column_[ROLE_COUNT] = {-1, -1, -1, -1};
  int role_value_[ROLE_COUNT] = {-1, -1, -1, -1};
  std::vector<const char*> column_content_;  // what each header column is taken for
  TableForm form_ = TableForm::found;

  std::vector<Gathered> gathered_;
  std::unordered_map<std::string, int> condition_index_;
  // The values of level texts already read: a table repeats a few levels
  // over many rows.
  std::unordered_map<std::string, std::pair<float, double>> level_values_;
  std::string key_;
  int last_condition_ = -1;
};

}  // namespace tarnwick::table_parts

#endif
