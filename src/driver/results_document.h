// The results document: one JSON object with the whole run, for programs
// (R, Python, a lab notebook) that want the numbers without reading the
// report.  Its layout is described by the JSON Schema
// doc/tarnwick-results.schema.json.
#ifndef TARNWICK_DRIVER_RESULTS_DOCUMENT_H
#define TARNWICK_DRIVER_RESULTS_DOCUMENT_H

#include <cstdio>
#include <optional>
#include <string>

#include "driver/fatal.h"
#include "driver/run_record.h"
#include "records/document_value.h"

// The document of a run: the settings, each data set with its fit, curve
// and cautions, the differences and their spread.
DocumentValue results_document(const RunRecord& run);

// The destination of the document: a file, written whole or not at all, or
// standard output ("-").  A file is first written under a temporary name
// beside it and renamed over it when complete.
class DocumentTarget {
 public:
  // Prepares the destination; a fatal error when the temporary file cannot
  // be created (the directory does not exist or cannot be written).
  static std::optional<Fatal> open(const std::string& path, std::optional<DocumentTarget>* target);
  DocumentTarget(DocumentTarget&& other) noexcept;
  DocumentTarget& operator=(DocumentTarget&&) = delete;
  ~DocumentTarget();  // removes the temporary file unless committed

  // Writes the document and puts it in place; a fatal error if that fails.
  std::optional<Fatal> commit(const std::string& text);

 private:
  DocumentTarget(std::string path, std::string temporary, std::FILE* file);
  std::string path_;       // "-" for standard output
  std::string temporary_;  // empty for standard output
  std::FILE* file_;
};

#endif
