// The variance factor of quasi-binomial models (ml/dispersion.h).
#include "ml/dispersion.h"

#include <cmath>

#include "distributions/sigmoid.h"

namespace tarnwick {

MlDispersion ml_dispersion(std::span<const float> levels, std::span<const int> trials,
                           std::span<const int> positives, const MlModel& model,
                           const MlFit& fit) {
  MlDispersion d;
  const std::size_t count = levels.size();
  if (trials.size() != count || positives.size() != count || !std::isfinite(fit.slope) ||
      !std::isfinite(fit.center_z) || !std::isfinite(fit.lapse) || fit.df < 1)
    return d;
  const double g = model.guess, l = fit.lapse, s = 1.0 - g - l;
  double pearson = 0.0;
  bool repeated = false;
  for (std::size_t i = 0; i < count; ++i) {
    repeated = repeated || trials[i] > 1;
    // The line as the fit holds it, and 1 - P from the sigmoid's own
    // complement, as the fit forms them.
    const SigmoidValues v = sigmoid_values(
        model.sigmoid, fit.center_z + fit.slope * (static_cast<double>(levels[i]) - fit.center));
    const double p = g + s * v.cdf, q = l + s * v.upper;
    const double residual = positives[i] - trials[i] * p;
    const double variance = trials[i] * p * q;
    if (variance > 0) {
      pearson += residual * residual / variance;
    } else if (residual != 0) {
      return d;
    }
  }
  if (!repeated || !std::isfinite(pearson)) return d;
  d.estimated = true;
  d.pearson = pearson;
  d.df = fit.df;
  d.phi = pearson / fit.df;
  return d;
}

}  // namespace tarnwick
