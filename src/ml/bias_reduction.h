// The bias-reduced fit of the line z = a + b (x - c) at fixed guess and
// lapse rates, c the mean level: the root of an adjusted score.  With
// P_i = g + s F(z_i) (s = 1 - g - l), the score U and the expected
// information I in (a, b), the weights w_i = n_i (s F')^2 / (P_i (1 - P_i))
// and the leverages h_i = w_i u_i' I^-1 u_i, u_i = (1, x_i - c)':
//
// - mean bias reduction (D. Firth, 1993, "Bias reduction of maximum
//   likelihood estimates", Biometrika 80, 27-38, in the form that
//   I. Kosmidis and D. Firth, 2009, "Bias reduction in exponential family
//   nonlinear models", Biometrika 96, 793-804, give for a binomial model
//   with any link):
//
//     U*(a, b) = U(a, b) + sum_i h_i F''(z_i) / (2 F'(z_i)) u_i,
//
//   whose root removes the O(1/n) term of the estimates' mean bias.  With
//   the logit and g = l = 0 this is Firth's adjusted score, the score of
//   the likelihood penalised by Jeffreys's prior.
// - median bias reduction (E. C. Kenne Pagui, A. Salvan and N. Sartori,
//   2017, "Median bias reduction of maximum likelihood estimates",
//   Biometrika 104, 923-938, in the form of I. Kosmidis, E. C. Kenne Pagui
//   and N. Sartori, 2020, "Mean and median bias reduction in generalized
//   linear models", Statistics and Computing 30, 43-59): the mean
//   adjustment plus I beta, beta_j = v_j' sum_i h_ji q_i u_i, v_j row j of
//   I^-1, h_ji = w_i (v_j' u_i)^2 / v_jj and
//   q_i = s F' (1 - 2 P_i) / (6 P_i (1 - P_i)) - F''(z_i) / (2 F'(z_i)),
//   whose root makes each estimate's median bias O(1/n^(3/2)).  It depends
//   on the parametrisation; in this one, about the mean level, it does not
//   depend on the origin or the unit of the levels.
//
// Each root is finite where the maximum of the likelihood is not (data
// separated by a step), and equals R's brglm2 (glm of the levels less
// their mean with method "brglmFit", type "AS_mean" or "AS_median") to the
// accuracy of both fits.  The program takes median bias reduction: in
// steep 2AFC data the mean-bias-reduced slope falls below the truth (its
// mean 2.8 where the truth is 3.3, bench/README.md), so that the data the
// bootstrap simulates from it are too shallow and its intervals too wide
// (97 % for 95 %); the median-bias-reduced slope has its median at the
// truth, and the intervals cover 94-95 %.
//
// The root is found by two kinds of step: the quasi-Fisher scoring of
// I. Kosmidis and D. Firth (2010), "A generic algorithm for reducing bias
// in parametric estimation", Electronic Journal of Statistics 4, 1097-1112,
// (a, b) += I^-1 U*, as brglm2 takes it, and Newton's step on U*, its
// Jacobian by central differences of U* (the adjustment's derivatives have
// no short form for a general link).  Each iteration takes Newton's full
// step where it divides the size U*' I^-1 U* by 10 or more (as it does
// near the root), else the scoring's step, halved while it would more than
// double the size; it ends when the size is at most the tolerance (the ML
// fit's, ml_fit.h).  On steep 2AFC data the scoring alone converges only
// linearly or circles the root, ever wider, without reaching it; Newton's
// steps alone, or any steps that must make the size smaller, settle in a
// valley of the size far from the root, which the scoring's steps cross;
// and with Newton's steps taken wherever they make the size smaller, the
// two kinds can take turns in and out of the valley for ever.  Where the
// iteration fails from both of the fit's starts (9 in 10000 data sets of
// the steep 2AFC design of the tests), the root is found by brackets
// (ml_bias_reduction_by_brackets).
#ifndef TARNWICK_ML_BIAS_REDUCTION_H
#define TARNWICK_ML_BIAS_REDUCTION_H

#include <cmath>

#include "ml/fit_rows.h"
#include "ml/line_evaluation.h"
#include "ml/start_line.h"

