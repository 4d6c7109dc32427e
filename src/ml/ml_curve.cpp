// The plot points of a maximum-likelihood fit.
#include "ml/ml_curve.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {
// Values of F at which the range starts and ends, and the steps across it.
constexpr double PLOT_LOW = 0.01;
constexpr double PLOT_HIGH = 0.99;
constexpr int STEPS = 50;
}  // namespace

double ml_proportion(const MlModel& model, const MlFit& fit, double x) {
  const double g = model.guess;
  return g + (1.0 - g - fit.lapse) * sigmoid_cdf(model.sigmoid, fit.intercept + fit.slope * x);
}

std::vector<PlotPoint> ml_curve(std::span<const double> levels, const MlModel& model,
                                const MlFit& fit) {
  std::vector<PlotPoint> points;
  if (levels.empty() || !std::isfinite(fit.intercept) || !std::isfinite(fit.slope) ||
      fit.slope == 0.0)
    return points;
  const double a = fit.intercept, b = fit.slope;
  const double at_low = (sigmoid_quantile(model.sigmoid, PLOT_LOW) - a) / b;
  const double at_high = (sigmoid_quantile(model.sigmoid, PLOT_HIGH) - a) / b;
  double lo = std::min(at_low, static_cast<double>(levels.front()));
  double hi = std::max(at_high, static_cast<double>(levels.back()));
  if (lo > hi) {
    const auto [smallest, largest] = std::minmax_element(levels.begin(), levels.end());
    lo = std::min(at_low, static_cast<double>(*smallest));
    hi = std::max(at_high, static_cast<double>(*largest));
  }
  if (!std::isfinite(lo) || !std::isfinite(hi)) return points;
  points.reserve(STEPS + 1);
  for (int k = 0; k <= STEPS; ++k) {
    // Each point from the ends, so that the last one is hi itself.
    const double x = k == STEPS ? hi : lo + (hi - lo) * k / STEPS;
    points.push_back(PlotPoint{x, ml_proportion(model, fit, x)});
  }
  return points;
}

}  // namespace tarnwick
