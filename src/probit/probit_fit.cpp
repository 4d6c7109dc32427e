// Maximum-likelihood probit fit by the classical iteration of probit
// analysis: working probits z = (p - P)/d + Y with weights n d^2 / (P (1 - P)),
// regressed on level until the threshold and 1/slope settle
// (D. J. Finney, Probit Analysis, 3rd ed., Cambridge University Press, 1971).
//
// The iteration starts from the unit-weight line through the probits of the
// observed proportions and has no step control, so on some data it
// oscillates and ends unconverged.
//
// The iteration is written once, over an arithmetic: the reference, which
// evaluates every expression in long double as its rounding rules state,
// and the fast one, which gives the same floats by way of double where
// that provably rounds alike.
#include "probit/probit_fit.h"

#include <cmath>
#include <limits>

#include "probit/exact_sum.h"
#include "probit/normal.h"
#include "probit/probit_regression.h"
#include "probit/probit_scale.h"
#include "records/limits.h"

namespace tarnwick {

namespace {
using ld = long double;

constexpr int MAX_ITERATIONS = 50;
// Change in threshold and in 1/slope below which the fit has settled.
constexpr double TOLERANCE = 0.0001;
// Starting value of the previous threshold and 1/slope: far from any result.
constexpr float FAR_AWAY = -3.37e38f;

// The weight of a level, d*d*n / ((1 - P)*P), formed in extended precision
// and rounded once.
float working_weight_reference(float d, int n, float p) {
  return static_cast<float>(static_cast<ld>(d) * d * n / ((1.0L - p) * p));
}
float working_weight(float d, int n, float p) {
  const double w = static_cast<double>(d) * d * n / ((1.0 - p) * p);
  return float_within(w, std::fabs(w) * DOUBLE_ERRORS,
                      [=] { return working_weight_reference(d, n, p); });
}

// The working probit of a level, (o - P)/d + Y, formed in extended precision
// and rounded once (before the bound).
float working_probit_reference(float o, float p, float d, float y) {
  return static_cast<float>((static_cast<ld>(o) - p) / d + y);
}
float working_probit(float o, float p, float d, float y) {
  const double q = (static_cast<double>(o) - p) / d;
  const double s = q + y;
  return float_within(s, (std::fabs(q) + std::fabs(s)) * DOUBLE_ERRORS,
                      [=] { return working_probit_reference(o, p, d, y); });
}

struct ReferenceArithmetic {
  static float line(const ProbitLine& l, float x) { return line_at_reference(l, x); }
  static void cdf_and_density(int count, const float* y, float* p, float* d) {
    for (int i = 0; i < count; ++i) {
      p[i] = normal_cdf_reference(y[i]);
      d[i] = normal_density_reference(y[i]);
    }
  }
  static float weight(float d, int n, float p) { return working_weight_reference(d, n, p); }
  static float probit(float o, float p, float d, float y) {
    return working_probit_reference(o, p, d, y);
  }
  static RegressionStatus regression(std::span<const float> x, std::span<const float> z,
                                     std::span<const float> w, float criterion,
                                     RegressionResult* r) {
    return probit_regression_reference(x, z, w, criterion, r);
  }
};

struct FastArithmetic {
  static float line(const ProbitLine& l, float x) { return line_at(l, x); }
  static void cdf_and_density(int count, const float* y, float* p, float* d) {
    normal_cdf_many(count, y, p, d);
  }
  static float weight(float d, int n, float p) { return working_weight(d, n, p); }
  static float probit(float o, float p, float d, float y) { return working_probit(o, p, d, y); }
  static RegressionStatus regression(std::span<const float> x, std::span<const float> z,
                                     std::span<const float> w, float criterion,
                                     RegressionResult* r) {
    return probit_regression(x, z, w, criterion, r);
  }
};

// TRACED: the fit also keeps its course for a trace; the untraced form,
// which the serial loop and the reports use, does not pay for it.
template <class Arithmetic, bool TRACED>
FitStatus fit(const FitData& data, float criterion, FitOutcome* record, FitTrace* trace) {
  const int count = static_cast<int>(data.levels.size());
  float probit[NLEVEL];     // working probits
  float weight[NLEVEL];
  float predictor[NLEVEL];  // the line at each level
  float fitted[NLEVEL];     // normal_cdf of the predictor
  float density[NLEVEL];    // normal_density of the predictor
  const std::span<const float> z(probit, count), w(weight, count);
  for (int i = 0; i < count; ++i) weight[i] = 1.0f;

  const float nan = std::numeric_limits<float>::quiet_NaN();
  ProbitLine line{nan, nan};
  float chi = nan;
  int df = count - 2;
  bool wrote_any = false;
  bool read_carried = false;
  int regressions = 0;
  // A regression that writes gives the working line, chi-squared and df,
  // and the record's threshold and inverse gradient.
  auto regress = [&](std::span<const float> probits) {
    RegressionResult r;
    if constexpr (TRACED) ++regressions;
    const RegressionStatus status = Arithmetic::regression(data.levels, probits, w, criterion, &r);
    if (status == RegressionStatus::line) {
      line = r.line;
      chi = r.chi_squared;
      df = r.df;
      record->threshold = r.threshold;
      record->inverse_gradient = r.inverse_gradient;
      wrote_any = true;
    }
    return status;
  };

  // Without a line from the unit-weight regression (no weight, or no trend
  // in the probits) the iteration starts from the flat line at probit 0.
  if (regress(data.probits) != RegressionStatus::line) line = ProbitLine{0.0f, 0.0f};

  float previous_threshold = FAR_AWAY;
  float previous_inverse_gradient = FAR_AWAY;
  FitStatus status = FitStatus::not_converged;
  for (int iteration = 0; iteration < MAX_ITERATIONS; ++iteration) {
    for (int i = 0; i < count; ++i) predictor[i] = Arithmetic::line(line, data.levels[i]);
    Arithmetic::cdf_and_density(count, predictor, fitted, density);
    for (int i = 0; i < count; ++i) {
      const float y = predictor[i], p = fitted[i], d = density[i];
      weight[i] = Arithmetic::weight(d, data.trials[i], p);
      probit[i] = clamp_deviate(Arithmetic::probit(data.proportions[i], p, d, y));
    }
    if (regress(z) == RegressionStatus::no_weight) {
      status = FitStatus::not_converged;
      continue;
    }
    if constexpr (TRACED) read_carried = read_carried || !wrote_any;
    if (std::fabs(static_cast<ld>(record->threshold) - previous_threshold) < TOLERANCE &&
        std::fabs(static_cast<ld>(record->inverse_gradient) - previous_inverse_gradient) <
            TOLERANCE) {
      status = FitStatus::converged;
      break;
    }
    previous_threshold = record->threshold;
    previous_inverse_gradient = record->inverse_gradient;
    status = FitStatus::not_converged;
  }

  if (!wrote_any) {
    // No regression gave a line: there is no estimate to report.
    record->threshold = nan;
    record->inverse_gradient = nan;
    line = ProbitLine{nan, nan};
    chi = nan;
    status = FitStatus::no_estimate;
  }
  record->line = line;
  record->chi_squared = chi;
  record->df = df;
  record->status = status;
  if constexpr (TRACED) *trace = FitTrace{read_carried, regressions};
  return status;
}

// The observed proportions and their probits of counts of positives.
struct Observed {
  float proportions[NLEVEL];
  float probits[NLEVEL];
  explicit Observed(std::span<const int> trials, std::span<const int> positives) {
    for (std::size_t i = 0; i < trials.size(); ++i) {
      const ObservedPoint o = observed_point(positives[i], trials[i]);
      proportions[i] = o.proportion;
      probits[i] = o.probit;
    }
  }
};
}  // namespace

FitOutcome empty_fit_outcome() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  return FitOutcome{{nan, nan}, nan, 0, nan, nan, FitStatus::no_estimate};
}

