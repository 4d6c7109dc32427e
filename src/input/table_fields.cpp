// The fields of a table: names, shown values, the separator, counts and
// responses.
#include "input/table_fields.h"

#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "input/number_scan.h"

namespace tarnwick {

// The text must be followed by a NUL, where the skipping of spaces stops. The source is taken by
// reference, so it shows where the scan ended even though the scan is an argument of the same
// call. For the four bytes "12", NUL, "x" the scan stops at the NUL, two bytes short of the end,
// and the result is false.
bool whole_number(Scan scan, const CharSource& source, std::string_view text) {
  if (scan != Scan::value) return false;
  const char* end = source.text;
  while (*end && is_space(*end)) ++end;
  // The field may hold a NUL byte, where the scan stops.
  return end == text.data() + text.size();
}

// The result points into the caller's characters and is valid only as long as they are. Text of
// nothing but space gives an empty view.
std::string_view trim(std::string_view text) {
  const auto space = is_space;
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

bool same_name(std::string_view a, std::string_view b) {
  a = trim(a);
  b = trim(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string shown(std::string_view value) {
  std::string text;
  // The limit counts bytes: a value of 40 is shown whole, one of 41 as its first 40 and three
  // dots.
  for (std::size_t i = 0; i < value.size() && i < MESSAGE_VALUE_LIMIT; ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    text += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
  }
  if (value.size() > MESSAGE_VALUE_LIMIT) text += "...";
  return text;
}

namespace {
// The length of the valid UTF-8 sequence at the start of text, or 0
// (overlong forms, surrogates and code points above U+10FFFF are invalid).
std::size_t utf8_sequence(std::string_view text) {
  // The text must not be empty.
  const unsigned char c = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  unsigned lowest = 0, code = 0;
  if (c < 0x80) return 1;
  // C0 and C1 are left out because they could begin only overlong forms. Longer overlong forms are
  // caught by lowest once the code is put together.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2, lowest = 0x80, code = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3, lowest = 0x800, code = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4, lowest = 0x10000, code = c & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (next & 0x3Fu);
  }
  // E0 80 80 decodes to 0, below 0x800; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives
  // 0x110000, above the last code point.
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}
}  // namespace

std::string escaped_name(std::string_view value) {
  static const char hex[] = "0123456789ABCDEF";
  std::string name;
  name.reserve(value.size());
  while (!value.empty()) {
    const unsigned char c = static_cast<unsigned char>(value[0]);
    const std::size_t length = utf8_sequence(value);
    // Only the one offending byte is escaped and reading resumes right after it, so C3 followed by
    // "(" becomes \xC3( and the bracket is kept.
    if (length == 0 || c < 0x20 || c == 0x7F) {
      name += "\\x";
      name += hex[c >> 4];
      name += hex[c & 0xFu];
      value.remove_prefix(1);
    } else {
      name.append(value.substr(0, length));
      value.remove_prefix(length);
    }
  }
  return name;
}

bool numeric_name(std::string_view text, double* value) {
  text = trim(text);
  if (text.empty()) return false;
  // Keeps out what strtod would also accept, such as "inf", "nan" and hexadecimal. NUL needs its
  // own test because strchr finds the terminator of the list.
  for (const char c : text)
    if (!std::strchr("0123456789+-.eE", c) || c == '\0') return false;
  const std::string copy(text);
  char* end = nullptr;
  const double v = std::strtod(copy.c_str(), &end);
  // The end test refuses texts of allowed characters that form no single number, such as "1-2";
  // the finite test refuses an overflow such as "1e999".
  if (end != copy.c_str() + copy.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

std::string capitalised(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

unsigned char find_separator(std::string_view text) {
  int commas = 0, semicolons = 0, tabs = 0;
  bool quoted = false, blank = true;
  for (const char c : text) {
    if ((c == '\n' || c == '\r') && !quoted) {
      if (!blank) break;
      continue;
    }
    if (!std::strchr(" \t\r,;", c)) blank = false;
    // A doubled quote inside a quoted field flips this twice and so leaves it unchanged.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    commas += c == ',';
    semicolons += c == ';';
    tabs += c == '\t';
  }
  // Comma wins any tie it shares, and semicolon wins a tie with tab: one comma and one semicolon
  // give a comma.
  if (semicolons > commas && semicolons >= tabs) return ';';
  if (tabs > commas && tabs > semicolons) return '\t';
  return ',';
}

bool parse_whole(const std::string& text, long long* value) {
  CharSource source{nullptr, text.c_str(), nullptr};
  int saturated = 0;
  // The scan only checks the form, and its saturated int is dropped. The text is read again as
  // long long, so 3000000000 keeps its value and add_row can refuse it as too large. On failure
  // *value is left alone.
  if (!whole_number(scan_int(&source, &saturated), source, text)) return false;
  *value = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

int parse_response(std::string_view text) {
  text = trim(text);
  // The digits are tried first, as the cheapest test. They must match exactly, so "1.0" and an
  // empty field give -1.
  if (text == "1") return 1;
  if (text == "0") return 0;
  for (const char* word : {"true", "correct", "yes"})
    if (same_name(text, word)) return 1;
  for (const char* word : {"false", "incorrect", "no"})
    if (same_name(text, word)) return 0;
  return -1;
}

}  // namespace tarnwick
