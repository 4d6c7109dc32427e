// The initial analysis of each data set, before the bootstrap.
#include "methods/set_analysis.h"

#include "probit/probit_fit.h"

namespace tarnwick {

// Runs the degeneracy check, the probit fit and the curve in turn on one set; a degenerate set is
// still fitted.
SetAnalysis analyse_set(const DataSet& set) {
  SetAnalysis a;
  const std::size_t n = static_cast<std::size_t>(set.level_count);
  a.degeneracy = check_degenerate({set.trials.data(), n}, {set.positives.data(), n});
  a.outcome = empty_fit_outcome();
  probit_fit(set, &a.outcome);
  const float t = a.outcome.threshold;
  const float u = a.outcome.inverse_gradient;
  // The reciprocal is formed in long double, then rounded to float: u = 4 gives 0.25.
  a.estimates = Estimates{t, static_cast<float>(1.0L / u), u};
  a.curve = fitted_curve(set, a.outcome);
  return a;
}


// Only the first count points are converted, in order; a count of 0 gives an empty vector.
std::vector<FitPoint> fit_points(const FittedCurve& curve) {
  std::vector<FitPoint> points;
  for (int i = 0; i < curve.count; ++i)
    points.push_back(FitPoint{Real::of_float(curve.points[i].level),
                              Real::of_float(curve.points[i].proportion)});
  return points;
}

}  // namespace tarnwick