FitStatus probit_fit_observed(const FitData& data, float criterion, FitOutcome* record,
                              FitTrace* trace) {
  return trace ? fit<FastArithmetic, true>(data, criterion, record, trace)
               : fit<FastArithmetic, false>(data, criterion, record, nullptr);
}

FitStatus probit_fit(std::span<const float> levels, std::span<const int> trials,
                     std::span<const int> positives, float criterion, FitOutcome* record) {
  const Observed o(trials, positives);
  const std::size_t n = levels.size();
  return fit<FastArithmetic, false>(FitData{levels, trials, {o.proportions, n}, {o.probits, n}},
                                    criterion, record, nullptr);
}

FitStatus probit_fit(const DataSet& set, FitOutcome* record) {
  const std::size_t n = static_cast<std::size_t>(set.level_count);
  return probit_fit(std::span(set.levels.data(), n), std::span(set.trials.data(), n),
                    std::span(set.positives.data(), n), set.criterion, record);
}

FitStatus probit_fit_reference(std::span<const float> levels, std::span<const int> trials,
                               std::span<const int> positives, float criterion,
                               FitOutcome* record) {
  const Observed o(trials, positives);
  const std::size_t n = levels.size();
  return fit<ReferenceArithmetic, false>(
      FitData{levels, trials, {o.proportions, n}, {o.probits, n}}, criterion, record, nullptr);
}

}  // namespace tarnwick
