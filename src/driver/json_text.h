// The text of a document value as JSON: indented by two spaces, arrays of
// plain values (the replicates, a curve point) and objects of at most four
// plain values (a level) on one line, each real as the shortest decimal of
// its own precision (json_number.h), a real that is not finite as null,
// and strings with any invalid UTF-8 (a file name) replaced.
#ifndef TARNWICK_DRIVER_JSON_TEXT_H
#define TARNWICK_DRIVER_JSON_TEXT_H

#include <string>

#include "records/document_value.h"

// Appends the text of value, as at the given depth of indentation, to *out.
void append_json(const DocumentValue& value, int depth, std::string* out);

// The text of a whole document, with a final line end.
std::string json_text(const DocumentValue& document);

#endif
