// The number scanner: %d and %f syntax read character by character, with
// saturation where the C library's conversions would leave the result undefined.
#include "driver/number_scan.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
// Longest token of a real number that is read.
constexpr int MAX_TOKEN = 1023;

int get(CharSource* s) {
  if (s->stream) return std::fgetc(s->stream);
  if (*s->text == '\0') return EOF;
  return static_cast<unsigned char>(*s->text++);
}

void unget(CharSource* s, int c) {
  if (c == EOF) return;
  if (s->stream)
    std::ungetc(c, s->stream);
  else
    --s->text;
}

int skip_space(CharSource* s) {
  int c = get(s);
  while (c != EOF && std::isspace(c)) c = get(s);
  return c;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Reads digits into an int, saturating; c is the first character.  Returns
// the first character after them.
int read_digits(CharSource* s, int c, bool negative, int* value, bool* any) {
  long long v = 0;
  *any = false;
  while (is_digit(c)) {
    *any = true;
    if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (c - '0');
    c = get(s);
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  *value = static_cast<int>(v);
  return c;
}

// Matches the rest of word (lower case, after its first letter) ignoring case.
bool match_word(CharSource* s, const char* rest, char* token, int* length) {
  for (const char* w = rest; *w; ++w) {
    const int c = get(s);
    if (c == EOF || std::tolower(c) != *w) {
      unget(s, c);
      return false;
    }
    token[(*length)++] = static_cast<char>(c);
  }
  return true;
}
}  // namespace

bool scan_int(CharSource* source, int* value) {
  int c = skip_space(source);
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = get(source);
  }
  int v = 0;
  bool any = false;
  c = read_digits(source, c, negative, &v, &any);
  unget(source, c);
  if (!any) return false;
  *value = v;
  return true;
}

bool scan_float(CharSource* source, float* value) {
  char token[MAX_TOKEN + 2];
  int length = 0;
  // Characters beyond MAX_TOKEN are counted no further: the token is
  // refused, and the count cannot overflow however long the number is.
  auto keep = [&](int c) {
    if (length <= MAX_TOKEN) token[length++] = static_cast<char>(c);
  };
  int c = skip_space(source);
  if (c == '+' || c == '-') {
    keep(c);
    c = get(source);
  }
  if (std::tolower(c) == 'i' || std::tolower(c) == 'n') {
    // inf, infinity or nan.
    keep(c);
    bool ok;
    if (std::tolower(c) == 'i') {
      ok = match_word(source, "nf", token, &length);
      if (ok) {
        const int d = get(source);
        unget(source, d);
        if (std::tolower(d) == 'i') ok = match_word(source, "inity", token, &length);
      }
    } else {
      ok = match_word(source, "an", token, &length);
    }
    if (!ok) return false;
  } else {
    bool digits = false;
    while (is_digit(c)) {
      keep(c);
      digits = true;
      c = get(source);
    }
    if (c == '.') {
      keep(c);
      c = get(source);
      while (is_digit(c)) {
        keep(c);
        digits = true;
        c = get(source);
      }
    }
    if (!digits) {
      unget(source, c);
      return false;
    }
    if (c == 'e' || c == 'E') {
      keep(c);
      c = get(source);
      if (c == '+' || c == '-') {
        keep(c);
        c = get(source);
      }
      if (!is_digit(c)) {
        unget(source, c);
        return false;
      }
      while (is_digit(c)) {
        keep(c);
        c = get(source);
      }
    }
    unget(source, c);
  }
  if (length > MAX_TOKEN) return false;
  token[length] = '\0';
  *value = std::strtof(token, nullptr);
  return true;
}

int parse_count(const char* text) {
  CharSource source{nullptr, text};
  int value = 0;
  if (!scan_int(&source, &value)) return 0;
  return value;
}
