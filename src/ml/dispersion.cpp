// The variance factor of quasi-binomial models (ml/dispersion.h).
#include "ml/dispersion.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "distributions/sigmoid.h"

namespace tarnwick {

namespace {
// The most parameters: a, b and two rates.
constexpr int MOST_PARAMETERS = 4;

// Solves the symmetric positive definite system m u = v of size k (2 to 4)
// by Cholesky's factorisation; false where m is not positive definite.
bool solve(int k, const double (&m)[MOST_PARAMETERS][MOST_PARAMETERS],
           const double (&v)[MOST_PARAMETERS], double (&u)[MOST_PARAMETERS]) {
  double c[MOST_PARAMETERS][MOST_PARAMETERS] = {};
  for (int i = 0; i < k; ++i) {
    for (int j = 0; j <= i; ++j) {
      double sum = m[i][j];
      for (int p = 0; p < j; ++p) sum -= c[i][p] * c[j][p];
      if (i == j) {
        if (!(sum > 0)) return false;
        c[i][i] = std::sqrt(sum);
      } else {
        c[i][j] = sum / c[j][j];
      }
    }
  }
  double w[MOST_PARAMETERS];
  for (int i = 0; i < k; ++i) {
    double sum = v[i];
    for (int p = 0; p < i; ++p) sum -= c[i][p] * w[p];
    w[i] = sum / c[i][i];
  }
  for (int i = k - 1; i >= 0; --i) {
    double sum = w[i];
    for (int p = i + 1; p < k; ++p) sum -= c[p][i] * u[p];
    u[i] = sum / c[i][i];
  }
  return true;
}

struct Level {
  double gradient[MOST_PARAMETERS];  // dP / d(a, b) and d each free rate
  double weight;       // n / (P (1 - P)), 0 where P is 0 or 1
  double term;         // the Pearson term
  bool read;           // by the estimate
};
}  // namespace

MlDispersion ml_dispersion(std::span<const double> levels, std::span<const int> trials,
                           std::span<const int> positives, const MlModel& model,
                           const MlFit& fit) {
  MlDispersion d;
  const std::size_t count = levels.size();
  if (trials.size() != count || positives.size() != count || !std::isfinite(fit.slope) ||
      !std::isfinite(fit.center_z) || !std::isfinite(fit.lapse) || fit.df < 1)
    return d;
  const double g = fit.guess, l = fit.lapse, s = 1.0 - g - l;
  // A fitted lapse rate at a bound of its range is no free parameter: the
  // leverages are those of (a, b) alone, and X^2 then has one degree of
  // freedom more (without this, the intervals of the design with a lapse
  // rate in bench/ml_coverage.cpp were 11 % too wide and covered 96.3 %).
  // The same of a fitted guess rate and of the common rate of equal
  // asymptotes.
  const bool within_lapse_bounds = fit.lapse > model.lapse_low && fit.lapse < model.lapse_high;
  const bool equal_free = model.equal_asymptotes && within_lapse_bounds;
  const bool lapse_free = !model.equal_asymptotes && model.fit_lapse && within_lapse_bounds;
  const bool guess_free = !model.equal_asymptotes && model.fit_guess && fit.guess > 0 &&
                          fit.guess < model.guess_high;
  const int k = 2 + (lapse_free || equal_free ? 1 : 0) + (guess_free ? 1 : 0);
  std::vector<Level> rows(count);
  double information[MOST_PARAMETERS][MOST_PARAMETERS] = {};
  bool repeated = false;
  for (std::size_t i = 0; i < count; ++i) {
    Level& r = rows[i];
    repeated = repeated || trials[i] > 1;
    // The line as the fit holds it, and 1 - P from the sigmoid's own
    // complement, as the fit forms them.
    const double x = static_cast<double>(levels[i]) - fit.center;
    const SigmoidValues v = sigmoid_values(model.sigmoid, fit.center_z + fit.slope * x);
    const double p = g + s * v.cdf, q = l + s * v.upper;
    r.gradient[0] = s * v.density;
    r.gradient[1] = s * v.density * x;
    int next = 2;
    if (lapse_free) r.gradient[next++] = -v.cdf;
    if (equal_free) r.gradient[next++] = 1.0 - 2.0 * v.cdf;
    if (guess_free) r.gradient[next++] = v.upper;
    r.weight = p > 0 && q > 0 ? trials[i] / (p * q) : 0.0;
    const double residual = positives[i] - trials[i] * p;
    r.read = trials[i] * std::min(p, q) >= ML_DISPERSION_LEAST_COUNT;
    r.term = r.read ? residual * residual * r.weight / trials[i] / trials[i] : 0.0;
    for (int a = 0; a < k; ++a)
      for (int b = 0; b <= a; ++b) information[a][b] += r.weight * r.gradient[a] * r.gradient[b];
  }
  for (int a = 0; a < k; ++a)
    for (int b = a + 1; b < k; ++b) information[a][b] = information[b][a];
  double pearson = 0.0, df = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const Level& r = rows[i];
    if (!r.read) continue;
    double v[MOST_PARAMETERS] = {};
    for (int a = 0; a < k; ++a) v[a] = r.gradient[a];
    double u[MOST_PARAMETERS] = {};
    if (!solve(k, information, v, u)) return d;
    double leverage = 0.0;
    for (int a = 0; a < k; ++a) leverage += r.weight * v[a] * u[a];
    pearson += r.term;
    df += 1.0 - std::clamp(leverage, 0.0, 1.0);
    ++d.levels;
  }
  if (!repeated || !(df >= 1.0) || !std::isfinite(pearson)) return d;
  d.estimated = true;
  d.pearson = pearson;
  d.df = df;
  d.phi = pearson / df;
  return d;
}

}  // namespace tarnwick
