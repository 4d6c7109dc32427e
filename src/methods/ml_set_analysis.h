// The analysis of one data set by the maximum-likelihood method: the
// degenerate-data check, the fit of the model and the fitted curve.
#ifndef TARNWICK_METHODS_ML_SET_ANALYSIS_H
#define TARNWICK_METHODS_ML_SET_ANALYSIS_H

#include <vector>

#include "ml/ml_fit.h"
#include "methods/degenerate_check.h"
#include "records/data_set.h"
#include "records/plot_point.h"

namespace tarnwick {

struct MlSetAnalysis {
  Degeneracy degeneracy;
  MlFit fit;
  std::vector<PlotPoint> curve;  // empty when the fit has no estimate
};

// The data set at its criterion, taken on the scale of P.
MlSetAnalysis analyse_set_ml(const DataSet& set, const MlModel& model);

}  // namespace tarnwick

#endif
