// The fields of a table: names, shown values, the separator, counts and
// responses.
#include "input/table_fields.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "input/number_scan.h"

namespace tarnwick {

bool whole_number(Scan scan, const CharSource& source, std::string_view text) {
  if (scan != Scan::value) return false;
  const char* end = source.text;
  while (*end && is_space(*end)) ++end;
  // The field may hold a NUL byte, where the scan stops.
  return end == text.data() + text.size();
}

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
  for (std::size_t i = 0; i < value.size() && i < MESSAGE_VALUE_LIMIT; ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    text += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
  }
  if (value.size() > MESSAGE_VALUE_LIMIT) text += "...";
  return text;
}

std::string capitalised(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

unsigned char find_separator(std::string_view text, char line_end) {
  int commas = 0, semicolons = 0, tabs = 0;
  bool quoted = false, blank = true;
  for (const char c : text) {
    if (c == line_end && !quoted) {
      if (!blank) break;
      continue;
    }
    if (!std::strchr(" \t\r,;", c)) blank = false;
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    commas += c == ',';
    semicolons += c == ';';
    tabs += c == '\t';
  }
  if (semicolons > commas && semicolons >= tabs) return ';';
  if (tabs > commas && tabs > semicolons) return '\t';
  return ',';
}

bool parse_whole(const std::string& text, long long* value) {
  CharSource source{nullptr, text.c_str(), nullptr};
  int saturated = 0;
  if (!whole_number(scan_int(&source, &saturated), source, text)) return false;
  *value = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

int parse_response(std::string_view text) {
  text = trim(text);
  if (text == "1") return 1;
  if (text == "0") return 0;
  for (const char* word : {"true", "correct", "yes"})
    if (same_name(text, word)) return 1;
  for (const char* word : {"false", "incorrect", "no"})
    if (same_name(text, word)) return 0;
  return -1;
}

}  // namespace tarnwick
