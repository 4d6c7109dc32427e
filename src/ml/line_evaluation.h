// The binomial log-likelihood of the psychometric function
//
//   P(x) = g + (1 - g - l) F(a + b x)
//
// at one line (a, b) and lapse rate l, without the binomial coefficients,
// with its first derivatives (the score) and minus its second derivatives
// (the observed information) with respect to (a, b, l), and the expected
// (Fisher) information in (a, b), in one pass over the levels in their
// order (McCullagh and Nelder, 1989, Generalized Linear Models, 2nd ed.,
// Chapman and Hall, section 4.4, for the two informations of a binomial
// model with a general link).
//
// Accuracy: 1 - P is formed as l + (1 - g - l)(1 - F) from the sigmoid's own
// complement, so that neither P nor 1 - P cancels; each term is then correct
// to a few ulps and the sums to a few ulps times the sum of the terms'
// magnitudes.
#ifndef TARNWICK_ML_LINE_EVALUATION_H
#define TARNWICK_ML_LINE_EVALUATION_H

#include <cmath>

#include "distributions/sigmoid.h"
#include "ml/fit_rows.h"

namespace tarnwick {

// A level whose F is closer than this to 0 or 1 is treated as saturated by
// the check for a fit that has run off to a step function.
constexpr double ML_SATURATED = 1e-13;

struct MlEvaluation {
  double log_likelihood;
  double score_a, score_b, score_l;
  double observed_aa, observed_ab, observed_bb;
  double observed_al, observed_bl, observed_ll;
  double expected_aa, expected_ab, expected_bb;
  // Whether two distinct levels have F at least ML_SATURATED from 0 and 1:
  // with fewer the line has run off towards a step function.
  bool two_graded_levels;
  // Whether some count has probability 0 (the log-likelihood is -inf).
  bool impossible;
};

// y log P + (n - y) log(1 - P), a term with a zero count being 0.
inline double ml_row_log_likelihood(int y, int n, double p, double q) {
  double value = 0.0;
  if (y > 0) value += y * std::log(p);
  if (n - y > 0) value += (n - y) * std::log(q);
  return value;
}

// With likelihood false the log-likelihood is left out (NaN), and with it
// the logarithms, which cost as much as the rest of the pass.
template <class Kind, bool likelihood = true>
MlEvaluation ml_evaluate(const MlRows& rows, double g, double l, MlLine line) {
  const double s = 1.0 - g - l;
  MlEvaluation e{};
  bool graded = false;
  float graded_level = 0.0f;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double x = static_cast<double>(rows.levels[i]) - line.center;
    const int n = rows.trials[i];
    const int y = rows.positives[i];
    const double z = line.a + line.b * x;
    const SigmoidValues v = Kind::values(z);
    if (v.cdf >= ML_SATURATED && v.upper >= ML_SATURATED && !e.two_graded_levels) {
      if (graded && rows.levels[i] != graded_level) e.two_graded_levels = true;
      graded = true;
      graded_level = rows.levels[i];
    }
    const double p = g + s * v.cdf;    // P
    const double q = l + s * v.upper;  // 1 - P, without cancellation
    if constexpr (likelihood) e.log_likelihood += ml_row_log_likelihood(y, n, p, q);
    // A row whose log-likelihood is -inf adds no derivatives.  A row whose
    // P or 1 - P is 0 with no count of that kind (a level of all positive
    // responses whose F rounds to 1 at l = 0, say) has a log-likelihood of
    // y log(1 - l) or so: no derivative in z, but one in l.
    if ((y > 0 && !(p > 0.0)) || (n - y > 0 && !(q > 0.0))) {
      e.impossible = true;
      continue;
    }
    // dl/dP and -d2l/dP2.
    const double yp = y > 0 ? y / p : 0.0;
    const double yq = n - y > 0 ? (n - y) / q : 0.0;
    const double first = yp - yq;
    const double second = (y > 0 ? yp / p : 0.0) + (n - y > 0 ? yq / q : 0.0);
    const double dp = s * v.density;  // dP/dz
    const double slope = s * Kind::density_slope(z, v);
    const double u = first * dp;                        // dl/dz
    const double h = second * dp * dp - first * slope;  // -d2l/dz2
    const double w = p > 0.0 && q > 0.0 ? n * dp * dp / (p * q) : 0.0;  // expected, in z
    const double ul = -first * v.cdf;                   // dl/dl (dP/dl = -F)
    const double hzl = first * v.density - second * dp * v.cdf;  // -d2l/dz dl
    const double hll = second * v.cdf * v.cdf;                   // -d2l/dl2
    e.score_a += u;
    e.score_b += u * x;
    e.score_l += ul;
    e.observed_aa += h;
    e.observed_ab += h * x;
    e.observed_bb += h * x * x;
    e.observed_al += hzl;
    e.observed_bl += hzl * x;
    e.observed_ll += hll;
    e.expected_aa += w;
    e.expected_ab += w * x;
    e.expected_bb += w * x * x;
  }
  if constexpr (!likelihood) e.log_likelihood = NAN;
  return e;
}

}  // namespace tarnwick

#endif
