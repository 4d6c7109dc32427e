// The maximum of the likelihood of
//
//   P(x) = g + (1 - g - l) F(a + b x)
//
// over the rates where the guess rate g is fitted (a yes/no task whose
// false alarms are not known in advance) or tied to the lapse rate (the
// equal-asymptote model, g = l = r, as psignifit and Palamedes offer it):
// the profile log-likelihood, the maximum over (a, b) at each point of the
// rates (line_fit.h), maximised over the rates' box by their values alone:
// - one free rate (r, or g at a fixed lapse rate): Brent's minimisation of
//   -profile (R. P. Brent, 1973, Algorithms for Minimization without
//   Derivatives, Prentice-Hall, chapter 5), compared with both bounds;
// - two free rates (g and l): the simplex method of Nelder and Mead
//   (nelder_mead.h) within the box, from the best node of a grid of
//   RATE_GRID x RATE_GRID points over it (a refit's from the rates that
//   generated its data, its first steps a tenth of the grid's), compared
//   with the box's corners.
// Each fit of (a, b) starts from the last converged line.  Where the data at
// a point of the rates have no finite maximum over (a, b) (counts that a
// step fits best), its value is the supremum over the step functions
// (boundary_supremum.h), as in the lapse profile; the estimate has a finite
// maximum only where the best point's fit converged.
//
// Accuracy: the rates to Brent's tolerance (1.5e-8 relative, 1e-10
// absolute) or the simplex's (1e-10 in each rate), where the profile is
// flat to second order, so that the log-likelihood is within rounding of
// its maximum; (a, b) at those rates to the line fit's tolerance.
#ifndef TARNWICK_ML_RATE_SEARCH_H
#define TARNWICK_ML_RATE_SEARCH_H

#include <array>
#include <initializer_list>
#include <cmath>
#include <limits>
#include <span>

#include "ml/boundary_supremum.h"
#include "ml/count_causes.h"
#include "ml/fit_rows.h"
#include "ml/line_evaluation.h"
#include "ml/line_fit.h"
#include "ml/ml_fit.h"
#include "numerics/brent_minimum.h"
#include "numerics/nelder_mead.h"

namespace tarnwick {

// Nodes of the starting grid of a two-rate search, in each rate.
constexpr int RATE_GRID = 5;
constexpr double RATE_RELATIVE_TOLERANCE = 1.4901161193847656e-08;
constexpr double RATE_ABSOLUTE_TOLERANCE = 1e-10;
constexpr int RATE_MOST_EVALUATIONS = 2000;

// One point of the profile over the rates.
struct MlRatePoint {
  double guess = 0.0, lapse = 0.0;
  double value = -std::numeric_limits<double>::infinity();
  bool finite = false;
  MlCause cause = MlCause::none;
  MlLineFit fit{};
};

template <class Kind>
class MlRateProfile {
 public:
  MlRateProfile(const MlRows& rows, double tolerance, MlLine warm)
      : rows_(rows), tolerance_(tolerance), warm_(warm) {}

  MlRatePoint at(double g, double l) {
    MlRatePoint point;
    point.guess = g;
    point.lapse = l;
    if (!(g + l < 1.0)) return point;
    const MlCause counts = ml_cause_from_counts(rows_, g, l);
    if (counts != MlCause::none) {
      point.value = ml_boundary_supremum(rows_, g, l).value;
      point.cause = counts;
      return point;
    }
    point.fit = ml_fit_line<Kind>(rows_, g, l, warm_, tolerance_);
    iterations_ += point.fit.iterations;
    point.value = point.fit.at.log_likelihood;
    if (point.fit.verdict == MlVerdict::converged) {
      point.finite = true;
      warm_ = point.fit.line;
    } else {
      point.cause =
          point.fit.verdict == MlVerdict::step_function ? point.fit.cause : MlCause::none;
    }
    return point;
  }

  int iterations() const { return iterations_; }

 private:
  const MlRows& rows_;
  double tolerance_;
  MlLine warm_;
  int iterations_ = 0;
};

// The better of two points, the first on a tie (a NaN value is no better).
inline const MlRatePoint& ml_better_rates(const MlRatePoint& a, const MlRatePoint& b) {
  return b.value > a.value ? b : a;
}

// The best point of the rates for the model: its guess rate fitted within
// [0, guess_high] (and its lapse rate fixed, or fitted within its bounds),
// or both asymptotes one rate within the lapse rate's bounds.
template <class Kind>
MlRatePoint ml_search_rates(MlRateProfile<Kind>& profile, const MlModel& model,
                            double start_guess = -1.0, double start_lapse = -1.0) {
  const BrentTolerance tolerance{RATE_RELATIVE_TOLERANCE, RATE_ABSOLUTE_TOLERANCE};
  // One free rate t in [low, high], the point of the rates at t given by
  // point_at.
  auto one_rate = [&](double low, double high, auto point_at) {
    const MlRatePoint lower = point_at(low);
    const MlRatePoint upper = point_at(high);
    const double first = brent_first_point(low, high);
    MlRatePoint best = point_at(first);
    BrentState state = brent_start(low, high, first, -best.value);
    while (!brent_converged(state, tolerance)) {
      const double u = brent_next_point(&state, tolerance);
      MlRatePoint next = point_at(u);
      if (brent_take(&state, u, -next.value)) best = next;
    }
    return ml_better_rates(ml_better_rates(best, lower), upper);
  };
  if (model.equal_asymptotes)
    return one_rate(model.lapse_low, model.lapse_high,
                    [&](double r) { return profile.at(r, r); });
  if (!model.fit_lapse)
    return one_rate(0.0, model.guess_high,
                    [&](double g) { return profile.at(g, model.lapse); });

  // Both rates: the best node of a grid, the simplex from there, the
  // corners.
  const std::array<double, 2> low{0.0, model.lapse_low};
  const std::array<double, 2> high{model.guess_high, model.lapse_high};
  MlRatePoint best;
  const bool started = start_guess >= low[0] && start_guess <= high[0] &&
                       start_lapse >= low[1] && start_lapse <= high[1];
  if (started) {
    best = profile.at(start_guess, start_lapse);
  } else {
    for (int i = 0; i < RATE_GRID; ++i)
      for (int j = 0; j < RATE_GRID; ++j) {
        const double g = low[0] + (high[0] - low[0]) * (i + 0.5) / RATE_GRID;
        const double l = low[1] + (high[1] - low[1]) * (j + 0.5) / RATE_GRID;
        best = ml_better_rates(best, profile.at(g, l));
      }
  }
  std::array<double, 2> x{best.guess, best.lapse};
  const double scale = started ? 0.1 : 1.0;
  const std::array<double, 2> step{scale * (high[0] - low[0]) / RATE_GRID,
                                   scale * (high[1] - low[1]) / RATE_GRID};
  const std::array<double, 2> x_tolerance{RATE_ABSOLUTE_TOLERANCE, RATE_ABSOLUTE_TOLERANCE};
  nelder_mead(
      [&](std::span<const double> v) {
        const MlRatePoint p = profile.at(v[0], v[1]);
        if (p.value > best.value) best = p;
        return std::isnan(p.value) ? std::numeric_limits<double>::infinity() : -p.value;
      },
      x, step, low, high, x_tolerance, 0.0, RATE_MOST_EVALUATIONS);
  for (const double g : {low[0], high[0]})
    for (const double l : {low[1], high[1]})
      best = ml_better_rates(best, profile.at(g, l));
  return best;
}

}  // namespace tarnwick

#endif
