// The JSON text of a document value.  Strings are escaped by nlohmann/json;
// numbers are written by json_number.h, which nlohmann/json cannot do for
// floats.
#include "driver/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "driver/json_number.h"

namespace {
// Turns a tree of values into text by recursion, appending everything to one string owned by the
// caller. append_json chooses by the type held: lists and objects go to append_container, which
// calls append_json again for each item one depth further in, while plain values and blocks of
// reals end the recursion. The indentation before a value is written by its container, not by the
// value itself.
constexpr int INDENT = 2;
// Objects of at most this many plain values are written on one line.
constexpr std::size_t SMALL_OBJECT = 4;

// With its default error handler, dump would throw on invalid UTF-8.
std::string quoted(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// JSON has no notation for infinity or NaN, hence null.
std::string real_text(double value, Precision precision) {
  if (!std::isfinite(value)) return "null";
  return precision == Precision::single ? float_decimal(static_cast<float>(value))
                                        : double_decimal(value);
}

// A block of reals counts as a container here, so an object holding one is spread over several
// lines.
bool is_plain(const DocumentValue& v) {
  return !std::holds_alternative<std::vector<DocumentValue>>(v.value) &&
         !std::holds_alternative<DocumentFields>(v.value) &&
         !std::holds_alternative<DocumentReals>(v.value);
}

void append_plain(const DocumentValue& v, std::string* out) {
  // std::visit needs an overload for each alternative. The three empty ones are not reached from
  // append_json, which deals with those types first.
  struct Visit {
    std::string* out;
    void operator()(std::monostate) const { *out += "null"; }
    void operator()(bool b) const { *out += b ? "true" : "false"; }
    void operator()(long long n) const { *out += std::to_string(n); }
    void operator()(Real x) const { *out += real_text(x.value(), x.precision()); }
    void operator()(const std::string& s) const { *out += quoted(s); }
    void operator()(const std::vector<DocumentValue>&) const {}
    void operator()(const DocumentFields&) const {}
    void operator()(const DocumentReals&) const {}
  };
  std::visit(Visit{out}, v.value);
}

// Many reals: the doubles' shortest decimals straight into the text, as
// double_decimal gives them, without a string for each.
void append_reals(const DocumentReals& reals, std::string* out) {
  // 24 characters is the longest shortest decimal of a double: sign, 17 digits, point and an
  // exponent like e-308. Separators are not counted, so this is an estimate, and the string still
  // grows if needed.
  out->reserve(out->size() + reals.values->size() * 24 + 2);
  *out += '[';
  // Declared outside the callback so that the separator is also right if the values arrive in more
  // than one span.
  bool first = true;
  reals.values->visit([&](std::span<const double> values) {
    char text[32];
    for (const double x : values) {
      if (!first) *out += ", ";
      first = false;
      if (reals.precision == Precision::double_precision && std::isfinite(x)) {
        const std::to_chars_result end = std::to_chars(text, text + sizeof text, x);
        // to_chars writes no terminating null, so the end pointer marks the length.
        out->append(text, end.ptr);
      } else {
        *out += real_text(x, reals.precision);
      }
    }
  });
  *out += ']';
}

template <class Items, class Key, class Item>
void append_container(const Items& items, char open, char close, int depth, Key key, Item item,
                      std::string* out) {
  if (items.empty()) {
    *out += open;
    *out += close;
    return;
  }
  // An array of a hundred numbers stays on one line; an object of five is split, and so is either
  // kind once an item is itself a container.
  const bool one_line =
      std::all_of(items.begin(), items.end(), [&](const auto& e) { return is_plain(item(e)); }) &&
      (open == '[' || items.size() <= SMALL_OBJECT);
  // At depth 1 the items are indented by four spaces and the closing bracket by two.
  const std::string inner(static_cast<std::size_t>((depth + 1) * INDENT), ' ');
  *out += open;
  if (!one_line) *out += '\n';
  bool first = true;
  for (const auto& e : items) {
    if (!first) *out += one_line ? ", " : ",\n";
    first = false;
    if (!one_line) *out += inner;
    key(e, out);
    append_json(item(e), depth + 1, out);
  }
  if (!one_line) {
    *out += '\n';
    out->append(static_cast<std::size_t>(depth * INDENT), ' ');
  }
  *out += close;
}
}  // namespace

void append_json(const DocumentValue& value, int depth, std::string* out) {
  if (const auto* array = std::get_if<std::vector<DocumentValue>>(&value.value)) {
    // The explicit reference return type matters: without it the lambda would return a copy of the
    // whole subtree at each call.
    append_container(
        *array, '[', ']', depth, [](const DocumentValue&, std::string*) {},
        [](const DocumentValue& e) -> const DocumentValue& { return e; }, out);
  } else if (const auto* object = std::get_if<DocumentFields>(&value.value)) {
    append_container(
        *object, '{', '}', depth,
        [](const std::pair<std::string, DocumentValue>& e, std::string* o) {
          *o += quoted(e.first) + ": ";
        },
        [](const std::pair<std::string, DocumentValue>& e) -> const DocumentValue& {
          return e.second;
        },
        out);
  } else if (const auto* reals = std::get_if<DocumentReals>(&value.value)) {
    append_reals(*reals, out);
  } else {
    append_plain(value, out);
  }
}

std::string json_text(const DocumentValue& document) {
  std::string text;
  append_json(document, 0, &text);
  text += '\n';
  return text;
}
