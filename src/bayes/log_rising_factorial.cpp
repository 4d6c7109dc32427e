// The log rising factorial and its interpolated table (described in
// log_rising_factorial.h).
#include "distributions/log_gamma.h"
#include "bayes/log_rising_factorial.h"

#include <math.h>

namespace tarnwick {

namespace {

// The table's range and step in u = log a.
constexpr double TABLE_LOW = -23.0;
constexpr double TABLE_HIGH = 20.0;
constexpr int STEPS_PER_UNIT = 16;

}  // namespace

double log_rising_factorial(double a, int k) {
  if (k == 0) return 0.0;
  const double kd = k;
  if (a > 1000.0 * kd) {
    // k log a + sum_j (t_j - t_j^2 / 2 + t_j^3 / 3 - t_j^4 / 4), t_j = j / a,
    // with the power sums of j = 0 .. k - 1 in closed form.
    const double n = kd - 1.0;
    const double s1 = n * kd / 2.0;
    const double s2 = n * kd * (2.0 * n + 1.0) / 6.0;
    const double s3 = s1 * s1;
    const double s4 = n * kd * (2.0 * n + 1.0) * (3.0 * n * n + 3.0 * n - 1.0) / 30.0;
    const double r = 1.0 / a;
    return kd * std::log(a) + r * (s1 - r * (s2 / 2.0 - r * (s3 / 3.0 - r * (s4 / 4.0))));
  }
  if (k <= 8) {
    double sum = 0.0;
    for (int j = 0; j < k; ++j) sum += std::log(a + j);
    return sum;
  }
  return log_gamma(a + kd) - log_gamma(a);
}

LogRisingTable make_log_rising_table(int k) {
  LogRisingTable table;
  table.k = k;
  table.u0 = TABLE_LOW;
  table.inverse_step = STEPS_PER_UNIT;
  const int count = static_cast<int>((TABLE_HIGH - TABLE_LOW) * STEPS_PER_UNIT) + 1;
  table.last = count - 2;
  table.log_gamma_k = k > 0 ? log_gamma(k) : 0.0;
  std::vector<double> v(count);
  for (int i = 0; i < count; ++i)
    v[i] = log_rising_factorial(std::exp(TABLE_LOW + static_cast<double>(i) / STEPS_PER_UNIT), k);
  // The Lagrange cubic through (-1, v[j-1]), (0, v[j]), (1, v[j+1]),
  // (2, v[j+2]) in powers of f.
  table.coefficients.assign(4 * static_cast<std::size_t>(count), 0.0);
  for (int j = 1; j + 2 < count; ++j) {
    const double a = v[j - 1], b = v[j], c = v[j + 1], d = v[j + 2];
    double* q = table.coefficients.data() + 4 * j;
    q[0] = b;
    q[1] = -a / 3.0 - b / 2.0 + c - d / 6.0;
    q[2] = a / 2.0 - b + c / 2.0;
    q[3] = -a / 6.0 + b / 2.0 - c / 2.0 + d / 6.0;
  }
  return table;
}

}  // namespace tarnwick
