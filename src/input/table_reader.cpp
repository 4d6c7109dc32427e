// The table reader.  libcsv splits the text into fields and records in its
// strict mode (RFC 4180 quoting); the text is given to it a line at a time,
// so that every record and every parse error is known by its line.  The
// header row names the columns; each later record is checked and added to
// the counts of its condition and level as soon as it ends, so that a table
// of a million trials is read in one pass without keeping its rows.
#include "input/table_reader.h"

#include <csv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "input/number_scan.h"
#include "input/table_fields.h"
#include "messages/messages.h"
#include "messages/text.h"

namespace tarnwick {

namespace {
// The byte-order mark that some editors write at the start of a UTF-8 file.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
// Most level texts whose values are kept for the rows that repeat them.
constexpr std::size_t LEVEL_CACHE_LIMIT = 4096;

// The roles of the columns other than the conditions.
enum Role { LEVEL, TRIALS, POSITIVES, RESPONSE, ROLE_COUNT };

struct RoleInfo {
  const char* option;                   // the option that names its column
  const char* content;                  // what its column holds, for messages
  std::vector<std::string_view> names;  // the default names, in order of preference
};

const RoleInfo ROLES[ROLE_COUNT] = {
    {"level", "the stimulus levels", {"level", "stimulus", "intensity", "contrast", "dose"}},
    {"trials", "the numbers of trials", {"trials", "n", "ntrials"}},
    {"positives",
     "the numbers of positive responses",
     {"positives", "positive", "correct", "yes", "k"}},
    {"response", "the responses", {"response", "resp", "correct"}},
};
const std::vector<std::string_view> CONDITION_NAMES = {"condition", "cond", "group"};

// The levels of one condition as they are gathered.
struct Gathered {
  std::string key;  // the condition's values, each after its length
  std::string name;
  std::vector<float> levels;  // in order of first appearance
  std::vector<long long> trials;
  std::vector<long long> positives;
  std::unordered_map<float, int> index;  // level -> its place in the vectors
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
  // What a message about condition g is about: the condition of the table,
  // or the table when it is one condition.
  std::string subject(const Gathered& g) const {
    const std::string table = "table \"" + std::string(file_name_) + "\"";
    return condition_columns_.empty() ? table : "condition \"" + g.name + "\" of " + table;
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
  int role_column_[ROLE_COUNT] = {-1, -1, -1, -1};
  int role_value_[ROLE_COUNT] = {-1, -1, -1, -1};
  std::vector<const char*> column_content_;  // what each header column is taken for
  TableForm form_ = TableForm::found;

  std::vector<Gathered> gathered_;
  std::unordered_map<std::string, int> condition_index_;
  // The values of level texts already read: a table repeats a few levels
  // over many rows.
  std::unordered_map<std::string, float> level_values_;
  std::string key_;
  int last_condition_ = -1;
};

std::optional<Fatal> Reader::find_column(std::string_view name, int* column) const {
  *column = -1;
  for (std::size_t i = 0; i < header_.size(); ++i) {
    if (!same_name(header_[i], name)) continue;
    if (*column >= 0)
      return fatal_error(format_text("\nTable \"%s\" has two columns named \"%s\"!\n", file_name_,
                                     shown(header_[i]).c_str()));
    *column = static_cast<int>(i);
  }
  return std::nullopt;
}

std::optional<Fatal> Reader::find_default(const std::vector<std::string_view>& names,
                                          int* column) const {
  for (const std::string_view name : names) {
    if (auto fatal = find_column(name, column)) return fatal;
    if (*column >= 0 && !column_content_[static_cast<std::size_t>(*column)]) return std::nullopt;
  }
  *column = -1;
  return std::nullopt;
}

std::optional<Fatal> Reader::take(int column, const char* content) {
  const char*& taken = column_content_[static_cast<std::size_t>(column)];
  if (taken && std::strcmp(taken, content) == 0)
    return fatal_error(format_text("\nColumn \"%s\" of table \"%s\" is named twice for %s!\n",
                                   shown(header_[static_cast<std::size_t>(column)]).c_str(),
                                   file_name_, content));
  if (taken)
    return fatal_error(format_text("\nColumn \"%s\" of table \"%s\" cannot hold both %s and %s!\n",
                                   shown(header_[static_cast<std::size_t>(column)]).c_str(),
                                   file_name_, taken, content));
  taken = content;
  return std::nullopt;
}

std::optional<Fatal> Reader::resolve_columns() {
  column_content_.assign(header_.size(), nullptr);
  const std::string* named[ROLE_COUNT] = {&options_.level_column, &options_.trials_column,
                                          &options_.positives_column, &options_.response_column};
  const auto missing = [&](const std::string& name, const char* content) {
    return fatal_error(format_text("\nTable \"%s\" has no column \"%s\" for %s!\n", file_name_,
                                   shown(name).c_str(), content));
  };

  // The columns named by the caller first, then the defaults among the rest.
  for (const std::string& name : options_.condition_columns) {
    int column = -1;
    if (auto fatal = find_column(name, &column)) return fatal;
    if (column < 0) return missing(name, "the conditions");
    if (auto fatal = take(column, "the conditions")) return fatal;
    condition_columns_.push_back(column);
  }
  for (int role = 0; role < ROLE_COUNT; ++role) {
    if (named[role]->empty()) continue;
    if (auto fatal = find_column(*named[role], &role_column_[role])) return fatal;
    if (role_column_[role] < 0) return missing(*named[role], ROLES[role].content);
    if (auto fatal = take(role_column_[role], ROLES[role].content)) return fatal;
  }

  const bool counts_named = !named[TRIALS]->empty() || !named[POSITIVES]->empty();
  const bool response_named = !named[RESPONSE]->empty();
  form_ = options_.form;
  if (form_ == TableForm::found) {
    if (counts_named) {
      form_ = TableForm::counts;
    } else if (response_named) {
      form_ = TableForm::responses;
    } else {
      // Counts when the header has both counts' columns, else single trials
      // if it has a response column (a column "n" may number the trials).
      int trials = -1, positives = -1, response = -1;
      if (auto fatal = find_default(ROLES[TRIALS].names, &trials)) return fatal;
      if (auto fatal = find_default(ROLES[POSITIVES].names, &positives)) return fatal;
      if (auto fatal = find_default(ROLES[RESPONSE].names, &response)) return fatal;
      if (trials < 0 && response < 0)
        return fatal_error(format_text(
            "\nTable \"%s\" has neither a column of trials (%s) nor one of responses (%s): "
            "name one with --trials or --response!\n",
            file_name_, word_list(ROLES[TRIALS].names).c_str(),
            word_list(ROLES[RESPONSE].names).c_str()));
      const bool counts = trials >= 0 && (positives >= 0 || response < 0);
      form_ = counts ? TableForm::counts : TableForm::responses;
    }
  }

  std::vector<int> roles = {LEVEL};
  if (form_ == TableForm::counts) {
    roles.push_back(TRIALS);
    roles.push_back(POSITIVES);
  } else {
    roles.push_back(RESPONSE);
  }
  for (const int role : roles) {
    if (role_column_[role] >= 0) continue;
    if (auto fatal = find_default(ROLES[role].names, &role_column_[role])) return fatal;
    if (role_column_[role] < 0)
      return fatal_error(format_text(
          "\nTable \"%s\" has no column for %s: name one with --%s, or call it %s!\n", file_name_,
          ROLES[role].content, ROLES[role].option, word_list(ROLES[role].names).c_str()));
    if (auto fatal = take(role_column_[role], ROLES[role].content)) return fatal;
  }
  if (options_.condition_columns.empty()) {
    int column = -1;
    if (auto fatal = find_default(CONDITION_NAMES, &column)) return fatal;
    if (column >= 0) {
      if (auto fatal = take(column, "the conditions")) return fatal;
      condition_columns_.push_back(column);
    }
  }

  // Where each column's value is kept.
  column_value_.assign(header_.size(), -1);
  int place = 0;
  for (const int column : condition_columns_)
    column_value_[static_cast<std::size_t>(column)] = place++;
  for (const int role : roles) {
    role_value_[role] = place;
    column_value_[static_cast<std::size_t>(role_column_[role])] = place++;
  }
  values_.assign(static_cast<std::size_t>(place), std::string());

  TableOptions& columns = table_->columns;
  columns = TableOptions{};
  columns.form = form_;
  columns.criterion = options_.criterion;
  for (const int column : condition_columns_)
    columns.condition_columns.push_back(header_[static_cast<std::size_t>(column)]);
  std::string* resolved[ROLE_COUNT] = {&columns.level_column, &columns.trials_column,
                                       &columns.positives_column, &columns.response_column};
  for (const int role : roles)
    *resolved[role] = header_[static_cast<std::size_t>(role_column_[role])];
  return std::nullopt;
}

Fatal Reader::row_error(const char* pattern, const std::string& column,
                        const std::string& value) const {
  return fatal_error(
      format_text(pattern, record_line_, file_name_, shown(value).c_str(), shown(column).c_str()));
}

std::optional<Fatal> Reader::add_row() {
  if (field_count_ != header_.size())
    return fatal_error(
        format_text("\nLine %lld of table \"%s\" has %zu fields where the header has %zu!\n",
                    record_line_, file_name_, field_count_, header_.size()));
  const auto column_name = [&](int role) {
    return header_[static_cast<std::size_t>(role_column_[role])];
  };
  const auto value = [&](int role) -> const std::string& {
    return values_[static_cast<std::size_t>(role_value_[role])];
  };

  // The condition: its key, and its index among those gathered.
  key_.clear();
  for (std::size_t i = 0; i < condition_columns_.size(); ++i) {
    const std::string_view part = trim(values_[i]);
    if (part.empty())
      return fatal_error(format_text(
          "\nLine %lld of table \"%s\" has no condition in column \"%s\"!\n", record_line_,
          file_name_, shown(header_[static_cast<std::size_t>(condition_columns_[i])]).c_str()));
    // Each value after its length, so that no two combinations share a key.
    key_ += std::to_string(part.size());
    key_ += ':';
    key_ += part;
  }

  float level = 0;
  const std::string& level_text = value(LEVEL);
  if (const auto cached = level_values_.find(level_text); cached != level_values_.end()) {
    level = cached->second;
  } else {
    const std::string& text = level_text;
    CharSource source{nullptr, text.c_str(), nullptr};
    if (!whole_number(scan_float(&source, &level), source, text))
      return row_error(
          "\nLine %lld of table \"%s\" is malformed: \"%s\" in column \"%s\" is not a "
          "stimulus level!\n",
          column_name(LEVEL), text);
    if (!std::isfinite(level))
      return row_error(
          "\nLine %lld of table \"%s\": the stimulus level \"%s\" in column \"%s\" is "
          "not a finite number!\n",
          column_name(LEVEL), text);
    if (level_values_.size() < LEVEL_CACHE_LIMIT) level_values_.emplace(text, level);
  }

  long long trials = 1, positives = 0;
  if (form_ == TableForm::counts) {
    if (!parse_whole(value(TRIALS), &trials))
      return row_error(
          "\nLine %lld of table \"%s\" is malformed: \"%s\" in column \"%s\" is not a "
          "whole number of trials!\n",
          column_name(TRIALS), value(TRIALS));
    if (!parse_whole(value(POSITIVES), &positives))
      return row_error(
          "\nLine %lld of table \"%s\" is malformed: \"%s\" in column \"%s\" is not a "
          "whole number of positive responses!\n",
          column_name(POSITIVES), value(POSITIVES));
    if (trials < 1)
      return row_error(
          "\nLine %lld of table \"%s\" has fewer than 1 trial (\"%s\" in column \"%s\")!\n",
          column_name(TRIALS), value(TRIALS));
    if (positives < 0 || positives > trials)
      return row_error(
          "\nLine %lld of table \"%s\" has positive responses (\"%s\" in column \"%s\") "
          "below 0 or above the number of trials!\n",
          column_name(POSITIVES), value(POSITIVES));
  } else {
    const int response = parse_response(value(RESPONSE));
    if (response < 0)
      return row_error(
          "\nLine %lld of table \"%s\" is malformed: \"%s\" in column \"%s\" is not a "
          "response (1, true, correct or yes; 0, false, incorrect or no)!\n",
          column_name(RESPONSE), value(RESPONSE));
    positives = response;
  }

  // Rows of one condition tend to come together: the last one is tried first.
  int condition = last_condition_;
  if (condition < 0 || gathered_[static_cast<std::size_t>(condition)].key != key_) {
    const auto found = condition_index_.find(key_);
    condition = found != condition_index_.end() ? found->second : -1;
  }
  if (condition < 0) {
    if (static_cast<int>(gathered_.size()) == NCONDITION)
      return fatal_error(format_text(
          "\nTable \"%s\" has more than %d conditions (line %lld).  Increase source code limit "
          "NCONDITION.\n",
          file_name_, NCONDITION, record_line_));
    condition = static_cast<int>(gathered_.size());
    condition_index_.emplace(key_, condition);
    Gathered g;
    g.key = key_;
    if (condition_columns_.empty()) {
      g.name = WHOLE_TABLE_CONDITION;
    } else {
      for (std::size_t i = 0; i < condition_columns_.size(); ++i) {
        if (i > 0) g.name += CONDITION_NAME_JOIN;
        g.name += trim(values_[i]);
      }
    }
    gathered_.push_back(std::move(g));
  }
  last_condition_ = condition;
  Gathered& g = gathered_[static_cast<std::size_t>(condition)];

  auto place = g.index.find(level);
  if (place == g.index.end()) {
    if (static_cast<int>(g.levels.size()) == NLEVEL)
      return fatal_error(format_text(
          "\n%s has more than %d stimulus levels (line %lld).  Increase source code limit "
          "NLEVEL.\n",
          capitalised(subject(g)).c_str(), NLEVEL, record_line_));
    place = g.index.emplace(level, static_cast<int>(g.levels.size())).first;
    g.levels.push_back(level);
    g.trials.push_back(0);
    g.positives.push_back(0);
  }
  const std::size_t i = static_cast<std::size_t>(place->second);
  // Each row's trials are at most INT_MAX once the total is checked, so the
  // sums stay far inside long long.
  if (trials > INT_MAX || g.trials[i] + trials > INT_MAX)
    return fatal_error(format_text(
        "\nLine %lld of table \"%s\": the trials%s at level %g add up to more than %d!\n",
        record_line_, file_name_,
        condition_columns_.empty() ? "" : (" of condition \"" + g.name + "\"").c_str(),
        static_cast<double>(level), INT_MAX));
  g.trials[i] += trials;
  g.positives[i] += positives;
  ++table_->rows;
  return std::nullopt;
}

std::optional<Fatal> Reader::finish() {
  if (fatal_) return fatal_;
  if (!header_read_)
    return fatal_error(format_text("\nTable \"%s\" is empty: it has no header row!\n", file_name_));
  if (gathered_.empty())
    return fatal_error(
        format_text("\nTable \"%s\" has a header row but no rows of data!\n", file_name_));
  // Distinct combinations whose joined values read alike, such as "a/b" and
  // "c" against "a" and "b/c", would be told apart nowhere after this.
  std::unordered_set<std::string_view> names;
  for (const Gathered& g : gathered_)
    if (!names.insert(g.name).second)
      return fatal_error(format_text(
          "\nTwo conditions of table \"%s\" are both named \"%s\" when their values are joined "
          "by \"%s\"!\n",
          file_name_, shown(g.name).c_str(), CONDITION_NAME_JOIN));
  table_->conditions.clear();
  table_->conditions.reserve(gathered_.size());
  for (const Gathered& g : gathered_) {
    const int count = static_cast<int>(g.levels.size());
    if (count < 2)
      return fatal_error(format_text("\n%s has 1 stimulus level: at least 2 are needed!\n",
                                     capitalised(subject(g)).c_str()));
    std::vector<int> order(g.levels.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      return g.levels[static_cast<std::size_t>(a)] < g.levels[static_cast<std::size_t>(b)];
    });
    TableCondition& condition = table_->conditions.emplace_back();
    condition.name = g.name;
    DataSet& set = condition.set;
    set.level_count = count;
    set.criterion = options_.criterion;
    set.levels.fill(0);
    set.trials.fill(0);
    set.positives.fill(0);
    for (std::size_t k = 0; k < order.size(); ++k) {
      const std::size_t from = static_cast<std::size_t>(order[k]);
      set.levels[k] = g.levels[from];
      set.trials[k] = static_cast<int>(g.trials[from]);
      set.positives[k] = static_cast<int>(g.positives[from]);
    }
  }
  return std::nullopt;
}

void on_field(void* text, std::size_t length, void* reader) {
  static_cast<Reader*>(reader)->field(
      std::string_view(text ? static_cast<const char*>(text) : "", text ? length : 0));
}

void on_record(int, void* reader) { static_cast<Reader*>(reader)->end_record(); }

// The parser, freed however the reading ends.
class Parser {
 public:
  Parser() { ok_ = csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) == 0; }
  ~Parser() {
    if (ok_) csv_free(&parser_);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  bool ok() const { return ok_; }
  csv_parser* get() { return &parser_; }

 private:
  csv_parser parser_;
  bool ok_;
};

// The options' own faults, before the table is looked at.
std::optional<Fatal> check_options(const TableOptions& options) {
  if (!(options.criterion > 0 && options.criterion < 1))
    return fatal_error(format_text("\nThe criterion %g is not a proportion between 0 and 1!\n",
                                   static_cast<double>(options.criterion)));
  const bool counts = options.form == TableForm::counts || !options.trials_column.empty() ||
                      !options.positives_column.empty();
  const bool responses = options.form == TableForm::responses || !options.response_column.empty();
  if (counts && responses) return fatal_error(TABLE_FORMS_CONFLICT);
  for (const std::string& name : options.condition_columns)
    if (trim(name).empty())
      return fatal_error("\nA column of conditions is named \"\": give the name of a column!\n");
  return std::nullopt;
}

Fatal out_of_memory(const char* file_name) {
  return fatal_error(format_text("\nNot enough memory to read table \"%s\"!\n", file_name));
}
}  // namespace

std::optional<Fatal> read_table_text(std::string_view text, const char* file_name,
                                     const TableOptions& options, Table* table) {
  *table = Table{};
  if (auto fatal = check_options(options)) return fatal;
  if (text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK)
    text.remove_prefix(BYTE_ORDER_MARK.size());

  Parser parser;
  if (!parser.ok()) return out_of_memory(file_name);
  // Lines end in LF or CRLF, or in CR alone in a file without an LF.
  const bool cr_alone =
      text.find('\n') == std::string_view::npos && text.find('\r') != std::string_view::npos;
  const char line_end = cr_alone ? '\r' : '\n';
  csv_set_delim(parser.get(), find_separator(text, line_end));
  Reader reader(file_name, options, table);
  long long line = 1;
  for (std::size_t start = 0; start < text.size() && !reader.failed(); ++line) {
    const std::size_t end = std::min(text.find(line_end, start), text.size() - 1) + 1;
    reader.set_line(line);
    const std::size_t length = end - start;
    if (csv_parse(parser.get(), text.data() + start, length, on_field, on_record, &reader) !=
        length) {
      if (reader.failed()) break;
      if (csv_error(parser.get()) == CSV_EPARSE)
        return reader.syntax_error(
            line,
            "a quote inside a field that does not begin with one, or text after a "
            "closing quote");
      return out_of_memory(file_name);
    }
    start = end;
  }
  if (!reader.failed()) {
    reader.set_line(line);
    if (csv_fini(parser.get(), on_field, on_record, &reader) != 0 ||
        csv_error(parser.get()) == CSV_EPARSE)
      if (!reader.failed())
        return fatal_error(format_text(
            "\nTable \"%s\" ends inside a quoted field: a closing quote is missing!\n", file_name));
  }
  return reader.finish();
}

std::optional<Fatal> read_table(const char* file_name, const TableOptions& options, Table* table) {
  std::FILE* in = std::fopen(file_name, "rb");
  if (!in) return fatal_error(format_text("\nFailed to open table \"%s\"!\n", file_name));
  struct stat status {};
  const bool stated = fstat(fileno(in), &status) == 0;
  if (stated && S_ISDIR(status.st_mode)) {
    std::fclose(in);
    return fatal_error(format_text("\nTable \"%s\" is a directory, not a table!\n", file_name));
  }
  std::string text;
  if (stated && status.st_size > 0) text.reserve(static_cast<std::size_t>(status.st_size));
  char block[1 << 16];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) text.append(block, n);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) return fatal_error(format_text("\nFailed to read table \"%s\"!\n", file_name));
  return read_table_text(text, file_name, options, table);
}

}  // namespace tarnwick
