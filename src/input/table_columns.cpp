// The table reader's columns: found by their names or their default
// names, taken for one role each, and the filters of rows by a column's
// values.
#include <cstring>

#include "input/table_parts.h"
#include "messages/messages.h"

namespace tarnwick::table_parts {

// Runs through the whole header even after a match, so that a repeated name is an error and not a
// silent choice of the first. Names are compared by same_name, so "Dose" and "dose" count as
// duplicates. Finding nothing is no error here: *column stays -1 and the caller decides what that
// means.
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
  // The order of names decides, not the order of the columns: with names "response", "resp",
  // "correct" and the header "correct,resp", the result is "resp". A name repeated in the header
  // is fatal only if the search gets as far as that name.
  for (const std::string_view name : names) {
    if (auto fatal = find_column(name, column)) return fatal;
    // A null entry marks a free column. One taken for another role is passed over and the next
    // name is tried, which lets "correct" stand among the default names of two roles.
    if (*column >= 0 && !column_content_[static_cast<std::size_t>(*column)]) return std::nullopt;
  }
  *column = -1;
  return std::nullopt;
}

// Marks a column as used for one role. The column must be a valid index, so callers rule out -1
// first. Only the pointer content is stored, so the text must outlive the reader, as string
// literals do.
std::optional<Fatal> Reader::take(int column, const char* content) {
  const char*& taken = column_content_[static_cast<std::size_t>(column)];
  // Compared as text, not by address, since equal literals in different places need not share one
  // address.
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
  // Must come before the first find_default or take, as both index this vector by column.
  column_content_.assign(header_.size(), nullptr);
  // Indexed by Role, so the entries must stay in the order of that enum; so must resolved further
  // down.
  const std::string* named[ROLE_COUNT] = {&options_.level_column, &options_.trials_column,
                                          &options_.positives_column, &options_.response_column};
  const auto missing = [&](const std::string& name, const char* content) {
    return fatal_error(format_text("\nTable \"%s\" has no column \"%s\" for %s; its columns are %s!\n",
                                   file_name_, shown(name).c_str(), content,
                                   columns_text().c_str()));
  };

  // The columns named by the caller first, then the defaults among the rest.
  for (const std::string& name : options_.condition_columns) {
    int column = -1;
    if (auto fatal = find_column(name, &column)) return fatal;
    if (column < 0) return missing(name, "the conditions");
    if (auto fatal = take(column, "the conditions")) return fatal;
    // Kept in the order of the options, not of the header: add_row joins the parts of a
    // condition's name in this order.
    condition_columns_.push_back(column);
  }
  if (!options_.observer_column.empty()) {
    if (auto fatal = find_column(options_.observer_column, &observer_column_)) return fatal;
    if (observer_column_ < 0) return missing(options_.observer_column, "the observers");
    if (auto fatal = take(observer_column_, "the observers")) return fatal;
  }
  // Named columns of roles are taken before any default is looked up, so a default can never claim
  // a column that the caller gave to something else.
  for (int role = 0; role < ROLE_COUNT; ++role) {
    if (named[role]->empty()) continue;
    if (auto fatal = find_column(*named[role], &role_column_[role])) return fatal;
    if (role_column_[role] < 0) return missing(*named[role], ROLES[role].content);
    if (auto fatal = take(role_column_[role], ROLES[role].content)) return fatal;
  }

  // Naming either one of the two counts' columns is enough to choose counts; the other may still
  // be found by its default names.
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
      // These three lookups only test what the header offers. Nothing is taken until the form is
      // known, so "correct" may be found here both as positives and as response.
      if (auto fatal = find_default(ROLES[TRIALS].names, &trials)) return fatal;
      if (auto fatal = find_default(ROLES[POSITIVES].names, &positives)) return fatal;
      if (auto fatal = find_default(ROLES[RESPONSE].names, &response)) return fatal;
      if (trials < 0 && response < 0)
        return fatal_error(format_text(
            "\nTable \"%s\" has neither a column of trials (%s) nor one of responses (%s): "
            "name one with --trials or --response!\n",
            file_name_, word_list(ROLES[TRIALS].names).c_str(),
            word_list(ROLES[RESPONSE].names).c_str()));
      // With "level,n,correct" trials and positives are both found, so the form is counts. With
      // "level,n,response" there are no positives but a response, so "n" is ignored and the form
      // is responses. With "level,n" alone it is counts, and the missing positives are reported
      // below.
      const bool counts = trials >= 0 && (positives >= 0 || response < 0);
      form_ = counts ? TableForm::counts : TableForm::responses;
    }
  }

  // Only these roles are read from the rows. Their order here also sets the order of their values
  // in values_.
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
    // Taken at once, before the next role is looked up, so that two roles cannot settle on the
    // same default column.
    if (auto fatal = take(role_column_[role], ROLES[role].content)) return fatal;
  }
  // Conditions are optional: with no default column either, condition_columns_ stays empty and the
  // table is read as one condition. At most one column is found this way; several must be named.
  if (options_.condition_columns.empty()) {
    int column = -1;
    if (auto fatal = find_default(CONDITION_NAMES, &column)) return fatal;
    if (column >= 0) {
      if (auto fatal = take(column, "the conditions")) return fatal;
      condition_columns_.push_back(column);
    }
  }
  if (options_.observer_column.empty()) {
    if (auto fatal = find_default(OBSERVER_NAMES, &observer_column_)) return fatal;
    if (observer_column_ >= 0)
      if (auto fatal = take(observer_column_, "the observers")) return fatal;
  }

  // The filters' columns, which may also be read for another role.
  filter_place_.assign(header_.size(), -1);
  // Filters do not call take, which would refuse a column that already has a role.
  for (const RowFilter& f : options_.filters) {
    int column = -1;
    if (auto fatal = find_column(f.column, &column)) return fatal;
    if (column < 0)
      return fatal_error(format_text(
          "\nTable \"%s\" has no column \"%s\" for --%s; its columns are %s!\n", file_name_,
          shown(f.column).c_str(), f.keep ? "where" : "exclude", columns_text().c_str()));
    // A reference, so that setting it records the place for the column. A second filter on the
    // same column then finds it set and shares the value and the list of seen values.
    int& place = filter_place_[static_cast<std::size_t>(column)];
    if (place < 0) {
      place = static_cast<int>(filter_values_.size());
      filter_values_.emplace_back();
      filter_seen_.emplace_back();
    }
    filter_of_.push_back(place);
    // One flag for each value of the filter, unset until a row holds that value; check_filters
    // reports those still unset at the end.
    filter_matched_.emplace_back(f.values.size(), false);
  }

  // Where each column's value is kept.
  column_value_.assign(header_.size(), -1);
  // Places are handed out without gaps, conditions first because add_row reads condition i from
  // values_[i]. For the header "subject,cond,level,n,correct" the places are cond 0, level 1, n 2,
  // correct 3 and subject 4, so column_value_ is {4, 0, 1, 2, 3}. A column has room for one place
  // only, which is why take refuses a second role.
  int place = 0;
  for (const int column : condition_columns_)
    column_value_[static_cast<std::size_t>(column)] = place++;
  for (const int role : roles) {
    role_value_[role] = place;
    column_value_[static_cast<std::size_t>(role_column_[role])] = place++;
  }
  if (observer_column_ >= 0) {
    observer_value_ = place;
    column_value_[static_cast<std::size_t>(observer_column_)] = place++;
  }
  values_.assign(static_cast<std::size_t>(place), std::string());

  // Reports to the caller which columns were used, spelled as in the header, defaults included.
  // Roles outside the chosen form keep empty names.
  TableOptions& columns = table_->columns;
  columns = TableOptions{};
  columns.form = form_;
  columns.criterion = options_.criterion;
  for (const int column : condition_columns_)
    columns.condition_columns.push_back(header_[static_cast<std::size_t>(column)]);
  if (observer_column_ >= 0)
    columns.observer_column = header_[static_cast<std::size_t>(observer_column_)];
  columns.filters = options_.filters;
  std::string* resolved[ROLE_COUNT] = {&columns.level_column, &columns.trials_column,
                                       &columns.positives_column, &columns.response_column};
  for (const int role : roles)
    *resolved[role] = header_[static_cast<std::size_t>(role_column_[role])];
  return std::nullopt;
}

