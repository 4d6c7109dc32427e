// The logarithm of the rising factorial, log (a)_k = log Gamma(a + k) -
// log Gamma(a) = sum_{j<k} log(a + j), for a > 0 and whole k >= 0: the
// terms of the beta-binomial law at one stimulus level, whose counts are
// whole numbers, so that its log-likelihood is a sum of three of them
// (Skellam, 1948, "A probability distribution derived from the binomial
// distribution by regarding the probability of success as variable between
// the sets of trials", Journal of the Royal Statistical Society B 10,
// 257-261).
//
// - log_rising_factorial: the exact value.  Where a > 1000 k, k log a plus
//   the series of sum_j log1p(j / a) to its fourth power (truncation below
//   k 2e-16); for k <= 8 the sum of the logarithms; otherwise the difference
//   of lgamma_r.  Absolute error below 4e-16 (a + k) |log(a + k)| + 1e-13,
//   the rounding of the larger lgamma (below 2e-8 for k up to 10^4).
// - LogRisingTable: the same function of u = log a for one k, tabulated on
//   a uniform grid of step 1/16 in u from -23 to 20 and read by four-point
//   Lagrange interpolation (the cubic of each interval kept in Horner's
//   form).  As a function of u the sum is u plus k - 1
//   softplus terms log(k' + e^u), each with a fourth derivative below 1/8,
//   so the interpolation error is below (9/16) (1/16)^4 / 24 (k - 1) / 8,
//   about 5e-8 k.  Below the table (a < 1e-10) the value is its limit
//   u + log Gamma(k) (error below 1e-10 k log k); above it (a > 4.8e8) the
//   exact function is called.
#ifndef TARNWICK_BAYES_LOG_RISING_FACTORIAL_H
#define TARNWICK_BAYES_LOG_RISING_FACTORIAL_H

#include <cmath>
#include <vector>

namespace tarnwick {

double log_rising_factorial(double a, int k);

struct LogRisingTable {
  int k = 0;
  double u0 = 0;           // u of node 0
  double inverse_step = 0;
  double last = 0;         // the largest s = (u - u0) / step read from the table
  double log_gamma_k = 0;  // log Gamma(k), the limit's constant
  // The interpolating cubic on [node j, node j + 1], through nodes j - 1 ..
  // j + 2, as c0 + f (c1 + f (c2 + f c3)) in f = s - j: coefficients[4 j ..
  // 4 j + 3] (for 1 <= j < last).
  std::vector<double> coefficients;
};

// For k >= 1.
LogRisingTable make_log_rising_table(int k);

// log (e^u)_k from the table; -infinity for u = -infinity.
inline double log_rising_lookup(const LogRisingTable& table, double u) {
  const double s = (u - table.u0) * table.inverse_step;
  if (!(s >= 1.0)) return u + table.log_gamma_k;
  if (s >= table.last) return log_rising_factorial(std::exp(u), table.k);
  const int j = static_cast<int>(s);
  const double f = s - j;
  const double* c = table.coefficients.data() + 4 * j;
  return c[0] + f * (c[1] + f * (c[2] + f * c[3]));
}

// sums[e] += log (e^u_e)_k for e = 0 .. count - 1, where the table's
// argument s of u_e is s0 + shifts[e] (s0 = (u - u0) * inverse_step and
// shifts[e] = log nu_e * inverse_step): the readings of one table for each
// eta of the grid, the table's fields held in registers across them.
inline void add_log_rising(const LogRisingTable& table, double s0, const double* shifts,
                           double* sums, int count) {
  const double* coefficients = table.coefficients.data();
  const double last = table.last;
  for (int e = 0; e < count; ++e) {
    const double s = s0 + shifts[e];
    if (!(s >= 1.0 && s < last)) {
      sums[e] += log_rising_lookup(table, table.u0 + s / table.inverse_step);
      continue;
    }
    const int j = static_cast<int>(s);
    const double f = s - j;
    const double* c = coefficients + 4 * j;
    sums[e] += c[0] + f * (c[1] + f * (c[2] + f * c[3]));
  }
}

}  // namespace tarnwick

#endif
