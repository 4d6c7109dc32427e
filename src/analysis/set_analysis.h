// The analysis of one data set: the degenerate-data check, the fit, the
// estimates the report prints, and the fitted curve; and the differences
// between two sets.
#ifndef TARNWICK_ANALYSIS_SET_ANALYSIS_H
#define TARNWICK_ANALYSIS_SET_ANALYSIS_H

#include "analysis/degenerate_check.h"
#include "probit/fitted_curve.h"
#include "records/data_set.h"
#include "records/fit_outcome.h"

struct SetAnalysis {
  Degeneracy degeneracy;
  FitOutcome outcome;  // of the fit, in a record of its own
  Estimates estimates;
  FittedCurve curve;
};

SetAnalysis analyse_set(const DataSet& set);

// Set 2 minus set 1.
Differences differences(const Estimates& set1, const Estimates& set2);

#endif
