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
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "input/number_scan.h"
#include "input/table_fields.h"
#include "input/table_parts.h"
#include "messages/messages.h"
#include "messages/text.h"

namespace tarnwick {

namespace {
// The byte-order mark that some editors write at the start of a UTF-8 file.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// The ends of the lines of a text: each LF, CRLF or CR alone.  The next CR
// and the next LF are each found by memchr and kept until passed, so that
// the text is searched once for each.
class LineEnds {
 public:
  explicit LineEnds(std::string_view text)
      : text_(text), cr_(find('\r', 0)), lf_(find('\n', 0)) {}

  // One past the end of the line that begins at start: past its line end,
  // or at the end of the text.
  std::size_t after(std::size_t start) {
    if (cr_ < start) cr_ = find('\r', start);
    if (lf_ < start) lf_ = find('\n', start);
    const std::size_t at = std::min(cr_, lf_);
    if (at == text_.size()) return at;
    return at + (at == cr_ && lf_ < text_.size() && lf_ == at + 1 ? 2 : 1);
  }

 private:
  std::size_t find(char c, std::size_t from) const {
    const void* at = std::memchr(text_.data() + from, c, text_.size() - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text_.data())
              : text_.size();
  }

  std::string_view text_;
  std::size_t cr_, lf_;  // the next CR and LF at or after the line's start
};

}  // namespace

namespace table_parts {

std::optional<Fatal> Reader::add_row() {
  if (field_count_ != header_.size())
    return fatal_error(
        format_text("\nLine %lld of table \"%s\" has %zu field%s where the header has %zu!\n",
                    record_line_, file_name_, field_count_, field_count_ == 1 ? "" : "s",
                    header_.size()));
  if (!kept_by_filters()) {
    ++table_->filtered_rows;
    return std::nullopt;
  }
  // A row with no condition, level or response (or counts), though it may
  // have values elsewhere (the observer's among them): a row that an
  // experiment program writes between blocks of trials.
  bool blank = true;
  for (std::size_t i = 0; i < values_.size(); ++i)
    blank = blank && (static_cast<int>(i) == observer_value_ || trim(values_[i]).empty());
  if (blank) {
    if (table_->blank_rows++ == 0) table_->first_blank_line = record_line_;
    return std::nullopt;
  }
  const auto column_name = [&](int role) {
    return header_[static_cast<std::size_t>(role_column_[role])];
  };
  const auto value = [&](int role) -> const std::string& {
    return values_[static_cast<std::size_t>(role_value_[role])];
  };

  // The condition: its key, and its index among those gathered.
  key_.clear();
  if (observer_value_ >= 0) {
    const std::string_view observer = trim(values_[static_cast<std::size_t>(observer_value_)]);
    if (observer.empty())
      return fatal_error(format_text(
          "\nLine %lld of table \"%s\" has no observer in column \"%s\"!\n", record_line_,
          file_name_, shown(header_[static_cast<std::size_t>(observer_column_)]).c_str()));
    key_ += std::to_string(observer.size());
    key_ += ':';
    key_ += observer;
  }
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
  double double_level = 0;
  const std::string& level_text = value(LEVEL);
  if (const auto cached = level_values_.find(level_text); cached != level_values_.end()) {
    level = cached->second.first;
    double_level = cached->second.second;
  } else {
    const std::string& text = level_text;
    CharSource source{nullptr, text.c_str(), nullptr};
    if (!whole_number(scan_float(&source, &level, nullptr, &double_level), source, text)) {
      // A decimal comma, as some locales write numbers: the fix is named.
      std::string pointed = text;
      std::replace(pointed.begin(), pointed.end(), ',', '.');
      float pointed_level = 0;
      CharSource again{nullptr, pointed.c_str(), nullptr};
      if (pointed != text && whole_number(scan_float(&again, &pointed_level), again, pointed))
        return fatal_error(format_text(
            "\nLine %lld of table \"%s\" is malformed: \"%s\" in column \"%s\" is not a "
            "stimulus level: use a decimal point (\"%s\")!\n",
            record_line_, file_name_, shown(text).c_str(), shown(column_name(LEVEL)).c_str(),
            shown(trim(pointed)).c_str()));
      return row_error(
          "\nLine %lld of table \"%s\" is malformed: \"%s\" in column \"%s\" is not a "
          "stimulus level!\n",
          column_name(LEVEL), text);
    }
    if (!std::isfinite(level))
      return row_error(
          "\nLine %lld of table \"%s\": the stimulus level \"%s\" in column \"%s\" is "
          "not a finite number!\n",
          column_name(LEVEL), text);
    if (level_values_.size() < LEVEL_CACHE_LIMIT)
      level_values_.emplace(text, std::make_pair(level, double_level));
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
    if (observer_value_ >= 0)
      g.observer = escaped_name(trim(values_[static_cast<std::size_t>(observer_value_)]));
    if (condition_columns_.empty()) {
      g.name = WHOLE_TABLE_CONDITION;
    } else {
      for (std::size_t i = 0; i < condition_columns_.size(); ++i) {
        g.parts.push_back(escaped_name(trim(values_[i])));
        if (i > 0) g.name += CONDITION_NAME_JOIN;
        g.name += g.parts.back();
      }
    }
    gathered_.push_back(std::move(g));
  }
  last_condition_ = condition;
  Gathered& g = gathered_[static_cast<std::size_t>(condition)];

  const double key = options_.double_levels ? double_level : static_cast<double>(level);
  auto place = g.index.find(key);
  if (place == g.index.end()) {
    if (static_cast<int>(g.levels.size()) >= options_.most_levels)
      return fatal_error(format_text(
          "\n%s has more than %d stimulus levels (line %lld).  Increase source code limit "
          "NLEVEL.\n",
          capitalised(subject(g)).c_str(), options_.most_levels, record_line_));
    place = g.index.emplace(key, static_cast<int>(g.levels.size())).first;
    g.levels.push_back(level);
    g.double_levels.push_back(double_level);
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
  if (auto fatal = check_filters()) return fatal;
  if (gathered_.empty() && table_->filtered_rows > 0)
    return fatal_error(format_text(
        "\nTable \"%s\" has no rows of data left once --where and --exclude have left out "
        "%lld!\n",
        file_name_, table_->filtered_rows));
  if (gathered_.empty())
    return fatal_error(
        format_text("\nTable \"%s\" has a header row but no rows of data!\n", file_name_));
  // Distinct combinations whose joined values read alike, such as "a/b" and
  // "c" against "a" and "b/c", would be told apart nowhere after this.
  std::unordered_set<std::string> names;
  for (const Gathered& g : gathered_)
    if (!names.insert(g.observer + '\0' + g.name).second)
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
    // In the precision that tells the levels apart: with double levels two
    // distinct levels may share a float.
    const std::vector<double>& exact = g.double_levels;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      const auto i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
      return options_.double_levels ? exact[i] < exact[j] : g.levels[i] < g.levels[j];
    });
    TableCondition& condition = table_->conditions.emplace_back();
    condition.name = g.name;
    condition.parts = g.parts;
    condition.observer = g.observer;
    DataSet& set = condition.set;
    set.reserve(count);
    set.criterion = options_.criterion;
    set.double_criterion = options_.double_criterion;
    for (std::size_t k = 0; k < order.size(); ++k) {
      const std::size_t from = static_cast<std::size_t>(order[k]);
      set.add(g.levels[from], g.double_levels[from], static_cast<int>(g.trials[from]),
              static_cast<int>(g.positives[from]));
    }
  }
  return std::nullopt;
}

}  // namespace table_parts

namespace {
using table_parts::Reader;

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
  // Each LF, CRLF or CR alone ends a line, between records as inside a
  // quoted field, whichever of them the file's lines end in: a spreadsheet
  // may end its rows in CR and a line inside a cell in LF.
  csv_set_delim(parser.get(), find_separator(text));
  Reader reader(file_name, options, table);
  LineEnds line_ends(text);
  long long line = 1;
  for (std::size_t start = 0; start < text.size() && !reader.failed(); ++line) {
    const std::size_t end = line_ends.after(start);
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
  if (!in)
    return fatal_error(
        format_text("\nFailed to open table \"%s\": %s!\n", file_name, std::strerror(errno)));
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
