// The maximum-likelihood fit of the line (a, b) of
//
//   P(x) = g + (1 - g - l) F(a + b x)
//
// at given guess and lapse rates, to binomial data, from a starting line:
// Newton-Raphson on the log-likelihood, with the observed information where
// it is positive definite and the expected (Fisher) information elsewhere,
// so that every step goes uphill, and the step halved until the
// log-likelihood does not fall (as in the fitting of generalized linear
// models: McCullagh and Nelder, 1989, Generalized Linear Models, 2nd ed.,
// Chapman and Hall).  Newton's method is invariant under an affine change
// of the levels, but its rounding is not: where the information lies far
// from the line's centre (a level far from the others, whose F is 0 or 1),
// a and b become collinear, the score cancels and the step is lost, so the
// line is then moved to the centre of the information first.  A line that
// has run off to fewer than two graded levels ends the iteration.  Then the
// verdict: a converged fit at two or more graded levels (with g = l = 0,
// where the log-likelihood is concave, the only maximum), or a step function
// (a fit that has run off to one, or a local maximum no higher than the
// supremum on the boundary), or no convergence within the iteration limit.
//
// Accuracy: the iteration stops when the Newton decrement s' M^-1 s (s the
// score, M the information used) is at most the tolerance given, which the
// fit sets to 1e-20 + 1e-24 N, N the number of trials: the estimates are then
// within 1e-10 standard errors of the maximum.
#ifndef TARNWICK_ML_LINE_FIT_H
#define TARNWICK_ML_LINE_FIT_H

#include <cmath>

#include "ml/boundary_supremum.h"
#include "ml/fit_rows.h"
#include "ml/line_evaluation.h"
#include "ml/ml_fit.h"
#include "ml/start_line.h"

