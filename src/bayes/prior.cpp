// The default priors of the Bayesian fit (described in prior.h).
#include "distributions/log_gamma.h"
#include "bayes/prior.h"

#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

constexpr double PI = 3.141592653589793;
constexpr double MINUS_INFINITY = -std::numeric_limits<double>::infinity();
constexpr double LOG_10 = 2.302585092994046;

// The raised cosine from 0 at a to 1 at b, as a logarithm; 0 beyond b.
double log_ramp(double v, double a, double b) {
  // With b <= a there is no ramp and every v gets 0, so the division by b - a below is never by
  // zero.
  if (b > a) {
    if (v <= a) return MINUS_INFINITY;
    if (v < b) return std::log(0.5 - 0.5 * std::cos(PI * (v - a) / (b - a)));
  }
  return 0.0;
}

// The same falling from 1 at a to 0 at b.
double log_fall(double v, double a, double b) {
  // Tested first, so that a < v < b holds wherever the cosine is formed, even if a >= b.
  if (v >= b) return MINUS_INFINITY;
  if (v > a) return std::log(0.5 + 0.5 * std::cos(PI * (v - a) / (b - a)));
  return 0.0;
}

}  // namespace

// For levels from 0 to 10 the midpoint's support is (-5, 15) and the width's is (step, 30).
BayesPriors default_priors(double low, double high, double step, double lapse_high,
                           double guess_high) {
  BayesPriors p;
  p.low = low;
  p.high = high;
  p.spread = high - low;
  p.step = step;
  p.midpoint_low = low - p.spread / 2.0;
  p.midpoint_high = high + p.spread / 2.0;
  p.width_low = step;
  p.width_high = 3.0 * p.spread;
  p.lapse_high = lapse_high;
  p.guess_high = guess_high;
  return p;
}

double log_prior_midpoint(const BayesPriors& p, double m) {
  // Written as a negation so that a NaN is rejected too.
  if (!(m > p.midpoint_low && m < p.midpoint_high)) return MINUS_INFINITY;
  // Unnormalised: 0 between low and high. With low = 0 and high = 10, m = -2.5 is halfway up the
  // ramp and gives log 0.5.
  if (m < p.low) return log_ramp(m, p.midpoint_low, p.low);
  return log_fall(m, p.high, p.midpoint_high);
}

double log_prior_width(const BayesPriors& p, double w) {
  if (!(w > p.width_low && w < p.width_high)) return MINUS_INFINITY;
  // The sum of logarithms multiplies the two slopes. For step 1 and spread 10 the prior rises over
  // 1 to 2, is flat to 10 and falls to 0 at 30.
  return log_ramp(w, p.step, 2.0 * p.step) + log_fall(w, p.spread, p.width_high);
}

double log_prior_rate(double r, double high) {
  if (!(r >= 0.0 && r <= high)) return MINUS_INFINITY;
  // The log density of Beta(1, 10), 10 (1 - r)^9, not rescaled for the cut at high.
  return LOG_10 + 9.0 * std::log1p(-r);
}

double log_prior_rate(double r, double high, double a, double b) {
  // Gives what the general formula would, since B(1, 10) = 1/10, without the log_gamma calls.
  if (a == 1.0 && b == 10.0) return log_prior_rate(r, high);
  if (!(r >= 0.0 && r <= high)) return MINUS_INFINITY;
  const double log_beta = log_gamma(a) + log_gamma(b) - log_gamma(a + b);
  // (a - 1) log r is 0 for a = 1 at r = 0 (not 0 times -infinity).
  const double lower = a == 1.0 ? 0.0 : (a - 1.0) * std::log(r);
  return lower + (b - 1.0) * std::log1p(-r) - log_beta;
}

double log_prior_eta(double eta) {
  // Excluding 1 keeps log1p(-eta) finite.
  if (!(eta >= 0.0 && eta < 1.0)) return MINUS_INFINITY;
  return LOG_10 + 9.0 * std::log1p(-eta);
}

double log_prior_eta(const BayesPriors& priors, double eta) {
  const double a = priors.eta_a, b = priors.eta_b;
  if (a == 1.0 && b == 10.0) return log_prior_eta(eta);
  if (!(eta >= 0.0 && eta < 1.0)) return MINUS_INFINITY;
  const double log_beta = log_gamma(a) + log_gamma(b) - log_gamma(a + b);
  return (a - 1.0) * std::log(eta) + (b - 1.0) * std::log1p(-eta) - log_beta;
}

}  // namespace tarnwick
