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
#include "distributions/log_gamma.h"
#include "ml/ml_fit.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdint>
#include <limits>

#include "distributions/chi_squared.h"
#include "ml/bias_reduction.h"
#include "ml/count_causes.h"
#include "ml/fit_rows.h"
#include "ml/joint_fit.h"
#include "ml/lapse_profile.h"
#include "ml/line_evaluation.h"
#include "ml/line_fit.h"
#include "ml/rate_search.h"
#include "ml/sigmoid_kinds.h"
#include "ml/start_line.h"

namespace tarnwick {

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
  return {status, cause, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, df, NaN, 0, NaN, NaN, NaN};
}

// A level's term of the log-likelihood of the saturated model, without the
// binomial coefficient: y log(y/n) + (n - y) log((n - y)/n).
double saturated_term(int y, int n) {
  double value = 0.0;
  if (y > 0) value += y * std::log(static_cast<double>(y) / n);
  if (n - y > 0) value += (n - y) * std::log(static_cast<double>(n - y) / n);
  return value;
}

double saturated_log_likelihood(const MlRows& rows) {
  double value = 0.0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    value += saturated_term(rows.positives[i], rows.trials[i]);
  return value;
}

// 2 (saturated - fitted log-likelihood).  Each level's term is at least 0;
// the difference of the sums may round a hair below 0 where the counts are
// huge and the fit exact.
double deviance_from(double saturated, double log_likelihood) {
  return std::max(0.0, 2.0 * (saturated - log_likelihood));
}

double deviance_of(const MlRows& rows, double log_likelihood) {
  return deviance_from(saturated_log_likelihood(rows), log_likelihood);
}


// The estimates of one fit, before the fields of its result are formed.
struct Estimate {
  MlStatus status;  // converged, no_finite_maximum or not_converged
  MlCause cause;    // why not finite; no_trend for equal proportions
  MlLine line;
  double guess;
  double lapse;
  double log_likelihood;  // without the binomial coefficients
  int iterations;
};

