// REML estimate of the random-effects model with the Hartung-Knapp
// standard error (random_effects.h).
#include "numerics/random_effects.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int MOST_ITERATIONS = 200;

struct Sums {
  double w = 0, w2 = 0, w3 = 0, wy = 0;
};

Sums sums_at(std::span<const double> y, std::span<const double> v, double tau2) {
  Sums s;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double w = 1.0 / (v[i] + tau2);
    s.w += w;
    s.w2 += w * w;
    s.w3 += w * w * w;
    s.wy += w * y[i];
  }
  return s;
}

// The REML score's numerator y'PPy - tr P, and tr PP, at tau2.
struct Score {
  double numerator;
  double information;
};

Score score_at(std::span<const double> y, std::span<const double> v, double tau2) {
  const Sums s = sums_at(y, v, tau2);
  const double mu = s.wy / s.w;
  double ypp = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double w = 1.0 / (v[i] + tau2);
    const double r = y[i] - mu;
    ypp += w * w * r * r;
  }
  const double trace_p = s.w - s.w2 / s.w;
  const double trace_pp = s.w2 - 2.0 * s.w3 / s.w + (s.w2 / s.w) * (s.w2 / s.w);
  return Score{ypp - trace_p, trace_pp};
}

// The DerSimonian-Laird estimate, the start of the scoring.
double dersimonian_laird(std::span<const double> y, std::span<const double> v) {
  const Sums s = sums_at(y, v, 0.0);
  const double mu = s.wy / s.w;
  double q = 0;
  for (std::size_t i = 0; i < y.size(); ++i) q += (y[i] - mu) * (y[i] - mu) / v[i];
  const double k = static_cast<double>(y.size());
  return std::max(0.0, (q - (k - 1.0)) / (s.w - s.w2 / s.w));
}

}  // namespace

RandomEffects random_effects_reml(std::span<const double> y, std::span<const double> v) {
  RandomEffects r{NaN, NaN, NaN, NaN, 0, false};
  const std::size_t k = y.size();
  if (k < 2 || v.size() != k) return r;
  double scale = 0;
  for (std::size_t i = 0; i < k; ++i) {
    if (!std::isfinite(y[i]) || !std::isfinite(v[i]) || !(v[i] > 0)) return r;
    scale += v[i];
  }
  scale /= static_cast<double>(k);
  // Steps below this share of the variances' scale end the scoring.
  const double tolerance = 1e-12 * scale;
  double tau2 = dersimonian_laird(y, v);
  for (int iteration = 1; iteration <= MOST_ITERATIONS; ++iteration) {
    r.iterations = iteration;
    const Score s = score_at(y, v, tau2);
    if (!(s.information > 0)) break;
    double step = s.numerator / s.information;
    if (tau2 + step < 0) {
      // The maximum is at 0 where the score there is not positive.
      if (score_at(y, v, 0.0).numerator <= 0) {
        tau2 = 0;
        r.converged = true;
        break;
      }
      while (tau2 + step < 0) step *= 0.5;
    }
    tau2 += step;
    if (std::fabs(step) <= tolerance * (1.0 + tau2 / scale)) {
      r.converged = true;
      break;
    }
  }
  if (!r.converged) return r;
  const Sums s = sums_at(y, v, tau2);
  r.tau2 = tau2;
  r.estimate = s.wy / s.w;
  r.se = 1.0 / std::sqrt(s.w);
  double q = 0;
  for (std::size_t i = 0; i < k; ++i) {
    const double residual = y[i] - r.estimate;
    q += residual * residual / (v[i] + tau2);
  }
  q /= static_cast<double>(k) - 1.0;
  r.se_hk = std::sqrt(q) * r.se;
  return r;
}

}  // namespace tarnwick
