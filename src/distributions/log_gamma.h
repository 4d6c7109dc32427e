// log Gamma(x), and the log binomial coefficient from it, by the C library's lgamma_r, the reentrant form: std::lgamma
// stores the sign of Gamma(x) in a global, a data race where fits run on
// several threads.  Its accuracy is the library's (a few ulps).
#ifndef TARNWICK_DISTRIBUTIONS_LOG_GAMMA_H
#define TARNWICK_DISTRIBUTIONS_LOG_GAMMA_H

#include <cmath>

namespace tarnwick {

inline double log_gamma(double x) {
  int sign = 0;
  return ::lgamma_r(x, &sign);
}

// log of the binomial coefficient n over k, 0 <= k <= n.
inline double log_binomial_coefficient(int n, int k) {
  const double nd = n, kd = k;
  return log_gamma(nd + 1) - log_gamma(kd + 1) - log_gamma(nd - kd + 1);
}

}  // namespace tarnwick

#endif
