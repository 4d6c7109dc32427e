// The psychometric function in the midpoint-width parameterisation
// (described in psychometric.h).
#include "bayes/psychometric.h"

#include <limits>

namespace tarnwick {

// The quantiles depend on the sigmoid alone, so one result serves every later call with that
// sigmoid; a scale from another sigmoid would misplace the midpoint and width.
SigmoidScale sigmoid_scale(Sigmoid sigmoid) {
  return {sigmoid_quantile(sigmoid, 0.5),
          sigmoid_quantile(sigmoid, 0.95) - sigmoid_quantile(sigmoid, 0.05)};
}

Proportion proportion_at(Sigmoid sigmoid, const SigmoidScale& scale, double x, double m,
                         double w, double guess, double lapse) {
  const SigmoidValues v = sigmoid_values(sigmoid, scale.half + scale.span * (x - m) / w);
  const double range = 1.0 - guess - lapse;
  return {guess + range * v.cdf, lapse + range * v.upper};
}

double threshold_at(Sigmoid sigmoid, const SigmoidScale& scale, double criterion, double m,
                    double w, double guess, double lapse) {
  // With guess 0.5, lapse 0 and criterion 0.75, q is 0.5 and the result is m itself.
  const double q = (criterion - guess) / (1.0 - guess - lapse);
  // The negated test also catches a NaN q, as from 0 / 0.
  if (!(q > 0.0 && q < 1.0)) return std::numeric_limits<double>::quiet_NaN();
  return m + w * (sigmoid_quantile(sigmoid, q) - scale.half) / scale.span;
}

}  // namespace tarnwick
