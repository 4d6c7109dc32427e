// The shortest interval that holds a given mass of a distribution known by
// its quantile function: the highest-density interval of a unimodal
// density (J. K. Kruschke, 2015, Doing Bayesian Data Analysis, 2nd ed.,
// sec. 4.3.4, and Hyndman, 1996, The American Statistician 50, 120-126).
//
// The interval [Q(p), Q(p + c)] is searched over p in [0, 1 - c]: first on
// SCAN_POINTS equal steps, then by golden-section search (Kiefer, 1953)
// between the neighbours of the shortest found, to 1e-10 in p.  For a
// density with more than one mode the result is the shortest single
// interval, not the union of intervals that a highest-density region can be.
#ifndef TARNWICK_NUMERICS_SHORTEST_INTERVAL_H
#define TARNWICK_NUMERICS_SHORTEST_INTERVAL_H

#include <functional>

namespace tarnwick {

constexpr int SCAN_POINTS = 200;

struct ShortestInterval {
  double lower, upper;
};

// The shortest [Q(p), Q(p + mass)], mass in (0, 1); quantile takes p in
// [0, 1].
ShortestInterval shortest_interval(const std::function<double(double)>& quantile, double mass);

}  // namespace tarnwick

#endif
