// The maximum-likelihood fit of (a, b, l) jointly, l the lapse rate held
// within [low, high] (by default [0, ML_LAPSE_MAX]), of
//
//   P(x) = g + (1 - g - l) F(a + b x),
//
// from a point near the maximum: Newton's method on the log-likelihood in
// all three parameters with the observed information (the step halved until
// the log-likelihood does not fall, and cut short where it would take l out
// of its interval), and at a bound of l whose score points out of the
// interval, Newton's method in (a, b) alone: a point that satisfies the
// Karush-Kuhn-Tucker conditions of the bounded problem (J. Nocedal and
// S. J. Wright, 2006, Numerical Optimization, 2nd ed., Springer, chapter
// 12).  One evaluation per iteration, where the lapse profile (lapse_profile.h)
// fits (a, b) to convergence at every lapse rate it tries; but only a local
// maximum near the start, without the profile's comparison with both bounds,
// so the bootstrap's refits, which start at the maximum of the data that
// generated them, use it, and fall back to the profile wherever it fails:
// information not positive definite, no convergence within the iteration
// limit, a line run off towards a step, or an estimate no higher than the
// supremum on the boundary.
//
// Accuracy: the iteration stops when the Newton decrement s' M^-1 s, in the
// parameters that are free, is at most the tolerance given (the fit's
// 1e-20 + 1e-24 N): within 1e-10 standard errors of the maximum.
#ifndef TARNWICK_ML_JOINT_FIT_H
#define TARNWICK_ML_JOINT_FIT_H

#include <cmath>

#include "ml/boundary_supremum.h"
#include "ml/count_causes.h"
#include "ml/fit_rows.h"
#include "ml/line_evaluation.h"
#include "ml/line_fit.h"
#include "ml/ml_fit.h"

namespace tarnwick {

struct MlJointFit {
  bool converged;  // a maximum above the boundary; else the caller falls back
  MlLine line;
  double lapse;
  double log_likelihood;
  int iterations;
};

// The Newton step in (a, b, l) with the observed information, by the
// LDL' factorisation; false where the information is not positive definite
// (or nearly singular).
inline bool ml_joint_step(const MlEvaluation& e, double* da, double* db, double* dl,
                          double* decrement) {
  const double d1 = e.observed_aa;
  if (!(d1 > 0)) return false;
  const double l21 = e.observed_ab / d1, l31 = e.observed_al / d1;
  const double d2 = e.observed_bb - l21 * e.observed_ab;
  if (!(d2 > 1e-8 * e.observed_bb)) return false;
  const double l32 = (e.observed_bl - l31 * e.observed_ab) / d2;
  const double d3 = e.observed_ll - l31 * e.observed_al - l32 * l32 * d2;
  if (!(d3 > 1e-8 * e.observed_ll)) return false;
  // L D L' v = s: forward, diagonal, backward.
  const double f1 = e.score_a;
  const double f2 = e.score_b - l21 * f1;
  const double f3 = e.score_l - l31 * f1 - l32 * f2;
  *dl = f3 / d3;
  *db = f2 / d2 - l32 * *dl;
  *da = f1 / d1 - l21 * *db - l31 * *dl;
  *decrement = e.score_a * *da + e.score_b * *db + e.score_l * *dl;
  return std::isfinite(*decrement);
}

template <class Kind>
MlJointFit ml_fit_joint(const MlRows& rows, double g, MlLine line, double lapse,
                        double tolerance, double low = 0.0, double high = ML_LAPSE_MAX) {
  MlJointFit fit{false, line, std::fmin(std::fmax(lapse, low), high), NAN, 0};
  MlEvaluation at = ml_evaluate<Kind>(rows, g, fit.lapse, fit.line);
  if (!std::isfinite(at.log_likelihood)) return fit;
  while (true) {
    if (ml_far_from_center(at)) {
      fit.line = ml_recentred(fit.line, at);
      at = ml_evaluate<Kind>(rows, g, fit.lapse, fit.line);
    }
    double da, db, dl = 0.0, decrement;
    const bool joint = ml_joint_step(at, &da, &db, &dl, &decrement);
    // At a bound, l stays there while its score or the joint step points out
    // of the interval; (a, b) are fitted there, and the point is a maximum
    // once they have converged with the score of l pointing out.
    const bool at_lower = fit.lapse == low, at_upper = fit.lapse == high;
    const bool outward = (at_lower && at.score_l <= 0.0) || (at_upper && at.score_l >= 0.0);
    const bool held = (at_lower && (outward || !joint || dl < 0.0)) ||
                      (at_upper && (outward || !joint || dl > 0.0));
    if (held) {
      dl = 0.0;
      if (!ml_step_direction(at, &da, &db, &decrement)) return fit;
      if (decrement <= tolerance) {
        if (!outward) return fit;
        break;
      }
    } else {
      if (!joint) return fit;
      if (decrement <= tolerance) break;
    }
    if (fit.iterations == ML_MAX_ITERATIONS) return fit;
    // The step cut short at the bound it would cross.
    double t = 1.0;
    double bound = -1.0;
    if (fit.lapse + dl < low) {
      t = (low - fit.lapse) / dl;
      bound = low;
    } else if (fit.lapse + dl > high) {
      t = (high - fit.lapse) / dl;
      bound = high;
    }
    const double noise = 1e-14 * (std::fabs(at.log_likelihood) + 1.0);
    bool accepted = false;
    for (int halving = 0; halving <= ML_MAX_HALVINGS; ++halving, t *= 0.5) {
      const MlLine trial{fit.line.a + t * da, fit.line.b + t * db, fit.line.center};
      const double l = halving == 0 && bound >= 0.0 ? bound : fit.lapse + t * dl;
      const MlEvaluation e = ml_evaluate<Kind>(rows, g, l, trial);
      if (e.log_likelihood >= at.log_likelihood - noise) {
        fit.line = trial;
        fit.lapse = l;
        at = e;
        accepted = true;
        break;
      }
    }
    ++fit.iterations;
    if (!accepted || !at.two_graded_levels) return fit;
  }
  fit.log_likelihood = at.log_likelihood;
  if (!at.two_graded_levels) return fit;
  // A point of the bounded problem is no maximum where the counts at its
  // lapse rate have none, or where a step on the boundary is as high.
  if (ml_cause_from_counts(rows, g, fit.lapse) != MlCause::none) return fit;
  const MlBoundary boundary = ml_boundary_supremum(rows, g, fit.lapse);
  const double noise = 1e-12 * (std::fabs(boundary.value) + 1.0);
  fit.converged = !(at.log_likelihood <= boundary.value + noise);
  return fit;
}

}  // namespace tarnwick

#endif
