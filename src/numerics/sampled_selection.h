// Order statistics of values that can be read more than once in the same
// order (a bootstrap's replicates, formed as they are read) without a copy
// of them all: selection by a sample, after Floyd and Rivest (1975),
// "Expected time bounds for selection", Communications of the ACM 18(3).
//
// A first reading keeps every SAMPLE_STEP-th value; the sorted sample gives
// for each rank wanted a pair of bounds that bracket it with high
// probability; a second reading counts the values below the lower bound and
// keeps those between the bounds, and the rank's value is selected among
// those.  The result is exact: the value that a full sort would put at the
// rank, to the bit.  When it cannot be told so (the bounds miss the rank, as
// for values read in a sorted order, or too many fall between them; a value
// not a number; a zero selected, whose sign among equal zeros the order of
// a sort would settle), nothing is returned and the caller selects from a
// copy.
#ifndef TARNWICK_NUMERICS_SAMPLED_SELECTION_H
#define TARNWICK_NUMERICS_SAMPLED_SELECTION_H

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace tarnwick {

// Calls its argument with the values in order, in consecutive pieces; the
// same values every time.
using ValueReading = std::function<void(const std::function<void(std::span<const double>)>&)>;

// Every SAMPLE_STEP-th value is sampled.
constexpr std::size_t SAMPLE_STEP = 64;

// The values at ranks (0-based indices into the count values sorted
// ascending, each below count), in the order of ranks; nothing when the
// selection cannot tell them (see above) or read does not give count values.
std::optional<std::vector<double>> sampled_order_statistics(const ValueReading& read,
                                                            std::size_t count,
                                                            std::span<const std::size_t> ranks);

}  // namespace tarnwick

#endif
