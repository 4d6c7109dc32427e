// The initial maximum-likelihood analysis of each data set.
#include "methods/ml_set_analysis.h"

#include "ml/ml_curve.h"

namespace tarnwick {

// Checks one data set for degeneracy, fits it, then forms the curve from that fit; the check's
// result is only recorded and never stops the fit.
MlSetAnalysis analyse_set_ml(const DataSet& set, const MlModel& model) {
  const std::size_t n = static_cast<std::size_t>(set.level_count);
  const std::span<const double> levels(set.double_levels.data(), n);
  const std::span<const int> trials(set.trials.data(), n), positives(set.positives.data(), n);
  MlSetAnalysis a;
  a.degeneracy = check_degenerate(trials, positives);
  a.fit = ml_fit(levels, trials, positives, model, set.double_criterion);
  // The curve takes the guess and lapse rates from the fit, not from the model passed in.
  const MlModel fitted{model.sigmoid, a.fit.guess, a.fit.lapse, false};
  a.curve = ml_curve(levels, fitted, a.fit);
  return a;
}

}  // namespace tarnwick
