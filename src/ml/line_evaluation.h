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

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The levels are taken in blocks of ML_EVALUATION_BLOCK: first each
// level's sigmoid, its log-likelihood and whether it is impossible, in
// order; then every level's terms of the derivatives (ml_level_terms), two
// levels at a time where the processor has two-wide double arithmetic (the
// same operations on each level as one at a time, so the same values);
// then the terms are added in the levels' order, as one pass would add
// them.
constexpr std::size_t ML_EVALUATION_BLOCK = 64;

// A block of levels as the terms read them.
struct MlLevelBlock {
  static constexpr std::size_t B = ML_EVALUATION_BLOCK;
  double x[B], y[B], ny[B], n[B];  // x, the counts y and n - y, and n
  double cdf[B], density[B];       // F and its density
  double slope[B];                 // (1 - g - l) times the density's slope
  double p[B], q[B];               // P and 1 - P
  double adds[B];                  // 1 where the level adds derivatives, else 0
};

// The terms of the twelve sums of MlEvaluation, in the order of its
// fields, of level k; a level that adds nothing adds +0, which leaves
// every sum as it is (a sum begun at +0 is never -0).
inline void ml_level_terms(const MlLevelBlock& b, std::size_t k, double s,
                           double (*terms)[ML_EVALUATION_BLOCK]) {
  const double x = b.x[k], y = b.y[k], ny = b.ny[k], n = b.n[k], f = b.cdf[k];
  const double p = b.p[k], q = b.q[k];
  // dl/dP and -d2l/dP2, those of a count of 0 left out.
  const double yp = y > 0 ? y / p : 0.0;
  const double yq = ny > 0 ? ny / q : 0.0;
  const double first = yp - yq;
  const double second = (y > 0 ? yp / p : 0.0) + (ny > 0 ? yq / q : 0.0);
  const double dp = s * b.density[k];  // dP/dz
  const double u = first * dp;                          // dl/dz
  const double h = second * dp * dp - first * b.slope[k];  // -d2l/dz2
  const double w = p > 0.0 && q > 0.0 ? n * dp * dp / (p * q) : 0.0;  // expected, in z
  const double ul = -first * f;                          // dl/dl (dP/dl = -F)
  const double hzl = first * b.density[k] - second * dp * f;  // -d2l/dz dl
  const double hll = second * f * f;                          // -d2l/dl2
  const bool a = b.adds[k] != 0.0;
  terms[0][k] = a ? u : 0.0;
  terms[1][k] = a ? u * x : 0.0;
  terms[2][k] = a ? ul : 0.0;
  terms[3][k] = a ? h : 0.0;
  terms[4][k] = a ? h * x : 0.0;
  terms[5][k] = a ? h * x * x : 0.0;
  terms[6][k] = a ? hzl : 0.0;
  terms[7][k] = a ? hzl * x : 0.0;
  terms[8][k] = a ? hll : 0.0;
  terms[9][k] = a ? w : 0.0;
  terms[10][k] = a ? w * x : 0.0;
  terms[11][k] = a ? w * x * x : 0.0;
}