// The maximum of the likelihood, from the starting lines or, given start,
// from that line (and for a fitted lapse rate, its profile from there).
template <class Kind>
Estimate estimate(const MlRows& rows, const MlModel& model, const MlLine* start,
                  double start_lapse, double start_guess = 0.0) {
  // The rates where the counts are judged and a common proportion is
  // fitted: the lower bounds of fitted ones.
  const double g = model.equal_asymptotes ? model.lapse_low : model.fit_guess ? 0.0 : model.guess;
  const double tolerance = 1e-20 + 1e-24 * rows.total_trials;
  const double l0 = model.fit_lapse || model.equal_asymptotes ? model.lapse_low : model.lapse;
  Estimate e{MlStatus::no_finite_maximum, MlCause::none, {NaN, NaN, NaN}, g, l0, NaN, 0};

  e.cause = ml_cause_from_counts(rows, g, l0);
  if (model.bias_reduction != MlBiasReduction::none && e.cause == MlCause::separation)
    e.cause = MlCause::none;
  if (e.cause != MlCause::none) return e;
  if (equal_proportions(rows)) {
    e.status = MlStatus::converged;
    e.cause = MlCause::no_trend;
    e.line = ml_level_line<Kind>(rows, g, l0);
    e.log_likelihood = ml_evaluate<Kind>(rows, g, l0, e.line).log_likelihood;
    return e;
  }

  if (model.fit_guess || model.equal_asymptotes) {
    MlRateProfile<Kind> profile(rows, tolerance, start ? *start : ml_start_line<Kind>(rows, g, l0));
    // A refit's two-rate search starts at the generating rates.
    const MlRatePoint best = start ? ml_search_rates(profile, model, start_guess, start_lapse)
                                   : ml_search_rates(profile, model);
    e.iterations = profile.iterations();
    if (!best.finite) {
      e.status = best.cause == MlCause::none ? MlStatus::not_converged : MlStatus::no_finite_maximum;
      e.cause = best.cause;
      return e;
    }
    e.status = MlStatus::converged;
    e.line = best.fit.line;
    e.guess = best.guess;
    e.lapse = best.lapse;
    e.log_likelihood = best.fit.at.log_likelihood;
    return e;
  }

  if (model.bias_reduction != MlBiasReduction::none) {
    // From the given start (a refit's generating line), else from the
    // maximum of the likelihood where it is finite, else from the line
    // through every level; from that line where another start fails; and
    // by brackets near either line where both fail.  Every line about the
    // mean level, the centre in which median bias reduction is defined.
    // The start through every level, formed once and only where needed (a
    // refit from its generating fit seldom needs it).
    std::optional<MlLine> every_level;
    auto every_level_start = [&]() -> const MlLine& {
      if (!every_level) every_level = ml_bias_reduction_start<Kind>(rows, g, l0);
      return *every_level;
    };
    MlLine from;
    if (start) {
      from = *start;
    } else {
      MlModel plain = model;
      plain.bias_reduction = MlBiasReduction::none;
      const Estimate maximum = estimate<Kind>(rows, plain, nullptr, 0.0);
      from = maximum.status == MlStatus::converged ? maximum.line : every_level_start();
    }
    from = MlLine{from.a + from.b * (rows.center - from.center), from.b, rows.center};
    const bool median = model.bias_reduction == MlBiasReduction::median;
    MlBiasReducedLine fit = ml_bias_reduced_line<Kind>(rows, g, l0, from, tolerance, median);
    int iterations = 0;
    if (!fit.converged) {
      iterations += fit.iterations;
      fit = ml_bias_reduced_line<Kind>(rows, g, l0, every_level_start(), tolerance, median);
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (fit.converged) break;
      const MlLine near = attempt == 0 ? from : every_level_start();
      // The root by brackets, polished by the iteration from there; a fit
      // that is replaced adds its iterations once.
      const MlLine found = ml_bias_reduction_by_brackets<Kind>(rows, g, l0, near, median);
      if (std::isfinite(found.a) && std::isfinite(found.b)) {
        iterations += fit.iterations;
        fit = ml_bias_reduced_line<Kind>(rows, g, l0, found, tolerance, median);
      }
    }
    fit.iterations += iterations;
    e.iterations = fit.iterations;
    if (fit.converged) {
      e.status = MlStatus::converged;
      e.line = fit.line;
      e.log_likelihood = fit.log_likelihood;
    } else {
      e.status = MlStatus::not_converged;
    }
    return e;
  }

  if (!model.fit_lapse) {
    const MlLineFit fit = start ? ml_fit_line<Kind, true>(rows, g, l0, *start, tolerance)
                                : ml_fit_line<Kind>(rows, g, l0, ml_start_line<Kind>(rows, g, l0),
                                                    tolerance);
    e.iterations = fit.iterations;
    if (fit.verdict == MlVerdict::step_function) {
      e.cause = fit.cause;
    } else if (fit.verdict == MlVerdict::not_converged) {
      e.status = MlStatus::not_converged;
    } else {
      e.status = MlStatus::converged;
      e.line = fit.line;
      e.log_likelihood = fit.at.log_likelihood;
    }
    return e;
  }

  if (start) {
    // A refit: Newton's method in (a, b, l) from the generating point, the
    // profile only where that fails.
    const MlJointFit joint = ml_fit_joint<Kind>(rows, g, *start, start_lapse, tolerance,
                                                model.lapse_low, model.lapse_high);
    e.iterations = joint.iterations;
    if (joint.converged) {
      e.status = MlStatus::converged;
      e.line = joint.line;
      e.lapse = joint.lapse;
      e.log_likelihood = joint.log_likelihood;
      return e;
    }
  }
  MlLapseProfile<Kind> profile(rows, g, tolerance,
                               start ? *start : ml_start_line<Kind>(rows, g, l0));
  const MlProfilePoint best =
      ml_maximise_profile(profile, tolerance, model.lapse_low, model.lapse_high);
  e.iterations += profile.iterations();
  if (!best.finite) {
    e.status = best.cause == MlCause::none ? MlStatus::not_converged : MlStatus::no_finite_maximum;
    e.cause = best.cause;
    return e;
  }
  e.status = MlStatus::converged;
  e.line = best.fit.line;
  e.lapse = best.lapse;
  e.log_likelihood = best.fit.at.log_likelihood;
  return e;
}

