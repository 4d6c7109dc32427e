// The binomial law in long double, for tests of the binomial samplers
// against it.
#ifndef TARNWICK_TESTS_SUPPORT_BINOMIAL_LAW_H
#define TARNWICK_TESTS_SUPPORT_BINOMIAL_LAW_H

#include <cmath>

// P(X = k) for n trials at p, in long double.
inline long double binomial_probability(int n, long double p, int k) {
  using ld = long double;
  return std::exp(std::lgamma(static_cast<ld>(n) + 1) - std::lgamma(static_cast<ld>(k) + 1) -
                  std::lgamma(static_cast<ld>(n - k) + 1) + k * std::log(p) +
                  (n - k) * std::log1p(-p));
}

#endif
