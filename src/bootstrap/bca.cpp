// BCa intervals (described in bca.h).
#include "bootstrap/bca.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "distributions/sigmoid.h"
#include "numerics/percentile.h"

namespace tarnwick {

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double TIE_SHARE = 1e-9;

double phi(double z) { return sigmoid_values(Sigmoid::probit, z).cdf; }
double phi_inverse(double p) { return sigmoid_quantile(Sigmoid::probit, p); }
}  // namespace

// The deviations are mean minus value, so a long upper tail gives a negative result: values 1, 1,
// 4 have mean 2, squares 6 and cubes -6, hence about -0.068.
double bca_acceleration(std::span<const double> jackknife) {
  if (jackknife.size() < 2) return NaN;
  double sum = 0.0;
  for (const double t : jackknife) {
    if (!std::isfinite(t)) return NaN;
    sum += t;
  }
  const double mean = sum / static_cast<double>(jackknife.size());
  double squares = 0.0, cubes = 0.0;
  for (const double t : jackknife) {
    const double d = mean - t;
    squares += d * d;
    cubes += d * d * d;
  }
  // Identical values would otherwise give 0 / 0.
  if (squares == 0.0) return 0.0;
  return cubes / (6.0 * std::pow(squares, 1.5));
}

double bca_bias(std::span<const double> replicates, double estimate) {
  if (replicates.empty() || !std::isfinite(estimate)) return NaN;
  // A replicate whose simulated data are the data themselves is refitted
  // from another start, and agrees with the estimate only to the accuracy
  // of the fit: within TIE_SHARE of the replicates' range it is a tie.
  double lowest = replicates[0], highest = replicates[0];
  for (const double t : replicates) {
    lowest = std::min(lowest, t);
    highest = std::max(highest, t);
  }
  const double tie = TIE_SHARE * (highest - lowest);
  double below = 0.0;
  for (const double t : replicates)
    below += std::fabs(t - estimate) <= tie ? 0.5 : t < estimate ? 1.0 : 0.0;
  // Of 1000 replicates, 480 below and 40 tied give a share of 0.5, hence a bias of 0.
  const double share = below / static_cast<double>(replicates.size());
  // An infinite bias makes bca_fractions return NaN for both ends, and so bca_interval too.
  if (share <= 0.0) return -std::numeric_limits<double>::infinity();
  if (share >= 1.0) return std::numeric_limits<double>::infinity();
  return phi_inverse(share);
}

BcaFractions bca_fractions(double bias, double acceleration, double level) {
  if (!std::isfinite(bias) || !std::isfinite(acceleration)) return {NaN, NaN};
  auto adjusted = [&](double fraction) {
    const double z = bias + phi_inverse(fraction);
    const double denominator = 1.0 - acceleration * z;
    // As the denominator passes through 0 the quotient jumps from one infinity to the other, so a
    // fraction computed beyond that point would land in the wrong tail.
    if (!(denominator > 0.0)) return NaN;
    return phi(bias + z / denominator);
  };
  // With bias 0.1, acceleration 0 and level 0.95, the fractions 0.025 and 0.975 move to about
  // 0.039 and 0.985.
  return {adjusted(interval_lower_fraction(level)), adjusted(interval_upper_fraction(level))};
}

BcaBounds bca_interval(std::span<const double> sorted, double bias, double acceleration,
                       double level) {
  const BcaFractions f = bca_fractions(bias, acceleration, level);
  // If either fraction fails, both bounds are NaN, so no one-sided interval is returned.
  if (sorted.empty() || !std::isfinite(f.lower) || !std::isfinite(f.upper)) return {NaN, NaN};
  const int count = static_cast<int>(sorted.size());
  auto at = [&](double fraction) {
    // Adjusted fractions can come arbitrarily close to 0 or 1; the clamp keeps the index inside
    // the array.
    const int index = std::clamp(percentile_index(fraction, count), 0, count - 1);
    return sorted[static_cast<std::size_t>(index)];
  };
  return {at(f.lower), at(f.upper)};
}

int bca_fewest_replicates(double level) {
  // The small subtraction keeps rounding from adding a replicate: at level 0.9 the quotient can
  // come out just above 40, and the result must stay 40. The level must be below 1.
  return static_cast<int>(std::ceil(4.0 / (1.0 - level) - 1e-9));
}

}  // namespace tarnwick