// The status, threshold, gradient and inverse gradient of a fit with
// estimates into result.
template <class Kind>
void threshold_and_gradients(const Estimate& e, double criterion, MlFit* result) {
  const double g = e.guess;
  const double s = 1.0 - g - e.lapse;
  result->status = MlStatus::converged;
  result->cause = MlCause::none;
  result->gradient = e.line.b;
  result->inverse_gradient = 1.0 / e.line.b;
  if (e.cause == MlCause::no_trend || e.line.b == 0.0) {
    // No trend: the same proportion everywhere, or proportions that rise
    // and fall again so evenly that the best slope is 0.
    result->status = MlStatus::no_threshold;
    result->cause = MlCause::no_trend;
    result->inverse_gradient = NaN;
  } else if (!(criterion > g && criterion < 1.0 - e.lapse)) {
    result->status = MlStatus::no_threshold;
    result->cause = MlCause::criterion_outside;
  } else {
    result->threshold =
        e.line.center + (Kind::quantile((criterion - g) / s) - e.line.a) / e.line.b;
  }
}

// Every field of the result from the estimates.
template <class Kind>
MlFit complete(const MlRows& rows, const Estimate& e, double criterion, int df) {
  MlFit fit = empty_fit(e.status, e.cause, df);
  fit.iterations = e.iterations;
  if (e.status != MlStatus::converged) return fit;
  const double l = e.lapse;
  const MlLine line = e.line;
  fit.intercept = line.a - line.b * line.center;
  fit.slope = line.b;
  fit.lapse = l;
  fit.guess = e.guess;
  fit.center = line.center;
  fit.center_z = line.a;
  double constant = 0.0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    constant += log_binomial_coefficient(rows.trials[i], rows.positives[i]);
  fit.log_likelihood = e.log_likelihood + constant;
  fit.deviance = deviance_of(rows, e.log_likelihood);
  fit.p_value = df >= 1 ? chi_squared_upper(fit.deviance, df) : NaN;
  threshold_and_gradients<Kind>(e, criterion, &fit);
  return fit;
}

bool valid(std::span<const double> levels, std::span<const int> trials,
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
  if (model.equal_asymptotes)
    return model.bias_reduction == MlBiasReduction::none && model.lapse_low >= 0.0 &&
           model.lapse_low < model.lapse_high && model.lapse_high < 0.5 &&
           std::isfinite(criterion);
  if (model.fit_guess &&
      (model.bias_reduction != MlBiasReduction::none || !(model.guess_high > 0.0) ||
       !((model.fit_lapse ? model.lapse_high : model.lapse) + model.guess_high < 1.0)))
    return false;
  if (model.fit_lapse) {
    if (model.bias_reduction != MlBiasReduction::none ||
        !(model.lapse_low >= 0.0 && model.lapse_low < model.lapse_high &&
          g + model.lapse_high < 1.0))
      return false;
  } else if (!(model.lapse >= 0.0 && g + model.lapse < 1.0)) {
    return false;
  }
  return std::isfinite(criterion);
}

// The most entries of the table of saturated terms.
constexpr std::size_t MOST_SATURATED_ENTRIES = std::size_t{1} << 20;
// The Fisher step from the generating line is taken when its decrement is
// at most this (within 5 standard errors); beyond, the refit starts at the
// generating line itself.
constexpr double MOST_START_DECREMENT = 25.0;

MlRows rows_of(std::span<const double> levels, std::span<const int> trials,
               std::span<const int> positives) {
  double sum = 0.0, total = 0.0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    sum += levels[i];
    total += trials[i];
  }
  return {levels, trials, positives, sum / static_cast<double>(levels.size()), total};
}


}  // namespace

int ml_parameters(const MlModel& model) {
  if (model.equal_asymptotes) return 3;
  return 2 + (model.fit_lapse ? 1 : 0) + (model.fit_guess ? 1 : 0);
}

MlFit ml_fit(std::span<const double> levels, std::span<const int> trials,
             std::span<const int> positives, const MlModel& model, double criterion) {
  const int df = static_cast<int>(levels.size()) - ml_parameters(model);
  if (!valid(levels, trials, positives, model, criterion))
    return empty_fit(MlStatus::invalid_input, MlCause::none, df);
  const MlRows rows = rows_of(levels, trials, positives);
  return ml_dispatch_kind(
      model.sigmoid,
      [&]<class Kind>() {
        return complete<Kind>(rows, estimate<Kind>(rows, model, nullptr, 0.0), criterion, df);
      },
      MlSigmoidKinds{});
}


