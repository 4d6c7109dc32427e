// The fitted function of the maximum-likelihood method as plot points: as
// for the classic method, stimulus levels from the level at which F (the
// sigmoid) gives 1 % to the level at which it gives 99 %, widened to the
// first and last level of the data (the range of the levels in rising order
// where that one would run backwards), in 50 steps, each with the fitted
// proportion g + (1 - g - l) F(a + b x).  In double precision.
#ifndef TARNWICK_ML_ML_CURVE_H
#define TARNWICK_ML_ML_CURVE_H

#include <span>
#include <vector>

#include "ml/ml_fit.h"
#include "records/plot_point.h"

namespace tarnwick {

// No points for a fit without estimates or with a zero slope.
std::vector<PlotPoint> ml_curve(std::span<const double> levels, const MlModel& model,
                                const MlFit& fit);

// The fitted proportion at level x.
double ml_proportion(const MlModel& model, const MlFit& fit, double x);

}  // namespace tarnwick

#endif
