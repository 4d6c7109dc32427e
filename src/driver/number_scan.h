// Reading of decimal numbers from text, as the conversions %d and %f of
// formatted input read them, but with every outcome defined: integers
// beyond the range of int saturate instead of wrapping.
#ifndef TARNWICK_DRIVER_NUMBER_SCAN_H
#define TARNWICK_DRIVER_NUMBER_SCAN_H

#include <cstdio>

// Characters from a stream or from a string.
struct CharSource {
  std::FILE* stream;    // read from here when not null
  const char* text;     // otherwise from here, up to its terminating NUL
};

// Skips white space, then reads an optional sign and one or more digits.
// Returns false, with *value untouched, when no digit follows.  The first
// character after the number is left unread.
bool scan_int(CharSource* source, int* value);

// Skips white space, then reads an optional sign and a decimal number with
// an optional fraction and exponent, or "inf", "infinity" or "nan" in any
// case.  Returns false when none follows (or a number is implausibly long).
// A value beyond the range of float becomes an infinity.
bool scan_float(CharSource* source, float* value);

// Reads a count as strtol does: leading white space, an optional sign and
// the digits up to the first non-digit; no digits give 0.  Values beyond the
// range of int saturate to INT_MIN or INT_MAX.
int parse_count(const char* text);

#endif
