// The decimals of the results document's numbers.
#include "output/json_number.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace tarnwick {

namespace {
// Whether text reads back as x both ways.
bool reads_back(const char* text, float x) {
  return std::strtof(text, nullptr) == x &&
         static_cast<float>(std::strtod(text, nullptr)) == x;
}
}  // namespace

std::string float_decimal(float x) {
  char text[48];
  // to_chars writes no terminator, so one byte is held back for the one that strtof and strtod
  // need.
  const std::to_chars_result end = std::to_chars(text, text + sizeof text - 1, x);
  *end.ptr = '\0';
  if (reads_back(text, x)) return text;
  // Digits are tried in ascending order, so the first text that passes is the shortest of this
  // form.
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(x));
    if (reads_back(text, x)) return text;
  }
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(x));
  return text;
}

std::string double_decimal(double x) {
  char text[48];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text - 1, x);
  // The end pointer sets the length, as the text has no terminator.
  return std::string(text, end.ptr);
}

}  // namespace tarnwick
