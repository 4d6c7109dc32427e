// The one order of a table's conditions, the same whatever the order of
// its rows: observers in numeric order where every observer's name is a
// number, else in text order; within each observer, the conditions that
// --order names first, in its order, then the others by the values of their
// columns, the first column first, each column in numeric order where every
// condition's value in it is a number, else in text order (by the bytes of
// the UTF-8 text).  Every difference of a pair is the later condition minus
// the earlier.
#ifndef TARNWICK_INPUT_CONDITION_ORDER_H
#define TARNWICK_INPUT_CONDITION_ORDER_H

#include <optional>
#include <string>
#include <vector>

#include "input/table_reader.h"
#include "messages/fatal.h"

namespace tarnwick {

// Puts the conditions of the table named table in that order; a fatal
// error, naming the conditions that exist, when order names one that does
// not, or names one twice.
std::optional<Fatal> order_conditions(const std::string& table,
                                      const std::vector<std::string>& order,
                                      std::vector<TableCondition>* conditions);

// The names of the conditions, each once, in their order, for a message.
std::string condition_names_text(const std::vector<TableCondition>& conditions);

}  // namespace tarnwick

#endif