namespace tarnwick {

// Iterations at most, and halvings of a step at most.
constexpr int ML_BIAS_REDUCTION_MOST_ITERATIONS = 200;
constexpr int ML_BIAS_REDUCTION_MOST_HALVINGS = 40;
// The most that a scoring step may multiply the size by, and the least
// by which Newton's step must divide it to be taken.
constexpr double ML_BIAS_REDUCTION_MOST_GROWTH = 2.0;
constexpr double ML_BIAS_REDUCTION_NEWTON_GAIN = 0.1;

struct MlBiasReducedLine {
  bool converged;
  MlLine line;
  double log_likelihood;  // at the line, without the binomial coefficients
  int iterations;
};

// The adjusted score U* at a line (of mean or median bias reduction), the
// quasi-Fisher step I^-1 U* and the size U*' I^-1 U* (NaN where the
// information is not positive definite).
struct MlAdjustedScore {
  double score_a, score_b;
  double step_a, step_b;
  double size;

  double norm() const { return score_a * score_a + score_b * score_b; }
};

template <class Kind>
MlAdjustedScore ml_adjusted_score(const MlRows& rows, double g, double l, const MlLine& line,
                                  bool median) {
  const double s = 1.0 - g - l;
  double score_a = 0, score_b = 0, aa = 0, ab = 0, bb = 0;
  // The first pass: the score and the information.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double x = static_cast<double>(rows.levels[i]) - line.center;
    const SigmoidValues v = Kind::values(line.a + line.b * x);
    const double p = g + s * v.cdf, q = l + s * v.upper, dp = s * v.density;
    if (!(p > 0.0 && q > 0.0) || !(dp > 0.0)) continue;
    const int n = rows.trials[i], y = rows.positives[i];
    const double u = (y - n * p) * dp / (p * q);
    const double w = n * dp * dp / (p * q);
    score_a += u;
    score_b += u * x;
    aa += w;
    ab += w * x;
    bb += w * x * x;
  }
  const double det = aa * bb - ab * ab;
  if (!(aa > 0 && bb > 0 && det > 0)) return {NAN, NAN, NAN, NAN, NAN};
  // The second pass: each level's leverage and its adjustment.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double x = static_cast<double>(rows.levels[i]) - line.center;
    const double z = line.a + line.b * x;
    const SigmoidValues v = Kind::values(z);
    const double p = g + s * v.cdf, q = l + s * v.upper, dp = s * v.density;
    if (!(p > 0.0 && q > 0.0) || !(v.density > 0.0)) continue;
    const double w = rows.trials[i] * dp * dp / (p * q);
    const double leverage = w * (bb - 2.0 * ab * x + aa * x * x) / det;
    const double adjustment = 0.5 * leverage * Kind::density_slope(z, v) / v.density;
    score_a += adjustment;
    score_b += adjustment * x;
  }
  if (median) {
    // The third pass: I beta.
    const double inverse[2][2] = {{bb / det, -ab / det}, {-ab / det, aa / det}};
    double beta[2];
    for (int j = 0; j < 2; ++j) {
      const double v0 = inverse[j][0], v1 = inverse[j][1], vj = inverse[j][j];
      double sum_a = 0, sum_b = 0;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const double x = static_cast<double>(rows.levels[i]) - line.center;
        const double z = line.a + line.b * x;
        const SigmoidValues v = Kind::values(z);
        const double p = g + s * v.cdf, q = l + s * v.upper, dp = s * v.density;
        if (!(p > 0.0 && q > 0.0) || !(v.density > 0.0)) continue;
        const double w = rows.trials[i] * dp * dp / (p * q);
        const double projection = v0 + v1 * x;
        const double term = w * projection * projection / vj *
                            (dp * (q - p) / (6.0 * p * q) -
                             0.5 * Kind::density_slope(z, v) / v.density);
        sum_a += term;
        sum_b += term * x;
      }
      beta[j] = v0 * sum_a + v1 * sum_b;
    }
    score_a += aa * beta[0] + ab * beta[1];
    score_b += ab * beta[0] + bb * beta[1];
  }
  const double step_a = (bb * score_a - ab * score_b) / det;
  const double step_b = (aa * score_b - ab * score_a) / det;
  return {score_a, score_b, step_a, step_b, score_a * step_a + score_b * step_b};
}

