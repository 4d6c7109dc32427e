// The analysis of one data set: the degenerate-data check, the fit, the
// estimates the report prints, and the fitted curve.
#ifndef TARNWICK_METHODS_SET_ANALYSIS_H
#define TARNWICK_METHODS_SET_ANALYSIS_H

#include <vector>

#include "methods/degenerate_check.h"
#include "probit/fitted_curve.h"
#include "records/data_set.h"
#include "records/fit_outcome.h"
#include "records/method_result.h"

namespace tarnwick {

struct SetAnalysis {
  Degeneracy degeneracy;
  FitOutcome outcome;  // of the fit, in a record of its own
  Estimates estimates;
  FittedCurve curve;
};

SetAnalysis analyse_set(const DataSet& set);

// The points of a fitted curve, as single-precision values.
std::vector<FitPoint> fit_points(const FittedCurve& curve);

}  // namespace tarnwick

#endif
