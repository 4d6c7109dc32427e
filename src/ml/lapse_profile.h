// The maximum over a fitted lapse rate l in [low, high] (by default
// [0, ML_LAPSE_MAX]) of the profile
// log-likelihood of
//
//   P(x) = g + (1 - g - l) F(a + b x),
//
// the maximum over (a, b) at each l (line_fit.h), each fit started from the
// last converged line.  Where every point has a finite maximum over (a, b),
// the derivative of the profile is the score in l there and its curvature
// comes from the information in (a, b, l) (the Schur complement): the signs
// of the derivative at the bounds place the maximum at a bound or bracket an
// interior root, which Newton's method finds, with bisection whenever a step
// would leave the bracket (the safeguarded Newton method: Press, Teukolsky,
// Vetterling and Flannery, 2007, Numerical Recipes, 3rd ed., section 9.4).
// Where a point has no finite maximum over (a, b) only the profile's values
// are known: Brent's minimisation of -profile (brent_minimum.h), then Newton
// steps from a finite point.  Either result is compared with both bounds, so
// that an estimate at a bound is the bound itself.
//
// Accuracy: the Newton iteration stops when score^2 / curvature is at most
// the fit's tolerance (as for (a, b), within 1e-10 standard errors) or the
// bracket is a few ulps wide; Brent's search to 1.5e-8 relative and 1e-6
// absolute in l before its Newton polish.
#ifndef TARNWICK_ML_LAPSE_PROFILE_H
#define TARNWICK_ML_LAPSE_PROFILE_H

#include <cmath>
#include <limits>
#include <utility>

#include "ml/boundary_supremum.h"
#include "numerics/brent_minimum.h"
#include "ml/count_causes.h"
#include "ml/fit_rows.h"
#include "ml/line_evaluation.h"
#include "ml/line_fit.h"
#include "ml/ml_fit.h"
#include "ml/rate_search.h"
#include "ml/start_line.h"

namespace tarnwick {

inline constexpr double ML_NAN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double ML_EPSILON = std::numeric_limits<double>::epsilon();

// Steps of the safeguarded Newton iteration in l before it hands over to
// the search by values.
constexpr int ML_MAX_LAPSE_ITERATIONS = 100;
// Newton steps that polish the search by values.
constexpr int ML_MAX_LAPSE_STEPS = 4;
// Brent's tolerances for the lapse rate: relative (the square root of the
// machine epsilon, as Brent advises) and absolute.
constexpr double ML_LAPSE_RELATIVE_TOLERANCE = 1.4901161193847656e-08;
constexpr double ML_LAPSE_ABSOLUTE_TOLERANCE = 1e-6;

// One point of the profile log-likelihood over the lapse rate.
struct MlProfilePoint {
  double lapse;
  double value;  // the maximum, or the supremum when not finite
  bool finite;
  MlCause cause;
  MlLineFit fit;
};

// The profile in l at a fixed guess rate: the profile of the rates
// (rate_search.h) along one line of it.
template <class Kind>
class MlLapseProfile {
 public:
  // The first fit starts from warm.
  MlLapseProfile(const MlRows& rows, double g, double tolerance, MlLine warm)
      : g_(g), rates_(rows, tolerance, warm) {}

  MlProfilePoint at(double l) {
    MlRatePoint point = rates_.at(g_, l);
    return MlProfilePoint{l, point.value, point.finite, point.cause, std::move(point.fit)};
  }

  int iterations() const { return rates_.iterations(); }

