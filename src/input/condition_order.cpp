// The order of a table's conditions.
#include "input/condition_order.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "input/table_fields.h"
#include "messages/text.h"

namespace tarnwick {

namespace {
// Most names that a message lists.
constexpr std::size_t LISTED_NAMES = 20;

// A key that orders values: their numbers where every value is a number,
// else their texts.
struct ColumnOrder {
  bool numeric = true;
  std::unordered_map<std::string, double> numbers;

  // Takes in one value; compare relies on having seen both of its arguments here first, since
  // numbers.at throws for a key that is absent. One value that is not a number turns numeric off
  // for good, and the numbers stored so far are then no longer used.
  void see(const std::string& value) {
    double number = 0;
    if (numeric && numeric_name(value, &number))
      numbers.emplace(value, number);
    else
      numeric = false;
  }
  // -1, 0 or 1 as a orders before, with or after b.
  int compare(const std::string& a, const std::string& b) const {
    if (numeric) {
      const double x = numbers.at(a), y = numbers.at(b);
      // Equal numbers fall through to the text comparison, so the result is 0 only for identical
      // texts.
      if (x != y) return x < y ? -1 : 1;
    }
    return a < b ? -1 : a == b ? 0 : 1;
  }
};
}  // namespace

std::string condition_names_text(const std::vector<TableCondition>& conditions) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  // A name can recur, for instance under several observers; its first occurrence fixes its place.
  for (const TableCondition& c : conditions)
    if (seen.insert(c.name).second) names.push_back(c.name);
  std::string text;
  // Three names give "a", "b" and "c". With more than LISTED_NAMES the loop stops before the last
  // name, so no "and" appears and the list ends in an ellipsis.
  for (std::size_t i = 0; i < names.size() && i < LISTED_NAMES; ++i)
    text += (i == 0 ? "\"" : i + 1 == names.size() ? "\" and \"" : "\", \"") + shown(names[i]);
  return text + (names.size() > LISTED_NAMES ? "\", ..." : "\"");
}

std::optional<Fatal> order_conditions(const std::string& table,
                                      const std::vector<std::string>& order,
                                      std::vector<TableCondition>* conditions) {
  ColumnOrder observers;
  std::vector<ColumnOrder> columns;
  // The whole table is seen before any sorting, so a column is numeric or textual for all
  // observers alike.
  for (const TableCondition& c : *conditions) {
    observers.see(c.observer);
    if (columns.size() < c.parts.size()) columns.resize(c.parts.size());
    for (std::size_t i = 0; i < c.parts.size(); ++i) columns[i].see(c.parts[i]);
  }
  // The default order first, so that a message lists the names in it.
  std::unordered_map<std::string, std::size_t> listed;
  // Holds listed by reference: while the map is empty this gives the default order, and once
  // filled it puts listed names first within each observer.
  const auto before = [&](const TableCondition& a, const TableCondition& b) {
    if (const int o = observers.compare(a.observer, b.observer)) return o < 0;
    const auto la = listed.find(a.name), lb = listed.find(b.name);
    if (la != listed.end() || lb != listed.end()) {
      if (la == listed.end()) return false;
      if (lb == listed.end()) return true;
      if (la->second != lb->second) return la->second < lb->second;
    }
    for (std::size_t i = 0; i < a.parts.size() && i < b.parts.size(); ++i)
      if (const int k = columns[i].compare(a.parts[i], b.parts[i])) return k < 0;
    // A full tie must give false, as std::stable_sort needs a strict ordering; tied conditions
    // keep their previous order.
    return false;
  };
  const auto sort = [&] {
    std::stable_sort(conditions->begin(), conditions->end(), before);
  };
  sort();
  for (const std::string& given : order) {
    const std::string name = escaped_name(trim(given));
    const bool exists = std::any_of(conditions->begin(), conditions->end(),
                                    [&](const TableCondition& c) { return c.name == name; });
    if (!exists)
      return fatal_error(format_text(
          "\nOption --order: the table \"%s\" has no condition \"%s\"; its conditions are %s!\n",
          table.c_str(), shown(name).c_str(), condition_names_text(*conditions).c_str()));
    // The size before insertion is the name's position, 0 for the first; a failed insertion means
    // a repeat.
    if (!listed.emplace(name, listed.size()).second)
      return fatal_error(format_text("\nOption --order names the condition \"%s\" twice!\n",
                                     shown(name).c_str()));
  }
  // With conditions a, b, c and order naming only c, each observer's conditions become c, a, b.
  sort();
  return std::nullopt;
}

}  // namespace tarnwick
