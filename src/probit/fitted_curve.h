// The fitted psychometric function as plot points: stimulus levels from the
// level at which the line gives 1 % (widened to the first level of the
// data set) to the level at which it gives 99 % (widened to the last
// level), in 50 steps, each with the fitted proportion.  Where that range
// would run backwards (a falling line over levels in falling file order),
// the range of the same levels in rising order is taken.
#ifndef TARNWICK_PROBIT_FITTED_CURVE_H
#define TARNWICK_PROBIT_FITTED_CURVE_H

#include <array>

#include "records/data_set.h"
#include "records/fit_outcome.h"

namespace tarnwick {

// Most points of a curve: 51, or up to half as many again when the step
// rounds to a unit in the last place of the level; the storage leaves room.
constexpr int CURVE_POINTS = 128;

struct CurvePoint {
  float level;
  float proportion;  // normal_cdf of the line at the level
};

struct FittedCurve {
  int count;  // 0 for a fit without an estimate
  std::array<CurvePoint, CURVE_POINTS> points;
};

// The curve of a fit of the data set.
FittedCurve fitted_curve(const DataSet& set, const FitOutcome& outcome);

}  // namespace tarnwick

#endif
