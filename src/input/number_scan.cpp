// The number scanner: %d and %f syntax read character by character, with
// saturation where the C library's conversions would leave the result
// undefined, and the check that each number is a whole word.
#include "input/number_scan.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tarnwick {

namespace {
// Longest token of a real number that is read.
constexpr int MAX_TOKEN = 1023;
// Longest word kept for a message.
constexpr std::size_t MAX_WORD = 40;

int get(CharSource* s) {
  if (s->stream) return std::fgetc(s->stream);
  if (s->end ? s->text == s->end : *s->text == '\0') return EOF;
  return static_cast<unsigned char>(*s->text++);
}

void unget(CharSource* s, int c) {
  if (c == EOF) return;
  if (s->stream)
    std::ungetc(c, s->stream);
  else
    --s->text;
}

bool is_space(int c) { return c != EOF && std::isspace(c); }

int skip_space(CharSource* s) {
  int c = get(s);
  while (is_space(c)) c = get(s);
  return c;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The characters of one word, kept up to MAX_WORD of them.
class Word {
 public:
  void add(int c) {
    if (text_.size() >= MAX_WORD) {
      cut_ = true;
    } else if (c < 0x20 || c == 0x7F) {
      // A control character, a NUL above all, would cut or garble the
      // message that shows the word.
      static const char digits[] = "0123456789ABCDEF";
      text_ += "\\x";
      text_ += digits[(c >> 4) & 0xF];
      text_ += digits[c & 0xF];
    } else {
      text_ += static_cast<char>(c);
    }
  }
  // The rest of the word from c on, up to white space or the end.
  void finish(CharSource* s, int c) {
    while (c != EOF && !is_space(c) && !cut_) {
      add(c);
      c = get(s);
    }
    unget(s, c);
  }
  std::string text() const { return cut_ ? text_ + "..." : text_; }

 private:
  std::string text_;
  bool cut_ = false;
};

// The outcome of a number whose characters are in word, with c the first
// character after them.
Scan end_of_number(CharSource* s, int c, Word* word, std::string* out) {
  if (c == EOF || is_space(c)) {
    unget(s, c);
    return Scan::value;
  }
  word->finish(s, c);
  if (out) *out = word->text();
  return Scan::malformed;
}

// Matches the rest of word (lower case, after its first letter) ignoring case.
bool match_word(CharSource* s, const char* rest, char* token, int* length, Word* word) {
  for (const char* w = rest; *w; ++w) {
    const int c = get(s);
    if (c == EOF || std::tolower(c) != *w) {
      unget(s, c);
      return false;
    }
    token[(*length)++] = static_cast<char>(c);
    word->add(c);
  }
  return true;
}
}  // namespace

Scan scan_int(CharSource* source, int* value, std::string* out, bool* beyond_range) {
  Word word;
  int c = skip_space(source);
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    word.add(c);
    c = get(source);
  }
  long long v = 0;
  bool any = false;
  while (is_digit(c)) {
    any = true;
    if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (c - '0');
    word.add(c);
    c = get(source);
  }
  if (!any) {
    unget(source, c);
    return Scan::none;
  }
  if (negative) v = -v;
  const bool beyond = v > INT_MAX || v < INT_MIN;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  const Scan scan = end_of_number(source, c, &word, out);
  if (scan == Scan::value) {
    *value = static_cast<int>(v);
    if (beyond_range) *beyond_range = beyond;
  }
  return scan;
}

Scan scan_float(CharSource* source, float* value, std::string* out, double* as_double) {
  char token[MAX_TOKEN + 2];
  int length = 0;
  Word word;
  // Characters beyond MAX_TOKEN are counted no further: the token is
  // refused, and the count cannot overflow however long the number is.
  auto keep = [&](int c) {
    if (length <= MAX_TOKEN) token[length++] = static_cast<char>(c);
    word.add(c);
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
      ok = match_word(source, "nf", token, &length, &word);
      if (ok) {
        const int d = get(source);
        unget(source, d);
        if (std::tolower(d) == 'i') ok = match_word(source, "inity", token, &length, &word);
      }
    } else {
      ok = match_word(source, "an", token, &length, &word);
    }
    if (!ok) return Scan::none;
    c = get(source);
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
      return Scan::none;
    }
    if (c == 'e' || c == 'E') {
      keep(c);
      c = get(source);
      if (c == '+' || c == '-') {
        keep(c);
        c = get(source);
      }
      if (!is_digit(c)) {
        // "1e" or "2.5E-": a number whose exponent lost its digits is a
        // typo of one, named like any other.
        word.finish(source, c);
        if (out) *out = word.text();
        return Scan::malformed;
      }
      while (is_digit(c)) {
        keep(c);
        c = get(source);
      }
    }
  }
  if (length > MAX_TOKEN) {
    unget(source, c);
    return Scan::none;
  }
  const Scan scan = end_of_number(source, c, &word, out);
  if (scan != Scan::value) return scan;
  token[length] = '\0';
  *value = std::strtof(token, nullptr);
  if (as_double) *as_double = std::strtod(token, nullptr);
  return Scan::value;
}

bool parse_count(const char* text, int* value) {
  CharSource source{nullptr, text, nullptr};
  int count = 0;
  if (scan_int(&source, &count) != Scan::value) return false;
  // White space may follow the digits, as it may precede them.
  while (*source.text != '\0' && std::isspace(static_cast<unsigned char>(*source.text)))
    ++source.text;
  if (*source.text != '\0') return false;
  *value = count;
  return true;
}

}  // namespace tarnwick
