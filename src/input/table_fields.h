// The fields of a table as its reader takes them: names compared without
// case and surrounding space, values shown in messages, the separator of
// the header row, and counts and responses read from their texts.
#ifndef TARNWICK_INPUT_TABLE_FIELDS_H
#define TARNWICK_INPUT_TABLE_FIELDS_H

#include <string>
#include <string_view>
#include <vector>

#include "input/number_scan.h"

namespace tarnwick {

// White space as isspace finds it in the C locale, without a call per character.
inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim(std::string_view text);

// Whether two names are the same but for case and surrounding space.
bool same_name(std::string_view a, std::string_view b);

// Longest value quoted in a message.
constexpr std::size_t MESSAGE_VALUE_LIMIT = 40;

// A value as a message shows it: shortened to MESSAGE_VALUE_LIMIT, with
// control characters as '?'.
std::string shown(std::string_view value);

// A value as a name of a condition or observer: the text with every byte
// that is not part of a valid UTF-8 sequence, and every control character,
// written as \xHH (two upper-case hexadecimal digits), so that the name is
// valid UTF-8, prints on one line, and two distinct values stay distinct.
std::string escaped_name(std::string_view value);

// Whether the whole text (without surrounding space) is a finite decimal
// number, as a numeric order of names reads it; *value is that number.
bool numeric_name(std::string_view text, double* value);

// The text with its first letter in upper case.
std::string capitalised(std::string text);

// The separator of the header row (the first line that is not blank, a
// line ending at each LF, CRLF or CR outside quotes): the one of comma,
// semicolon and tab that it has most of outside quotes (comma when it has
// none).
unsigned char find_separator(std::string_view text);

// The text of a field holds one number and nothing else; scan is the outcome
// of reading it from source, which started at the text's beginning.
bool whole_number(Scan scan, const CharSource& source, std::string_view text);

// A whole count: digits with an optional sign, saturating at the range of
// long long.  *value is beyond the range of int when the text's is.
bool parse_whole(const std::string& text, long long* value);

// A response: 1 for 1, true, correct and yes, 0 for 0, false, incorrect and
// no, in any case; -1 for anything else.
int parse_response(std::string_view text);

}  // namespace tarnwick

#endif
