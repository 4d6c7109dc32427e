// The posterior of a difference of two conditions by convolution of their
// marginals (described in bayes_difference.h).
#include "bayes/bayes_difference.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bayes/marginal.h"
#include "numerics/percentile.h"

namespace tarnwick {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Bins at either end holding together less than this are left out of the
// convolution's sum.
constexpr double TRIM = 1e-12;

// The integral of the marginal's distribution function from its low end to v.
double cdf_integral_at(const Marginal& m, double v) {
  const std::size_t n = m.mass.size();
  const double h = (m.high - m.low) / static_cast<double>(n);
  if (!(v > m.low)) return 0.0;
  if (v >= m.high) return m.cdf_integral[n] + (v - m.high);
  const std::size_t k = std::min(n - 1, static_cast<std::size_t>((v - m.low) / h));
  const double s = v - (m.low + static_cast<double>(k) * h);
  return m.cdf_integral[k] + m.cdf[k] * s + m.mass[k] * s * s / (2.0 * h);
}

struct Convolution {
  const Marginal& first;
  const Marginal& second;
  std::size_t begin, end;  // the bins of first that count
  double h1;

  double cdf(double d) const {
    double sum = 0.0;
    for (std::size_t j = begin; j < end; ++j) {
      const double e = first.low + static_cast<double>(j) * h1;
      sum += first.mass[j] * (cdf_integral_at(second, d + e + h1) - cdf_integral_at(second, d + e));
    }
    return std::clamp(sum / h1, 0.0, 1.0);
  }
};

// The d with cdf(d) = p in [low, high], where cdf(low) = 0 and cdf(high) = 1.
double quantile(const Convolution& c, double p, double low, double high) {
  double a = low, b = high, fa = -p, fb = 1.0 - p;
  int side = 0;
  for (int iteration = 0; iteration < 200; ++iteration) {
    double x = (a * fb - b * fa) / (fb - fa);
    if (!(x > a && x < b)) x = 0.5 * (a + b);
    const double fx = c.cdf(x) - p;
    if (std::fabs(fx) <= 1e-10 || b - a <= 1e-12 * (high - low)) return x;
    if ((fx < 0) == (fa < 0)) {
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
  return 0.5 * (a + b);
}

// The convolution of the two, with the bins of first whose mass counts.
Convolution convolution_of(const Marginal& first, const Marginal& second) {
  const std::size_t n = first.mass.size();
  std::size_t begin = 0, end = n;
  while (begin + 1 < end && first.cdf[begin + 1] < TRIM) ++begin;
  while (end > begin + 1 && 1.0 - first.cdf[end - 1] < TRIM) --end;
  return Convolution{first, second, begin, end, (first.high - first.low) / static_cast<double>(n)};
}
}  // namespace

BayesDifference marginal_difference(const Marginal& first, const Marginal& second) {
  if (first.mass.empty() || second.mass.empty())
    return {{NaN, NaN, NaN, NaN, NaN}, NaN, NaN};
  const Convolution c = convolution_of(first, second);
  const double low = second.low - first.high, high = second.high - first.low;
  BayesDifference d;
  d.interval = {quantile(c, 0.5, low, high), quantile(c, LOWER_95, low, high),
                quantile(c, UPPER_95, low, high), quantile(c, LOWER_90, low, high),
                quantile(c, UPPER_90, low, high)};
  // Half the distance between the 15.87 % and 84.13 % points, as every SD
  // of the program is formed, of a sets' estimates and of a bootstrap's.
  d.sd = 0.5 * (quantile(c, ABOVE_ONE_SD, low, high) - quantile(c, BELOW_ONE_SD, low, high));
  d.probability_positive = 1.0 - c.cdf(0.0);
  return d;
}

double difference_quantile(const Marginal& first, const Marginal& second, double p) {
  if (first.mass.empty() || second.mass.empty()) return NaN;
  const double low = second.low - first.high, high = second.high - first.low;
  if (!(p > 0)) return low;
  if (!(p < 1)) return high;
  return quantile(convolution_of(first, second), p, low, high);
}

std::vector<double> difference_masses(const Marginal& first, const Marginal& second, double low,
                                      double high, int bins) {
  if (first.mass.empty() || second.mass.empty() || bins < 1) return {};
  const Convolution c = convolution_of(first, second);
  std::vector<double> masses(static_cast<std::size_t>(bins));
  double below = c.cdf(low);
  for (int j = 0; j < bins; ++j) {
    const double edge = low + (high - low) * static_cast<double>(j + 1) / bins;
    const double at = c.cdf(edge);
    masses[static_cast<std::size_t>(j)] = std::max(0.0, at - below);
    below = at;
  }
  return masses;
}

Marginal difference_density(const Marginal& first, const Marginal& second,
                            const BayesDifference& d, int bins) {
  if (first.mass.empty() || second.mass.empty() || bins < 1) return Marginal{};
  const double width = d.interval.upper95 - d.interval.lower95;
  const double low = d.interval.lower95 - width / 3, high = d.interval.upper95 + width / 3;
  std::vector<double> masses = difference_masses(first, second, low, high, bins);
  // The masses of the range shown, as a distribution of their own.
  double total = 0.0;
  for (const double m : masses) total += m;
  if (total > 0)
    for (double& m : masses) m /= total;
  Marginal m;
  m.low = low;
  m.high = high;
  m.mass = std::move(masses);
  return m;
}

double probability_within(const Marginal& first, const Marginal& second, double w) {
  if (first.mass.empty() || second.mass.empty()) return NaN;
  const Convolution c = convolution_of(first, second);
  return std::max(0.0, c.cdf(w) - c.cdf(-w));
}

BayesComparison bayes_compare(const BayesFit& set1, const BayesFit& set2) {
  return {marginal_difference(set1.threshold.marginal, set2.threshold.marginal),
          marginal_difference(set1.gradient.marginal, set2.gradient.marginal),
          marginal_difference(set1.inverse_gradient.marginal, set2.inverse_gradient.marginal)};
}

}  // namespace tarnwick
