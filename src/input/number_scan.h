// Reading of decimal numbers from text, as the conversions %d and %f of
// formatted input read them, but with every outcome defined: integers
// beyond the range of int saturate instead of wrapping, and a number must
// be a whole word: it ends at white space or at the end of the text.
#ifndef TARNWICK_INPUT_NUMBER_SCAN_H
#define TARNWICK_INPUT_NUMBER_SCAN_H

#include <cstdio>
#include <string>

namespace tarnwick {

// Characters from a stream or from a string.
struct CharSource {
  std::FILE* stream;  // read from here when not null
  const char* text;   // otherwise from here, up to its terminating NUL
  const char* end;    // or, when not null, up to here, a NUL being a character
};

enum class Scan {
  value,      // a number, ending at white space or at the end of the text
  none,       // no number begins here
  malformed,  // a number begins here but other characters follow it
};

// Skips white space, then reads an optional sign and one or more digits.
// With Scan::value *value holds the number; with Scan::malformed, *word
// (when given) holds the word that begins with it, shortened for a message,
// with each control character written as an escape (a NUL as \x00).
// *beyond_range (when given) tells whether the digits' value lay beyond the
// range of int, so that *value holds INT_MIN or INT_MAX in its place.
Scan scan_int(CharSource* source, int* value, std::string* word = nullptr,
              bool* beyond_range = nullptr);

// Skips white space, then reads an optional sign and a decimal number with
// an optional fraction and exponent, or "inf", "infinity" or "nan" in any
// case.  An implausibly long number (over 1023 characters) counts as none.
// A value beyond the range of float becomes an infinity.  *as_double (when
// given) receives the same text read in double precision, rounded once from
// the decimal (not the float widened).
Scan scan_float(CharSource* source, float* value, std::string* word = nullptr,
                double* as_double = nullptr);

// Reads a whole count, such as a command-line argument: an optional sign
// and decimal digits, with white space allowed before and after them (as
// around a count of a data file), nothing else.  Values beyond the range
// of int saturate to INT_MIN or INT_MAX.  False when the text is no such
// count.
bool parse_count(const char* text, int* value);

}  // namespace tarnwick

#endif
