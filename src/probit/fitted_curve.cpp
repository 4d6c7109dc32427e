// The plot range and points of a fitted line.  All values are floats; the
// step is formed in extended precision.
#include "probit/fitted_curve.h"

#include <algorithm>

#include "probit/normal.h"
#include "probit/probit_scale.h"

namespace tarnwick {

namespace {
using ld = long double;

// Proportions at which the plot range of a fitted line starts and ends.
constexpr float PLOT_LOW = 0.01f;
constexpr float PLOT_HIGH = 0.99f;
// The plot step as a fraction of the range, an extended-precision value.
constexpr ld PLOT_STEP_FRACTION = 0.02L;
}  // namespace

FittedCurve fitted_curve(const DataSet& set, const FitOutcome& outcome) {
  FittedCurve curve;
  curve.count = 0;
  if (outcome.status == FitStatus::no_estimate) return curve;
  const ProbitLine& line = outcome.line;
  float lo = level_at(line, PLOT_LOW);
  float hi = level_at(line, PLOT_HIGH);
  const float first = set.levels[0];
  const float last = set.levels[set.level_count - 1];
  if (lo > first) lo = first;
  if (hi < last) hi = last;
  if (lo > hi) {
    // A falling line over levels in falling file order leaves lo above hi
    // (the 1 % point lies at the high levels).  The curve is then drawn over
    // the range that the same levels in rising order give: the same rule
    // with the smallest level first and the largest last.
    float smallest = first, largest = first;
    for (int i = 1; i < set.level_count; ++i) {
      smallest = std::min(smallest, set.levels[i]);
      largest = std::max(largest, set.levels[i]);
    }
    lo = std::min(level_at(line, PLOT_LOW), smallest);
    hi = std::max(level_at(line, PLOT_HIGH), largest);
  }
  const float step = static_cast<float>((static_cast<ld>(hi) - lo) * PLOT_STEP_FRACTION);
  float x = lo;
  while (x <= hi && curve.count < CURVE_POINTS) {
    curve.points[curve.count++] = CurvePoint{x, normal_cdf(line_at(line, x))};
    const float next = x + step;
    if (next == x) break;  // the step is lost at single precision, or zero
    x = next;
  }
  return curve;
}

}  // namespace tarnwick
