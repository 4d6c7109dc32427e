// The results document: one JSON object with the whole run, for programs
// (R, Python, a lab notebook) that want the numbers without reading the
// report.  Its layout is described by the JSON Schema
// doc/tarnwick-results.schema.json.
#ifndef TARNWICK_OUTPUT_RESULTS_DOCUMENT_H
#define TARNWICK_OUTPUT_RESULTS_DOCUMENT_H

#include <string>

#include "output/run_record.h"
#include "records/document_value.h"

namespace tarnwick {

// The document of a run: the settings, each data set with its fit, curve
// and cautions, the differences and their spread.
DocumentValue results_document(const RunRecord& run);

}  // namespace tarnwick

#endif
