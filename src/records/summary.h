// The bootstrap's summary of its replicate differences.
#ifndef TARNWICK_RECORDS_SUMMARY_H
#define TARNWICK_RECORDS_SUMMARY_H

namespace tarnwick {

// The 95 % interval (2.5 % and 97.5 % points), then the 90 % interval
// (5 % and 95 % points).
struct Interval {
  float lower95;
  float upper95;
  float lower90;
  float upper90;
};

// One quantity: its standard deviation and its percentile intervals.
struct Summary {
  float sd;
  Interval interval;
};

// The three quantities in the order the report prints them.
struct BootstrapSummary {
  Summary threshold;
  Summary gradient;
  Summary inverse_gradient;
};

}  // namespace tarnwick

#endif