// The pattern must convert the line, the file name, the value and the column in that order: the
// value comes before the column, unlike in the parameters.
Fatal Reader::row_error(const char* pattern, const std::string& column,
                        const std::string& value) const {
  return fatal_error(
      format_text(pattern, record_line_, file_name_, shown(value).c_str(), shown(column).c_str()));
}

std::string Reader::columns_text() const {
  std::string text;
  // Each separator closes the quote of the name before it and opens the next, and the last quote
  // is added after the loop: three columns read as "a", "b" and "c".
  for (std::size_t i = 0; i < header_.size(); ++i)
    text += (i == 0 ? "\"" : i + 1 == header_.size() ? "\" and \"" : "\", \"") + shown(header_[i]);
  return text + "\"";
}

bool Reader::kept_by_filters() {
  // No early return once a filter fails: the later filters must still note their values, or
  // check_filters would report a value as absent that occurs only in rows dropped by an earlier
  // filter.
  bool kept = true;
  for (std::size_t f = 0; f < options_.filters.size(); ++f) {
    const RowFilter& filter = options_.filters[f];
    const std::size_t place = static_cast<std::size_t>(filter_of_[f]);
    const std::string& value = filter_values_[place];
    std::vector<std::string>& seen = filter_seen_[place];
    // Once LISTED_VALUES values are held nothing more is added, which also bounds this linear
    // search on a column with many distinct values.
    if (seen.size() < LISTED_VALUES && std::find(seen.begin(), seen.end(), value) == seen.end())
      seen.push_back(value);
    bool match = false;
    // Values of one filter are alternatives, compared exactly, case included. The loop goes on
    // after a match so that a value given twice has both its flags set.
    for (std::size_t v = 0; v < filter.values.size(); ++v)
      if (filter.values[v] == value) match = filter_matched_[f][v] = true;
    // A keeping filter fails the row without a match, an excluding one fails it with a match. The
    // row must pass every filter.
    if (match != filter.keep) kept = false;
  }
  return kept;
}

