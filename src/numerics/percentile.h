// Standard deviation and percentile intervals of a sample from its order
// statistics.
#ifndef TARNWICK_NUMERICS_PERCENTILE_H
#define TARNWICK_NUMERICS_PERCENTILE_H

#include "records/summary.h"

namespace tarnwick {

// The fractions of the summary: one standard deviation either side of the
// mean of a normal distribution, and the bounds of the 95 % and 90 %
// intervals.  Every percentile summary of the program uses these.
constexpr double BELOW_ONE_SD = 0.1587;
constexpr double ABOVE_ONE_SD = 0.8413;
constexpr double LOWER_95 = 0.025;
constexpr double UPPER_95 = 0.975;
constexpr double LOWER_90 = 0.05;
constexpr double UPPER_90 = 0.95;

// The fractions of the bounds of the central interval at level c in
// (0, 1): (1 - c) / 2 and (1 + c) / 2, and at 0.95 and 0.90 exactly the
// constants above, so that those levels asked for give the summary's own
// bounds.
double interval_lower_fraction(double level);
double interval_upper_fraction(double level);

// Index of the fraction f in count sorted values: the integer part of
// f * count, formed in extended precision with f as a double.
int percentile_index(double fraction, int count);

// Sorts the count values ascending in place, fills *interval and returns the
// standard deviation: half the distance between the 15.87 % and 84.13 %
// points.  For count < 1 there is nothing to index: every result is NaN.
float percentile_summary(int count, float* values, Interval* interval);

}  // namespace tarnwick

#endif