// Newton's step -J^-1 U* at line (at its adjusted score at), J by central
// differences; false where J is singular or a difference is not finite.
template <class Kind>
bool ml_bias_reduction_newton_step(const MlRows& rows, double g, double l, const MlLine& line,
                                   const MlAdjustedScore& at, bool median, double* da,
                                   double* db) {
  const double ha = 1e-6 * (1.0 + std::fabs(line.a)), hb = 1e-6 * (1.0 + std::fabs(line.b));
  const MlAdjustedScore a_up =
      ml_adjusted_score<Kind>(rows, g, l, {line.a + ha, line.b, line.center}, median);
  const MlAdjustedScore a_down =
      ml_adjusted_score<Kind>(rows, g, l, {line.a - ha, line.b, line.center}, median);
  const MlAdjustedScore b_up =
      ml_adjusted_score<Kind>(rows, g, l, {line.a, line.b + hb, line.center}, median);
  const MlAdjustedScore b_down =
      ml_adjusted_score<Kind>(rows, g, l, {line.a, line.b - hb, line.center}, median);
  // J = [[d U*_a / da, d U*_a / db], [d U*_b / da, d U*_b / db]].
  const double j11 = (a_up.score_a - a_down.score_a) / (2.0 * ha);
  const double j21 = (a_up.score_b - a_down.score_b) / (2.0 * ha);
  const double j12 = (b_up.score_a - b_down.score_a) / (2.0 * hb);
  const double j22 = (b_up.score_b - b_down.score_b) / (2.0 * hb);
  const double det = j11 * j22 - j12 * j21;
  if (!std::isfinite(det) || det == 0.0) return false;
  *da = -(j22 * at.score_a - j12 * at.score_b) / det;
  *db = -(j11 * at.score_b - j21 * at.score_a) / det;
  return std::isfinite(*da) && std::isfinite(*db);
}

// A start where the maximum of the likelihood has none to offer: the
// weighted least-squares line of ml_start_line through every level, those
// at chance and at the top included (their proportions held inside by half
// a trial), so that levels of all positive responses above the graded ones
// give the line its rise.  (The line through the graded levels alone may
// fall where they are all low, and Newton's method then finds a spurious
// point of small |U*| with a negative slope.)
template <class Kind>
MlLine ml_bias_reduction_start(const MlRows& rows, double g, double l) {
  return ml_weighted_start_line<Kind>(rows, g, l, MlStartLevels{false, rows.center});
}

template <class Kind>
MlBiasReducedLine ml_bias_reduced_line(const MlRows& rows, double g, double l, MlLine line,
                                       double tolerance, bool median) {
  MlBiasReducedLine result{false, line, NAN, 0};
  MlAdjustedScore at = ml_adjusted_score<Kind>(rows, g, l, line, median);
  for (int iteration = 0; iteration < ML_BIAS_REDUCTION_MOST_ITERATIONS; ++iteration) {
    if (!std::isfinite(at.size)) return result;
    if (at.size <= tolerance) {
      // A root is a fit only where two distinct levels are graded: a line
      // steep enough to saturate every level has a score and an information
      // that vanish together, a false root far out.
      const MlEvaluation e = ml_evaluate<Kind>(rows, g, l, line);
      result.converged = e.two_graded_levels;
      result.line = line;
      result.log_likelihood = e.log_likelihood;
      return result;
    }
    ++result.iterations;
    // Newton's full step where it divides the size by 10 or more; else the
    // scoring's step, halved while it would more than double the size.
    double da = 0, db = 0;
    MlLine next{};
    MlAdjustedScore there{};
    bool taken = false;
    if (ml_bias_reduction_newton_step<Kind>(rows, g, l, line, at, median, &da, &db)) {
      next = MlLine{line.a + da, line.b + db, line.center};
      there = ml_adjusted_score<Kind>(rows, g, l, next, median);
      taken = std::isfinite(there.size) && there.size < ML_BIAS_REDUCTION_NEWTON_GAIN * at.size;
    }
    if (!taken) {
      double factor = 1.0;
      for (int halving = 0; halving <= ML_BIAS_REDUCTION_MOST_HALVINGS; ++halving) {
        next = MlLine{line.a + factor * at.step_a, line.b + factor * at.step_b, line.center};
        there = ml_adjusted_score<Kind>(rows, g, l, next, median);
        if (std::isfinite(there.size) && there.size <= ML_BIAS_REDUCTION_MOST_GROWTH * at.size)
          break;
        factor *= 0.5;
      }
    }
    line = next;
    at = there;
  }
  return result;
}

