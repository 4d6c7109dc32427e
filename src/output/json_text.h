// The text of a document value as JSON: indented by two spaces, arrays of
// plain values (the replicates, a curve point) and objects of at most four
// plain values (a level) on one line, each real as the shortest decimal of
// its own precision (json_number.h), a real that is not finite as null,
// and strings with any invalid UTF-8 (a file name) replaced.
//
// The text is given to its destination in pieces as it is formed, so that
// a document of many replicates is never held whole: a long array of reals
// is formatted in chunks on a few threads and the chunks are written in
// order, the text being the same for any number of threads.
#ifndef TARNWICK_OUTPUT_JSON_TEXT_H
#define TARNWICK_OUTPUT_JSON_TEXT_H

#include <cstddef>
#include <string>

#include "output/text_sink.h"
#include "records/document_value.h"

namespace tarnwick {

// How a document is written: the threads it may use, the calling thread's
// included (with 1, long arrays of reals are formatted on the calling
// thread alone), and the size at which the text formed is given to the
// sink.
struct JsonWriting {
  int threads = 1;
  std::size_t piece = std::size_t{1} << 20;
};

// Writes the text of a whole document, with a final line end, to sink in
// pieces of about how.piece bytes; false as soon as the sink fails.
bool write_json(const DocumentValue& document, const TextSink& sink,
                const JsonWriting& how = JsonWriting{});

// The text of a whole document, with a final line end, as one string.
std::string json_text(const DocumentValue& document);

}  // namespace tarnwick

#endif
