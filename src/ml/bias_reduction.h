// The bias-reduced fit of the line (a, b) at fixed guess and lapse rates:
// the root of the mean-bias-reducing adjusted score of D. Firth (1993),
// "Bias reduction of maximum likelihood estimates", Biometrika 80, 27-38,
// in the form that I. Kosmidis and D. Firth (2009), "Bias reduction in
// exponential family nonlinear models", Biometrika 96, 793-804, give for a
// binomial model with any link: with z_i = a + b x_i, P_i = g + s F(z_i)
// (s = 1 - g - l), the score U and the expected information I in (a, b),
// and the leverages h_i = w_i (1, x_i) I^-1 (1, x_i)' (w_i = n_i (s F')^2 /
// (P_i (1 - P_i))),
//
//   U*(a, b) = U(a, b) + sum_i h_i F''(z_i) / (2 F'(z_i)) (1, x_i)',
//
// whose root removes the O(1/n) term of the estimates' bias.  With the
// logit and g = l = 0 this is Firth's adjusted score, the score of the
// likelihood penalised by Jeffreys's prior.  The root is finite where the
// maximum of the likelihood is not (data separated by a step), and it
// equals R's brglm2 (glm with method "brglmFit", type "AS_mean") to the
// accuracy of both fits.
//
// It is found by the quasi-Fisher scoring of I. Kosmidis and D. Firth
// (2010), "A generic algorithm for reducing bias in parametric estimation",
// Electronic Journal of Statistics 4, 1097-1112: (a, b) += I^-1 U*, the
// step halved while the adjusted score's size U*' I^-1 U* grows, until that
// size is at most the tolerance (the ML fit's, ml_fit.h).
#ifndef TARNWICK_ML_BIAS_REDUCTION_H
#define TARNWICK_ML_BIAS_REDUCTION_H

#include <cmath>

#include "ml/fit_rows.h"
#include "ml/line_evaluation.h"

namespace tarnwick {

// Iterations of the scoring at most, and halvings of a step at most.
constexpr int ML_BIAS_REDUCTION_MOST_ITERATIONS = 500;
constexpr int ML_BIAS_REDUCTION_MOST_HALVINGS = 30;

struct MlBiasReducedLine {
  bool converged;
  MlLine line;
  double log_likelihood;  // at the line, without the binomial coefficients
  int iterations;
};

// The adjusted score at a line, its step I^-1 U* and the size U*' I^-1 U*
// (NaN where the information is not positive definite).
struct MlAdjustedScore {
  double step_a, step_b;
  double size;
};

template <class Kind>
MlAdjustedScore ml_adjusted_score(const MlRows& rows, double g, double l, const MlLine& line) {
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
  if (!(aa > 0 && bb > 0 && det > 0)) return {NAN, NAN, NAN};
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
  const double step_a = (bb * score_a - ab * score_b) / det;
  const double step_b = (aa * score_b - ab * score_a) / det;
  return {step_a, step_b, score_a * step_a + score_b * step_b};
}

template <class Kind>
MlBiasReducedLine ml_bias_reduced_line(const MlRows& rows, double g, double l, MlLine line,
                                       double tolerance) {
  MlBiasReducedLine result{false, line, NAN, 0};
  MlAdjustedScore at = ml_adjusted_score<Kind>(rows, g, l, line);
  for (int iteration = 0; iteration < ML_BIAS_REDUCTION_MOST_ITERATIONS; ++iteration) {
    if (!std::isfinite(at.size)) return result;
    if (at.size <= tolerance) {
      result.converged = true;
      result.line = line;
      result.log_likelihood = ml_evaluate<Kind>(rows, g, l, line).log_likelihood;
      return result;
    }
    ++result.iterations;
    double factor = 1.0;
    MlLine next = line;
    MlAdjustedScore there{};
    for (int halving = 0; halving <= ML_BIAS_REDUCTION_MOST_HALVINGS; ++halving) {
      next = MlLine{line.a + factor * at.step_a, line.b + factor * at.step_b, line.center};
      there = ml_adjusted_score<Kind>(rows, g, l, next);
      if (std::isfinite(there.size) && there.size < at.size) break;
      factor *= 0.5;
    }
    line = next;
    at = there;
  }
  return result;
}

}  // namespace tarnwick

#endif
