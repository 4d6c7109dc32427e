// The maximum-likelihood fit of a psychometric function with guess and lapse
// rates: the checks of the input and of the counts, the fit of the line at a
// fixed lapse rate or over the lapse profile, and every field of the result
// from the estimates (ml_fit.h).  The pieces are each in a file of their
// own: the sigmoids in sigmoid_kinds.h, the evaluation of the log-likelihood
// in line_evaluation.h, the starting lines in start_line.h, the Newton fit of
// (a, b) in line_fit.h, the causes from the counts in count_causes.h, the
// supremum over the step functions in boundary_supremum.h, Brent's minimiser
// in brent_minimum.h and the lapse profile in lapse_profile.h.
//
// Accuracy: that of the pieces; the log-likelihood's constant, the sum of
// log binomial coefficients by lgamma, to some ulps of its terms; the
// p-value to the accuracy of chi_squared_upper.
#include "ml/ml_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "distributions/chi_squared.h"
#include "ml/count_causes.h"
#include "ml/fit_rows.h"
#include "ml/lapse_profile.h"
#include "ml/line_evaluation.h"
#include "ml/line_fit.h"
#include "ml/sigmoid_kinds.h"
#include "ml/start_line.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Whether every level has the same proportion (exactly, in integers).
bool equal_proportions(const MlRows& rows) {
  const std::int64_t y0 = rows.positives[0], n0 = rows.trials[0];
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (rows.positives[i] * n0 != y0 * rows.trials[i]) return false;
  return true;
}

MlFit empty_fit(MlStatus status, MlCause cause, int df) {
  return {status, cause, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, df, NaN, 0};
}

// log of the binomial coefficient n over y (lgamma_r: the sign is not
// stored in a global as std::lgamma does).
double log_binomial_coefficient(int n, int y) {
  int sign;
  return lgamma_r(n + 1.0, &sign) - lgamma_r(y + 1.0, &sign) - lgamma_r(n - y + 1.0, &sign);
}

// Every field of the result from the estimates.
template <class Kind>
MlFit complete(const MlRows& rows, double g, double l, MlLine line, double log_likelihood,
               double criterion, int df, int iterations, MlCause cause) {
  MlFit fit = empty_fit(MlStatus::converged, MlCause::none, df);
  const double s = 1.0 - g - l;
  fit.intercept = line.a - line.b * line.center;
  fit.slope = line.b;
  fit.lapse = l;
  fit.gradient = line.b;
  fit.inverse_gradient = 1.0 / line.b;
  fit.iterations = iterations;
  double constant = 0.0, deviance = 0.0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int n = rows.trials[i];
    const int y = rows.positives[i];
    const SigmoidValues v = Kind::values(line.z(rows.levels[i]));
    const double p = g + s * v.cdf;
    const double q = l + s * v.upper;
    constant += log_binomial_coefficient(n, y);
    if (y > 0) deviance += y * std::log(y / (n * p));
    if (n - y > 0) deviance += (n - y) * std::log((n - y) / (n * q));
  }
  fit.log_likelihood = log_likelihood + constant;
  // Each term may be negative; their sum is not, but its rounding may leave
  // it a hair below 0 where the counts are huge.
  fit.deviance = std::max(0.0, 2.0 * deviance);
  fit.p_value = df >= 1 ? chi_squared_upper(fit.deviance, df) : NaN;
  if (cause == MlCause::no_trend || line.b == 0.0) {
    // No trend: the same proportion everywhere, or proportions that rise
    // and fall again so evenly that the best slope is 0.
    fit.status = MlStatus::no_threshold;
    fit.cause = MlCause::no_trend;
    fit.inverse_gradient = NaN;
  } else if (!(criterion > g && criterion < 1.0 - l)) {
    fit.status = MlStatus::no_threshold;
    fit.cause = MlCause::criterion_outside;
  } else {
    fit.threshold = line.center + (Kind::quantile((criterion - g) / s) - line.a) / line.b;
  }
  return fit;
}

template <class Kind>
MlFit fit_model(const MlRows& rows, const MlModel& model, double criterion, int df) {
  const double g = model.guess;
  const double tolerance = 1e-20 + 1e-24 * rows.total_trials;
  const double l0 = model.fit_lapse ? 0.0 : model.lapse;

  const MlCause cause = ml_cause_from_counts(rows, g, l0);
  if (cause != MlCause::none) return empty_fit(MlStatus::no_finite_maximum, cause, df);
  if (equal_proportions(rows)) {
    const MlLine line = ml_level_line<Kind>(rows, g, l0);
    return complete<Kind>(rows, g, l0, line, ml_evaluate<Kind>(rows, g, l0, line).log_likelihood,
                          criterion, df, 0, MlCause::no_trend);
  }

  if (!model.fit_lapse) {
    const MlLineFit fit =
        ml_fit_line<Kind>(rows, g, l0, ml_start_line<Kind>(rows, g, l0), tolerance);
    if (fit.verdict == MlVerdict::step_function) {
      MlFit result = empty_fit(MlStatus::no_finite_maximum, fit.cause, df);
      result.iterations = fit.iterations;
      return result;
    }
    if (fit.verdict == MlVerdict::not_converged) {
      MlFit result = empty_fit(MlStatus::not_converged, MlCause::none, df);
      result.iterations = fit.iterations;
      return result;
    }
    return complete<Kind>(rows, g, l0, fit.line, fit.at.log_likelihood, criterion, df,
                          fit.iterations, MlCause::none);
  }

  MlLapseProfile<Kind> profile(rows, g, tolerance);
  const MlProfilePoint best = ml_maximise_profile(profile, tolerance);
  if (!best.finite) {
    MlFit result = empty_fit(best.cause == MlCause::none ? MlStatus::not_converged
                                                         : MlStatus::no_finite_maximum,
                             best.cause, df);
    result.iterations = profile.iterations();
    return result;
  }
  return complete<Kind>(rows, g, best.lapse, best.fit.line, best.fit.at.log_likelihood,
                        criterion, df, profile.iterations(), MlCause::none);
}

bool valid(std::span<const float> levels, std::span<const int> trials,
           std::span<const int> positives, const MlModel& model, double criterion) {
  if (levels.empty() || levels.size() != trials.size() || levels.size() != positives.size())
    return false;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (!std::isfinite(levels[i]) || trials[i] < 1 || positives[i] < 0 ||
        positives[i] > trials[i])
      return false;
  }
  if (!ml_has_kind(model.sigmoid, MlSigmoidKinds{})) return false;
  const double g = model.guess;
  if (!(g >= 0.0 && g < 1.0)) return false;
  if (model.fit_lapse) {
    if (!(g + ML_LAPSE_MAX < 1.0)) return false;
  } else if (!(model.lapse >= 0.0 && g + model.lapse < 1.0)) {
    return false;
  }
  return std::isfinite(criterion);
}

}  // namespace

MlFit ml_fit(std::span<const float> levels, std::span<const int> trials,
             std::span<const int> positives, const MlModel& model, double criterion) {
  const int df = static_cast<int>(levels.size()) - (model.fit_lapse ? 3 : 2);
  if (!valid(levels, trials, positives, model, criterion))
    return empty_fit(MlStatus::invalid_input, MlCause::none, df);
  double sum = 0.0, total = 0.0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    sum += levels[i];
    total += trials[i];
  }
  const MlRows rows{levels, trials, positives, sum / static_cast<double>(levels.size()), total};
  return ml_dispatch_kind(
      model.sigmoid,
      [&]<class Kind>() { return fit_model<Kind>(rows, model, criterion, df); },
      MlSigmoidKinds{});
}