namespace tarnwick {

// Newton iterations of one fit of (a, b) before it gives up.
constexpr int ML_MAX_ITERATIONS = 100;
// Halvings of one step before it gives up.
constexpr int ML_MAX_HALVINGS = 60;
// The squared correlation of a and b in the expected information above which
// the line is moved to the centre of the information.
constexpr double ML_COLLINEAR = 0.99;

enum class MlVerdict { converged, step_function, not_converged };

struct MlLineFit {
  MlLine line;
  MlEvaluation at;
  int iterations;
  MlVerdict verdict;
  MlCause cause;  // for step_function
};

// The information matrix used for the step: observed where positive
// definite (and not near singular), else expected.  Returns false when
// neither is usable.
inline bool ml_step_direction(const MlEvaluation& e, double* da, double* db, double* decrement) {
  double maa = e.observed_aa, mab = e.observed_ab, mbb = e.observed_bb;
  double det = maa * mbb - mab * mab;
  if (!(maa > 0 && mbb > 0 && det > 1e-8 * maa * mbb)) {
    maa = e.expected_aa;
    mab = e.expected_ab;
    mbb = e.expected_bb;
    det = maa * mbb - mab * mab;
    if (!(maa > 0 && mbb > 0 && det > 1e-15 * maa * mbb)) return false;
  }
  *da = (mbb * e.score_a - mab * e.score_b) / det;
  *db = (maa * e.score_b - mab * e.score_a) / det;
  *decrement = e.score_a * *da + e.score_b * *db;
  return std::isfinite(*decrement);
}

// Whether the information of the data lies so far from the line's centre
// that a and b are nearly collinear: the squared correlation of the
// expected information above ML_COLLINEAR.  At 0.99 two decimal digits of the
// step are lost to cancellation, which costs nothing yet; ordinary data,
// centred on their mean level, stay far below it.
inline bool ml_far_from_center(const MlEvaluation& e) {
  return e.expected_ab * e.expected_ab > ML_COLLINEAR * e.expected_aa * e.expected_bb;
}

// The same line about the mean level weighted by the expected information
// (where the expected information in (a, b) is diagonal), the shift as the
// two centres' difference so that the line is unchanged but for the
// rounding of its intercept.
inline MlLine ml_recentred(const MlLine& line, const MlEvaluation& e) {
  const double center = line.center + e.expected_ab / e.expected_aa;
  if (!std::isfinite(center)) return line;
  return {line.a + line.b * (center - line.center), line.b, center};
}

// A start near the maximum (a refit's): a full Newton step whose decrement
// is at most ML_TRUSTED_DECREMENT (a step of at most a tenth of a standard
// error, where the quadratic model of the log-likelihood is exact to
// rounding) is taken without comparing the log-likelihoods, and the
// evaluation after it forms the log-likelihood only where its decrement
// was at most ML_LAST_DECREMENT, so that it is likely to be the last.
constexpr double ML_TRUSTED_DECREMENT = 1e-2;
constexpr double ML_LAST_DECREMENT = 1e-7;

// Maximises the log-likelihood over (a, b) at lapse rate l from start; with
// trusting, from a start near the maximum.
template <class Kind, bool trusting = false>
MlLineFit ml_fit_line(const MlRows& rows, double g, double l, MlLine start, double tolerance) {
  MlLineFit fit{start, ml_evaluate<Kind, !trusting>(rows, g, l, start), 0,
                MlVerdict::not_converged, MlCause::none};
  // Whether fit.at holds the log-likelihood.
  bool known = !trusting;
  auto know = [&] {
    if (!known) fit.at.log_likelihood = ml_evaluate<Kind>(rows, g, l, fit.line).log_likelihood;
    known = true;
  };
  if (trusting ? fit.at.impossible : !std::isfinite(fit.at.log_likelihood)) {
    fit.line = ml_level_line<Kind>(rows, g, l);
    fit.at = ml_evaluate<Kind>(rows, g, l, fit.line);
    known = true;
  }
  while (true) {
    if (ml_far_from_center(fit.at)) {
      fit.line = ml_recentred(fit.line, fit.at);
      fit.at = ml_evaluate<Kind>(rows, g, l, fit.line);
      known = true;
    }
    double da, db, decrement;
    const bool usable = ml_step_direction(fit.at, &da, &db, &decrement);
    if (usable && decrement <= tolerance) {
      fit.verdict = MlVerdict::converged;
      break;
    }
    if (!usable || fit.iterations == ML_MAX_ITERATIONS) break;
    if constexpr (trusting) {
      if (decrement <= ML_TRUSTED_DECREMENT && !fit.at.impossible) {
        fit.line = {fit.line.a + da, fit.line.b + db, fit.line.center};
        known = decrement <= ML_LAST_DECREMENT;
        fit.at = known ? ml_evaluate<Kind>(rows, g, l, fit.line)
                       : ml_evaluate<Kind, false>(rows, g, l, fit.line);
        ++fit.iterations;
        if (!fit.at.two_graded_levels) break;
        continue;
      }
      know();
    }
    // Rounding of the sum allows the log-likelihood to fall by this much.
    const double noise = 1e-14 * (std::fabs(fit.at.log_likelihood) + 1.0);
    double t = 1.0;
    bool accepted = false;
    for (int halving = 0; halving <= ML_MAX_HALVINGS; ++halving, t *= 0.5) {
      const MlLine trial{fit.line.a + t * da, fit.line.b + t * db, fit.line.center};
      const MlEvaluation e = ml_evaluate<Kind>(rows, g, l, trial);
      if (e.log_likelihood >= fit.at.log_likelihood - noise) {
        fit.line = trial;
        fit.at = e;
        accepted = true;
        break;
      }
    }
    ++fit.iterations;
    // A line with fewer than two graded levels has run off towards a step
    // function: the comparison with the boundary below gives the verdict.
    if (!accepted || !fit.at.two_graded_levels) break;
  }
  if constexpr (trusting) know();
  // A maximum at two or more graded levels is a maximum, and with g = l = 0,
  // where the log-likelihood is concave, the only one.  A fit that has run
  // off towards a step function, or that stays below the supremum on the
  // boundary (where g > 0 or l > 0 allows a local maximum below it), has no
  // finite maximum.
  const bool saturated = !fit.at.two_graded_levels;
  if (fit.verdict == MlVerdict::converged && !saturated && g == 0.0 && l == 0.0) return fit;
  const MlBoundary boundary = ml_boundary_supremum(rows, g, l);
  const double noise = 1e-12 * (std::fabs(boundary.value) + 1.0);
  if (saturated || fit.at.log_likelihood <= boundary.value + noise) {
    fit.verdict = MlVerdict::step_function;
    fit.cause = boundary.cause;
  }
  return fit;
}

}  // namespace tarnwick

#endif
