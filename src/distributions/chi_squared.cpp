#include "distributions/log_gamma.h"
#include "distributions/chi_squared.h"

#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

constexpr double EPSILON = std::numeric_limits<double>::epsilon();
constexpr double TINY = 1e-300;  // keeps the Lentz recurrences off zero
constexpr int MAX_TERMS = 100000;

// exp(-x + a log x - log Gamma(a)), the factor common to both expansions.
double prefactor(double a, double x) { return std::exp(-x + a * std::log(x) - log_gamma(a)); }

// P(a, x) by its series: prefactor * sum over n of x^n / (a (a+1) ... (a+n)).
double lower_by_series(double a, double x) {
  double term = 1.0 / a;
  double sum = term;
  double denominator = a;
  for (int n = 1; n < MAX_TERMS; ++n) {
    denominator += 1.0;
    term *= x / denominator;
    sum += term;
    if (std::fabs(term) < std::fabs(sum) * EPSILON) break;
  }
  return sum * prefactor(a, x);
}

// Q(a, x) by its continued fraction
// 1 / (x + 1 - a - 1 (1 - a) / (x + 3 - a - 2 (2 - a) / (x + 5 - a - ...))).
double upper_by_continued_fraction(double a, double x) {
  double b = x + 1.0 - a;
  double c = 1.0 / TINY;
  double d = 1.0 / b;
  double h = d;
  for (int i = 1; i < MAX_TERMS; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < TINY) d = TINY;
    c = b + an / c;
    if (std::fabs(c) < TINY) c = TINY;
    d = 1.0 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1.0) < EPSILON) break;
  }
  return prefactor(a, x) * h;
}

}  // namespace

double chi_squared_upper(double x, int df) {
  if (df < 1 || std::isnan(x)) return std::numeric_limits<double>::quiet_NaN();
  if (x <= 0.0) return 1.0;
  if (std::isinf(x)) return 0.0;
  const double a = 0.5 * df;
  const double y = 0.5 * x;
  if (y < a + 1.0) return 1.0 - lower_by_series(a, y);
  return upper_by_continued_fraction(a, y);
}

}  // namespace tarnwick
