// A text given piece by piece to where it goes (a file, standard output, a
// string), so that a long text is never held whole.
#ifndef TARNWICK_OUTPUT_TEXT_SINK_H
#define TARNWICK_OUTPUT_TEXT_SINK_H

#include <functional>
#include <string_view>

namespace tarnwick {

// Takes the next piece of a text; false when it cannot (the writing then
// stops).
using TextSink = std::function<bool(std::string_view)>;

// Gives a whole text to a sink, in order; false as soon as the sink fails.
// A producer may be called again, and then gives the same text from its
// start.
using TextProducer = std::function<bool(const TextSink&)>;

}  // namespace tarnwick

#endif
