// The results document: one JSON object with the whole run, for programs
// (R, Python, a lab notebook) that want the numbers without reading the
// report.  Its layout is described by the JSON Schema
// doc/tarnwick-results.schema.json.
#ifndef TARNWICK_DRIVER_RESULTS_DOCUMENT_H
#define TARNWICK_DRIVER_RESULTS_DOCUMENT_H

#include <string>

#include <nlohmann/json.hpp>

#include "driver/run_record.h"

using Json = nlohmann::ordered_json;

// A single-precision value, to be written as the shortest decimal that
// reads back as that float (0.1f as 0.1), or null when it is not finite.
Json float_value(float x);

// A double-precision value, to be written as the shortest decimal that
// reads back as that double, or null when it is not finite.
Json double_value(double x);

// The document of a run, as a tree.
Json results_document(const RunRecord& run);

// The text of the document: JSON, indented, each number as above.
std::string document_text(const Json& document);

#endif
