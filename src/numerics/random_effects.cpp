// REML estimate of the random-effects model with the Hartung-Knapp
// standard error (random_effects.h).
#include "numerics/random_effects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace tarnwick {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Scoring steps before the search of the score's root takes over.
constexpr int MOST_ITERATIONS = 100;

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

// The root of the REML score in (0, infinity), where the score at 0 is
// positive, by the Illinois form of regula falsi on a bracket found by
// doubling (Dowell and Jarratt, 1971, BIT 11, 168-174): where the scoring
// swings to and fro about a maximum near 0 without settling.
std::optional<double> score_root(std::span<const double> y, std::span<const double> v,
                                 double scale, double tolerance) {
  double a = 0, fa = score_at(y, v, 0.0).numerator, b = scale, fb = score_at(y, v, b).numerator;
  for (int doubling = 0; fb > 0; ++doubling) {
    if (doubling == 200 || !std::isfinite(fb)) return std::nullopt;
    a = b;
    fa = fb;
    b *= 2;
    fb = score_at(y, v, b).numerator;
  }
  int side = 0;
  for (int iteration = 0; iteration < MOST_ITERATIONS; ++iteration) {
    double x = (a * fb - b * fa) / (fb - fa);
    if (!(x > a && x < b)) x = 0.5 * (a + b);
    const double fx = score_at(y, v, x).numerator;
    if (fx == 0 || b - a <= tolerance) return x;
    if ((fx > 0) == (fa > 0)) {
      a = x;
      fa = fx;
      if (side == -1) fb *= 0.5;
      side = -1;
    } else {
      b = x;
      fb = fx;
      if (side == 1) fa *= 0.5;
      side = 1;
    }
  }
  return std::nullopt;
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
  if (!r.converged) {
    const std::optional<double> root = score_root(y, v, scale, tolerance);
    if (!root) return r;
    tau2 = *root;
    r.converged = true;
  }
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