// The root of f between x0 and x1, where f(x0) = f0 and f(x1) = f1 have
// opposite signs, by the Illinois form of regula falsi (M. Dowell and
// P. Jarratt, 1971, "A modified regula falsi method for computing the root
// of an equation", BIT 11, 168-174), bisecting where a secant leaves the
// bracket, until the bracket is a few ulps wide or f is 0.  NaN where f is
// not finite at a trial point.
template <class F>
double ml_bracketed_root(F&& f, double x0, double f0, double x1, double f1) {
  int kept = 0;  // which end the last two trials kept: -1 the first, 1 the second
  for (int k = 0; k < 300; ++k) {
    if (std::fabs(x1 - x0) <= 4e-16 * std::fmax(std::fabs(x0), std::fabs(x1))) break;
    double x = (x0 * f1 - x1 * f0) / (f1 - f0);
    if (!(x > std::fmin(x0, x1) && x < std::fmax(x0, x1))) x = 0.5 * (x0 + x1);
    const double fx = f(x);
    if (!std::isfinite(fx)) return NAN;
    if (fx == 0.0) return x;
    if ((fx > 0) == (f1 > 0)) {
      x1 = x;
      f1 = fx;
      if (kept == -1) f0 *= 0.5;
      kept = -1;
    } else {
      x0 = x;
      f0 = fx;
      if (kept == 1) f1 *= 0.5;
      kept = 1;
    }
  }
  return std::fabs(f0) < std::fabs(f1) ? x0 : x1;
}

// From x outwards to either side, alternately, in steps growing by a
// quarter each (step, 1.25 step, ...; 60 to each side, some 10^6 times the
// first step in all), until f changes sign between two points of one side
// where it is finite: the root between them, the one nearest x on that
// side (NaN where none is found).  The steps are small enough that a root
// just short of a region where f is not finite (every level saturated) is
// not stepped over.
template <class F>
double ml_root_near(F&& f, double x, double step) {
  const double fx = f(x);
  if (!std::isfinite(fx)) return NAN;
  if (fx == 0.0) return x;
  double last[2] = {x, x}, f_last[2] = {fx, fx}, reach[2] = {x, x};
  for (int k = 0; k < 60; ++k, step *= 1.25) {
    for (int side = 0; side < 2; ++side) {
      reach[side] += side == 0 ? step : -step;
      const double ft = f(reach[side]);
      if (!std::isfinite(ft)) continue;
      if ((ft > 0) != (f_last[side] > 0) || ft == 0.0)
        return ft == 0.0 ? reach[side]
                         : ml_bracketed_root(f, last[side], f_last[side], reach[side], ft);
      last[side] = reach[side];
      f_last[side] = ft;
    }
  }
  return NAN;
}

// The last resort of the bias-reduced fit, where the iterations from both
// starts fail: the root of U* as the root in b of U*_b(a(b), b), a(b) the
// root in a of U*_a at slope b, each by bracketing from the start's line,
// the slope with the sign of the start's: many more evaluations of U* than
// the iterations take (a search in a at every trial slope), and as sure as
// a bracket.  The iterations from both starts fail in 9 of 10000 sets of
// steep 2AFC data, where the size of U* has a valley between the starts
// and the root.
template <class Kind>
MlLine ml_bias_reduction_by_brackets(const MlRows& rows, double g, double l,
                                     const MlLine& start, bool median) {
  auto a_of = [&](double b) {
    return ml_root_near(
        [&](double a) {
          return ml_adjusted_score<Kind>(rows, g, l, {a, b, start.center}, median).score_a;
        },
        start.a, 0.5);
  };
  // The slope keeps the sign of the start's (a line through every level
  // rises where the data rise): a root of the other sign is a falling
  // function through rising data.  It is sought on the logarithm of |b|.
  const double sign = start.b < 0 ? -1.0 : 1.0;
  const double t = ml_root_near(
      [&](double log_b) {
        const double b = sign * std::exp(log_b);
        const double a = a_of(b);
        return std::isfinite(a)
                   ? ml_adjusted_score<Kind>(rows, g, l, {a, b, start.center}, median).score_b
                   : NAN;
      },
      std::log(std::fmax(std::fabs(start.b), 1e-3)), 0.05);
  const double slope = sign * std::exp(t);
  return {std::isfinite(slope) ? a_of(slope) : NAN, slope, start.center};
}

}  // namespace tarnwick

#endif