// The terms of levels 0 to m - 1 of the block.
inline void ml_block_terms(const MlLevelBlock& b, std::size_t m, double s,
                           double (*terms)[ML_EVALUATION_BLOCK]) {
  std::size_t k = 0;
#if defined(__SSE2__)
  // Two levels at a time: every quotient is formed and those of a count of
  // 0 (or of P or 1 - P at 0) are then masked to +0, so that the pair of
  // levels has no branch; each lane does the scalar form's operations in
  // its order.
  const __m128d zero = _mm_setzero_pd(), sv = _mm_set1_pd(s), sign = _mm_set1_pd(-0.0);
  auto pick = [](__m128d mask, __m128d v) { return _mm_and_pd(mask, v); };
  for (; k + 2 <= m; k += 2) {
    const __m128d x = _mm_loadu_pd(b.x + k), y = _mm_loadu_pd(b.y + k);
    const __m128d ny = _mm_loadu_pd(b.ny + k), n = _mm_loadu_pd(b.n + k);
    const __m128d f = _mm_loadu_pd(b.cdf + k), d = _mm_loadu_pd(b.density + k);
    const __m128d p = _mm_loadu_pd(b.p + k), q = _mm_loadu_pd(b.q + k);
    const __m128d has_y = _mm_cmpgt_pd(y, zero), has_ny = _mm_cmpgt_pd(ny, zero);
    const __m128d yp = pick(has_y, _mm_div_pd(y, p));
    const __m128d yq = pick(has_ny, _mm_div_pd(ny, q));
    const __m128d first = _mm_sub_pd(yp, yq);
    const __m128d second =
        _mm_add_pd(pick(has_y, _mm_div_pd(yp, p)), pick(has_ny, _mm_div_pd(yq, q)));
    const __m128d dp = _mm_mul_pd(sv, d);
    const __m128d u = _mm_mul_pd(first, dp);
    const __m128d h = _mm_sub_pd(_mm_mul_pd(_mm_mul_pd(second, dp), dp),
                                 _mm_mul_pd(first, _mm_loadu_pd(b.slope + k)));
    const __m128d positive = _mm_and_pd(_mm_cmpgt_pd(p, zero), _mm_cmpgt_pd(q, zero));
    const __m128d w =
        pick(positive, _mm_div_pd(_mm_mul_pd(_mm_mul_pd(n, dp), dp), _mm_mul_pd(p, q)));
    const __m128d ul = _mm_mul_pd(_mm_xor_pd(first, sign), f);  // -first, exactly
    const __m128d hzl = _mm_sub_pd(_mm_mul_pd(first, d), _mm_mul_pd(_mm_mul_pd(second, dp), f));
    const __m128d hll = _mm_mul_pd(_mm_mul_pd(second, f), f);
    const __m128d a = _mm_cmpneq_pd(_mm_loadu_pd(b.adds + k), zero);
    const __m128d values[12] = {u,
                                _mm_mul_pd(u, x),
                                ul,
                                h,
                                _mm_mul_pd(h, x),
                                _mm_mul_pd(_mm_mul_pd(h, x), x),
                                hzl,
                                _mm_mul_pd(hzl, x),
                                hll,
                                w,
                                _mm_mul_pd(w, x),
                                _mm_mul_pd(_mm_mul_pd(w, x), x)};
    for (int t = 0; t < 12; ++t) _mm_storeu_pd(terms[t] + k, pick(a, values[t]));
  }
#endif
  for (; k < m; ++k) ml_level_terms(b, k, s, terms);
}

// With likelihood false the log-likelihood is left out (NaN), and with it
// the logarithms, which cost as much as the rest of the pass.
template <class Kind, bool likelihood = true>
MlEvaluation ml_evaluate(const MlRows& rows, double g, double l, MlLine line) {
  constexpr std::size_t B = ML_EVALUATION_BLOCK;
  const double s = 1.0 - g - l;
  MlEvaluation e{};
  bool graded = false;
  double graded_level = 0.0;
  MlLevelBlock block;
  double terms[12][B];
  double zs[B], cdfs[B], uppers[B], densities[B];
  for (std::size_t first = 0; first < rows.size(); first += B) {
    const std::size_t m = std::min(B, rows.size() - first);
    for (std::size_t k = 0; k < m; ++k) {
      const double x = static_cast<double>(rows.levels[first + k]) - line.center;
      block.x[k] = x;
      zs[k] = line.a + line.b * x;
    }
    // The sigmoid's values, of a block at once where the sigmoid has that.
    if constexpr (requires { Kind::block_values(zs, m, cdfs, uppers, densities); }) {
      Kind::block_values(zs, m, cdfs, uppers, densities);
    } else {
      for (std::size_t k = 0; k < m; ++k) {
        const SigmoidValues v = Kind::values(zs[k]);
        cdfs[k] = v.cdf;
        uppers[k] = v.upper;
        densities[k] = v.density;
      }
    }
    for (std::size_t k = 0; k < m; ++k) {
      const std::size_t i = first + k;
      const int n = rows.trials[i];
      const int y = rows.positives[i];
      const double z = zs[k];
      const SigmoidValues v{cdfs[k], uppers[k], densities[k]};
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
      const bool adds = !((y > 0 && !(p > 0.0)) || (n - y > 0 && !(q > 0.0)));
      if (!adds) e.impossible = true;
      block.y[k] = y;
      block.ny[k] = n - y;
      block.n[k] = n;
      block.cdf[k] = v.cdf;
      block.density[k] = v.density;
      block.slope[k] = s * Kind::density_slope(z, v);
      block.p[k] = p;
      block.q[k] = q;
      block.adds[k] = adds ? 1.0 : 0.0;
    }
    ml_block_terms(block, m, s, terms);
    for (std::size_t k = 0; k < m; ++k) {
      e.score_a += terms[0][k];
      e.score_b += terms[1][k];
      e.score_l += terms[2][k];
      e.observed_aa += terms[3][k];
      e.observed_ab += terms[4][k];
      e.observed_bb += terms[5][k];
      e.observed_al += terms[6][k];
      e.observed_bl += terms[7][k];
      e.observed_ll += terms[8][k];
      e.expected_aa += terms[9][k];
      e.expected_ab += terms[10][k];
      e.expected_bb += terms[11][k];
    }
  }
  if constexpr (!likelihood) e.log_likelihood = NAN;
  return e;
}

}  // namespace tarnwick

#endif
