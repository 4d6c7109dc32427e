// Maximum-likelihood probit fit by the classical iteration of probit
// analysis: working probits z = (p - P)/d + Y with weights n d^2 / (P (1 - P)),
// regressed on level until the threshold and 1/slope settle
// (D. J. Finney, Probit Analysis, 3rd ed., Cambridge University Press, 1971).
//
// The iteration starts from the unit-weight line through the probits of the
// observed proportions and has no step control, so on some data it
// oscillates and ends unconverged (status FIT_NOT_CONVERGED).
#include "probit/probit_fit.h"

#include <cmath>
#include <limits>

#include "probit/exact_sum.h"
#include "probit/normal.h"
#include "probit/probit_regression.h"

namespace {
constexpr int MAX_ITERATIONS = 50;
// Change in threshold and in 1/slope below which the fit has settled.
constexpr double TOLERANCE = 0.0001;
// Starting value of the previous threshold and 1/slope: far from any result.
constexpr float FAR_AWAY = -3.37e38f;
// Bound on the working probits.
constexpr float PROBIT_BOUND = 5.0f;
using ld = long double;
}  // namespace

FitOutcome empty_fit_outcome() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  return FitOutcome{{nan, nan}, nan, 0, nan, nan, FIT_NO_ESTIMATE};
}

int probit_fit(int count, const float* levels, const int* trials,
               const int* positives, float criterion, FitOutcome* outcome) {
  float observed[NLEVEL];
  float probits[NLEVEL];
  for (int i = 0; i < count; ++i) {
    observed[i] = observed_proportion(positives[i], trials[i]);
    probits[i] = inverse_normal(observed[i]);
  }
  return probit_fit_observed(count, levels, trials, observed, probits, criterion, outcome);
}

float observed_proportion(int positives, int trials) {
  return static_cast<float>(static_cast<long double>(positives) / trials);
}

int probit_fit_observed(int count, const float* levels, const int* trials,
                        const float* observed, const float* probits, float criterion,
                        FitOutcome* outcome) {
  float probit[NLEVEL];  // working probits
  float weight[NLEVEL];
  float predictor[NLEVEL];  // linear predictor b * level + a
  float fitted[NLEVEL];     // fitted proportion
  float density[NLEVEL];    // normal density at the predictor
  for (int i = 0; i < count; ++i) weight[i] = 1.0f;

  const float nan = std::numeric_limits<float>::quiet_NaN();
  float a = nan, b = nan, chi = nan;
  int df = count - 2;
  bool wrote = false;

  probit_regression(count, levels, probits, weight, criterion, &a, &b, &chi, &df,
                    &outcome->threshold, &outcome->inverse_gradient, &wrote);
  // Without a line from the unit-weight regression (no weight, or no trend
  // in the probits) the iteration starts from the flat line at probit 0.
  bool wrote_any = wrote;
  if (!wrote) {
    a = 0.0f;
    b = 0.0f;
  }

  float previous_threshold = FAR_AWAY;
  float previous_inverse_gradient = FAR_AWAY;
  int status = FIT_NOT_CONVERGED;

  for (int iteration = 0; iteration < MAX_ITERATIONS; ++iteration) {
    for (int i = 0; i < count; ++i) {
      const float y = sum_of_product(a, b, levels[i]);  // b * level + a
      predictor[i] = y;
    }
    normal_cdf_many(count, predictor, fitted, density);
    for (int i = 0; i < count; ++i) {
      const float y = predictor[i];
      const float p = fitted[i];
      const float d = density[i];
      const int n = trials[i];
      const float o = observed[i];
      // d*d*n / ((1 - p)*p) and (o - p)/d + y, each formed in extended
      // precision and rounded once; computed in double within a bound.
      const double dd = static_cast<double>(d) * d;
      const double w = dd * n / ((1.0 - p) * p);
      weight[i] = float_within(w, std::fabs(w) * DOUBLE_ERRORS, [=] {
        return static_cast<ld>(d) * d * n / ((1.0L - p) * p);
      });
      const double q = (static_cast<double>(o) - p) / d;
      const double s = q + y;
      float z = float_within(s, (std::fabs(q) + std::fabs(s)) * DOUBLE_ERRORS, [=] {
        return (static_cast<ld>(o) - p) / d + y;
      });
      if (z > PROBIT_BOUND) z = PROBIT_BOUND;
      if (z < -PROBIT_BOUND) z = -PROBIT_BOUND;
      probit[i] = z;
    }
    const int rs = probit_regression(count, levels, probit, weight, criterion, &a, &b,
                                     &chi, &df, &outcome->threshold,
                                     &outcome->inverse_gradient, &wrote);
    if (wrote) wrote_any = true;
    if (rs != REGRESSION_OK) {
      status = rs;
      continue;
    }
    if (std::fabs(static_cast<ld>(outcome->threshold) - previous_threshold) < TOLERANCE &&
        std::fabs(static_cast<ld>(outcome->inverse_gradient) - previous_inverse_gradient) <
            TOLERANCE) {
      status = FIT_CONVERGED;
      break;
    }
    previous_threshold = outcome->threshold;
    previous_inverse_gradient = outcome->inverse_gradient;
    status = FIT_NOT_CONVERGED;
  }

  if (!wrote_any) {
    // No regression gave a line: there is no estimate to report.
    outcome->threshold = nan;
    outcome->inverse_gradient = nan;
    a = b = chi = nan;
    status = FIT_NO_ESTIMATE;
  }
  outcome->line = ProbitLine{a, b};
  outcome->chi_squared = chi;
  outcome->df = df;
  outcome->status = status;
  return status;
}