 private:
  double g_;
  MlRateProfile<Kind> rates_;
};

// The curvature of the profile log-likelihood in l at a maximum over (a, b):
// minus the Schur complement of the observed information in (a, b), whose
// negative it returns (positive at a maximum of the profile).
inline double ml_profile_information(const MlEvaluation& e) {
  const double det = e.observed_aa * e.observed_bb - e.observed_ab * e.observed_ab;
  if (!(e.observed_aa > 0 && det > 0)) return ML_NAN;
  const double ra = (e.observed_bb * e.observed_al - e.observed_ab * e.observed_bl) / det;
  const double rb = (e.observed_aa * e.observed_bl - e.observed_ab * e.observed_al) / det;
  return e.observed_ll - (e.observed_al * ra + e.observed_bl * rb);
}

// The search for data whose profile has points without a finite maximum
// over (a, b), where only its values are known: Brent's localmin on -profile
// over [low, high], then Newton steps on the profile's derivative from a
// finite point, then the comparison with both bounds.
template <class Kind>
MlProfilePoint ml_search_profile_values(MlLapseProfile<Kind>& profile,
                                        const MlProfilePoint& lower, const MlProfilePoint& upper,
                                        double tolerance) {
  const double low = lower.lapse, high = upper.lapse;
  const BrentTolerance lapse_tolerance{ML_LAPSE_RELATIVE_TOLERANCE, ML_LAPSE_ABSOLUTE_TOLERANCE};
  const double first = brent_first_point(low, high);
  MlProfilePoint best = profile.at(first);
  BrentState state = brent_start(low, high, first, -best.value);
  while (!brent_converged(state, lapse_tolerance)) {
    const double u = brent_next_point(&state, lapse_tolerance);
    MlProfilePoint next = profile.at(u);
    if (brent_take(&state, u, -next.value)) best = next;
  }

  // Newton steps on the derivative of the profile, which at a maximum over
  // (a, b) is the score in l.
  for (int step = 0; step < ML_MAX_LAPSE_STEPS && best.finite; ++step) {
    const double information = ml_profile_information(best.fit.at);
    const double score = best.fit.at.score_l;
    if (!(information > 0) || score * score / information <= tolerance) break;
    const double l = std::fmin(std::fmax(best.lapse + score / information, low), high);
    if (l == best.lapse) break;
    const MlProfilePoint next = profile.at(l);
    const double noise = 1e-14 * (std::fabs(best.value) + 1.0);
    if (!(next.value >= best.value - noise)) break;
    best = next;
  }

  if (lower.value >= best.value && lower.value >= upper.value) return lower;
  if (upper.value >= best.value) return upper;
  return best;
}

// The better of two points, the first on a tie.
inline const MlProfilePoint& ml_better(const MlProfilePoint& a, const MlProfilePoint& b) {
  return b.value > a.value ? b : a;
}

// The maximum of the profile log-likelihood over [bottom, top].  Where
// the profile has a finite maximum over (a, b) at each point, its derivative
// is the score in l there and its curvature comes from the information in
// (a, b, l): the signs of the derivative at the bounds place the maximum at a
// bound or bracket an interior root, which Newton's method finds, with
// bisection whenever a step would leave the bracket (the safeguarded Newton
// method: Press, Teukolsky, Vetterling and Flannery, 2007, Numerical Recipes,
// 3rd ed., section 9.4).  The result is compared with both bounds.  Where a
// point has no finite maximum, the search by values takes over.
template <class Kind>
MlProfilePoint ml_maximise_profile(MlLapseProfile<Kind>& profile, double tolerance,
                                   double bottom = 0.0, double top = ML_LAPSE_MAX) {
  const MlProfilePoint lower = profile.at(bottom);
  const MlProfilePoint upper = profile.at(top);
  if (!lower.finite || !upper.finite)
    return ml_search_profile_values(profile, lower, upper, tolerance);
  const double rise_lower = lower.fit.at.score_l;
  const double rise_upper = upper.fit.at.score_l;
  if (rise_lower <= 0 && rise_upper >= 0) return ml_better(lower, upper);
  if (rise_lower <= 0) return lower;
  if (rise_upper >= 0) return upper;

  // A root of the derivative in (low, high): positive at low, negative at
  // high.  First the secant point.
  double low = bottom, high = top;
  double l = bottom + rise_lower * (top - bottom) / (rise_lower - rise_upper);
  for (int step = 0; step < ML_MAX_LAPSE_ITERATIONS; ++step) {
    const MlProfilePoint point = profile.at(l);
    if (!point.finite) return ml_search_profile_values(profile, lower, upper, tolerance);
    const double rise = point.fit.at.score_l;
    const double information = ml_profile_information(point.fit.at);
    if (rise > 0)
      low = l;
    else
      high = l;
    const bool settled = (information > 0 && rise * rise / information <= tolerance) ||
                         high - low <= 4 * ML_EPSILON * l || rise == 0;
    if (settled) return ml_better(ml_better(point, lower), upper);
    const double newton = l + rise / information;
    l = information > 0 && newton > low && newton < high ? newton : 0.5 * (low + high);
  }
  return ml_search_profile_values(profile, lower, upper, tolerance);
}

}  // namespace tarnwick

#endif