MlRefitStart ml_refit_start(std::span<const double> levels, std::span<const int> trials,
                            const MlModel& model, const MlFit& fit) {
  MlRefitStart start{};
  start.usable = std::isfinite(fit.center_z) && std::isfinite(fit.slope) &&
                 std::isfinite(fit.center) && std::isfinite(fit.lapse) &&
                 std::isfinite(fit.guess) &&
                 levels.size() == trials.size() && ml_has_kind(model.sigmoid, MlSigmoidKinds{});
  if (!start.usable) return start;
  start.center = fit.center;
  start.center_z = fit.center_z;
  start.slope = fit.slope;
  start.lapse = fit.lapse;
  start.guess = fit.guess;
  const double g = fit.guess, l = fit.lapse, s = 1.0 - g - l;
  const MlLine line{fit.center_z, fit.slope, fit.center};
  start.expected_count.resize(levels.size());
  start.score_factor.resize(levels.size());
  double aa = 0.0, ab = 0.0, bb = 0.0;
  ml_dispatch_kind(
      model.sigmoid,
      [&]<class Kind>() {
        for (std::size_t i = 0; i < levels.size(); ++i) {
          const SigmoidValues v = Kind::values(line.z(levels[i]));
          const double p = g + s * v.cdf, q = l + s * v.upper, dp = s * v.density;
          const double factor = p > 0.0 && q > 0.0 ? dp / (p * q) : 0.0;
          const double x = static_cast<double>(levels[i]) - line.center;
          const double w = trials[i] * factor * dp;
          start.expected_count[i] = trials[i] * p;
          start.score_factor[i] = factor;
          aa += w;
          ab += w * x;
          bb += w * x * x;
        }
        return 0;
      },
      MlSigmoidKinds{});
  start.information_aa = aa;
  start.information_ab = ab;
  start.information_bb = bb;
  std::size_t entries = 0;
  for (const int n : trials) entries += static_cast<std::size_t>(n < 0 ? 0 : n) + 1;
  if (entries <= MOST_SATURATED_ENTRIES) {
    start.saturated.reserve(entries);
    for (const int n : trials) {
      start.saturated_first.push_back(start.saturated.size());
      for (int y = 0; y <= n; ++y) start.saturated.push_back(saturated_term(y, n));
    }
  }
  return start;
}

MlRefit ml_refit(std::span<const double> levels, std::span<const int> trials,
                 std::span<const int> positives, const MlModel& model, double criterion,
                 const MlRefitStart& start) {
  MlRefit refit{MlStatus::invalid_input, NaN, NaN, NaN, NaN, NaN, NaN};
  if (!valid(levels, trials, positives, model, criterion)) return refit;
  const MlRows rows = rows_of(levels, trials, positives);
  const bool usable = start.usable && start.expected_count.size() == levels.size();
  MlLine line{start.center_z, start.slope, start.center};
  double saturated = 0.0;
  const bool tabled = usable && start.saturated_first.size() == levels.size();
  if (usable) {
    // One step of Fisher scoring from the generating line.
    double score_a = 0.0, score_b = 0.0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const double u = (positives[i] - start.expected_count[i]) * start.score_factor[i];
      score_a += u;
      score_b += u * (static_cast<double>(levels[i]) - start.center);
      if (tabled) saturated += start.saturated[start.saturated_first[i] + positives[i]];
    }
    const double aa = start.information_aa, ab = start.information_ab,
                 bb = start.information_bb;
    const double det = aa * bb - ab * ab;
    const double da = (bb * score_a - ab * score_b) / det;
    const double db = (aa * score_b - ab * score_a) / det;
    const double decrement = score_a * da + score_b * db;
    if (aa > 0 && bb > 0 && det > 1e-15 * aa * bb && decrement <= MOST_START_DECREMENT) {
      line.a += da;
      line.b += db;
    }
  }
  if (!tabled) saturated = saturated_log_likelihood(rows);
  return ml_dispatch_kind(
      model.sigmoid,
      [&]<class Kind>() {
        const Estimate e =
            estimate<Kind>(rows, model, usable ? &line : nullptr, start.lapse, start.guess);
        refit.status = e.status;
        if (e.status != MlStatus::converged) return refit;
        MlFit fit = empty_fit(e.status, e.cause, 0);
        threshold_and_gradients<Kind>(e, criterion, &fit);
        refit.status = fit.status;
        refit.threshold = fit.threshold;
        refit.gradient = fit.gradient;
        refit.inverse_gradient = fit.inverse_gradient;
        refit.guess = e.guess;
        refit.lapse = e.lapse;
        refit.deviance = deviance_from(saturated, e.log_likelihood);
        return refit;
      },
      MlSigmoidKinds{});
}

}  // namespace tarnwick