// Makes sense only after the last row, so finish calls it. The first value that no row held is
// fatal, as it is for an excluding filter too.
std::optional<Fatal> Reader::check_filters() const {
  for (std::size_t f = 0; f < options_.filters.size(); ++f) {
    const RowFilter& filter = options_.filters[f];
    for (std::size_t v = 0; v < filter.values.size(); ++v) {
      if (filter_matched_[f][v]) continue;
      const std::vector<std::string>& seen = filter_seen_[static_cast<std::size_t>(filter_of_[f])];
      std::string values;
      // A full list may be incomplete, so it ends in an ellipsis; "and" before the last value is
      // used only when the list is known to be whole.
      for (std::size_t i = 0; i < seen.size(); ++i)
        values += (i == 0                                            ? "\""
                   : i + 1 == seen.size() && seen.size() < LISTED_VALUES ? "\" and \""
                                                                        : "\", \"") +
                  shown(seen[i]);
      values += seen.empty() ? "none" : seen.size() == LISTED_VALUES ? "\", ..." : "\"";
      return fatal_error(format_text(
          "\nOption --%s: no row of table \"%s\" has \"%s\" in column \"%s\"; the values "
          "there are %s!\n",
          filter.keep ? "where" : "exclude", file_name_, shown(filter.values[v]).c_str(),
          shown(filter.column).c_str(), values.c_str()));
    }
  }
  return std::nullopt;
}

}  // namespace tarnwick::table_parts
