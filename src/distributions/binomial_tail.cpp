// Binomial tails by direct summation of the probabilities.
#include "distributions/log_gamma.h"
#include "distributions/binomial_tail.h"

#include <cmath>

namespace tarnwick {

namespace {
// log P(Y = k).
double log_probability(int k, int n, double log_p, double log_q) {
  const double kd = k, nd = n;
  return log_binomial_coefficient(n, k) + kd * log_p + (nd - kd) * log_q;
}

// The sum of P(Y = k) for k from first in steps of step (+1 or -1) while
// k stays in [low, high], where the terms fall away from first.
double falling_sum(int first, int step, int low, int high, int n, double p) {
  const double log_p = std::log(p), log_q = std::log1p(-p);
  double sum = 0;
  for (int k = first; k >= low && k <= high; k += step) {
    const double term = std::exp(log_probability(k, n, log_p, log_q));
    if (sum + term == sum) break;
    sum += term;
  }
  return sum;
}
}  // namespace

double binomial_upper_tail(int y, int n, double p) {
  if (y <= 0) return 1.0;
  if (y > n) return 0.0;
  if (p <= 0) return 0.0;
  if (p >= 1) return 1.0;
  // Above the mean the terms fall from y upwards; below it, the lower tail
  // falls from y - 1 downwards and is the smaller to sum.
  if (y >= p * n) return falling_sum(y, +1, y, n, n, p);
  return 1.0 - falling_sum(y - 1, -1, 0, y - 1, n, p);
}

}  // namespace tarnwick
