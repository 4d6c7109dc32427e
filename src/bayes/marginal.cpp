// The reconstruction, histograms and quantiles of marginal posteriors
// (described in marginal.h).
#include "bayes/marginal.h"

#include <algorithm>
#include <cmath>

#include "numerics/percentile.h"

namespace tarnwick {

namespace {

// Scales the masses in place to sum to 1 before the tables are built from them. Their sum must be
// positive, since it is the divisor.
void fill_tables(Marginal& m) {
  double total = 0.0;
  for (double v : m.mass) total += v;
  for (double& v : m.mass) v /= total;
  marginal_tables(m);
}

}  // namespace

// Both tables hold n + 1 values, one for each bin edge. Masses 0.25 and 0.75 on bins of width 1
// give cdf 0, 0.25, 1 and cdf_integral 0, 0.125, 0.75.
void marginal_tables(Marginal& m) {
  const std::size_t n = m.mass.size();
  const double h = (m.high - m.low) / static_cast<double>(n);
  m.cdf.assign(n + 1, 0.0);
  m.cdf_integral.assign(n + 1, 0.0);
  for (std::size_t j = 0; j < n; ++j) {
    m.cdf[j + 1] = m.cdf[j] + m.mass[j];
    // The distribution function is linear within a bin, so the trapezium is its exact integral
    // there.
    m.cdf_integral[j + 1] = m.cdf_integral[j] + h * (m.cdf[j] + 0.5 * m.mass[j]);
  }
  // Rounding can leave the last sum slightly off 1; the exact value lets a quantile search for p
  // up to 1 end at a bin.
  m.cdf[n] = 1.0;
}

// The minmod of three values: the one of least magnitude if all have the
// same sign, else 0.
double minmod(double a, double b, double c) {
  if (a > 0 && b > 0 && c > 0) return std::min({a, b, c});
  if (a < 0 && b < 0 && c < 0) return std::max({a, b, c});
  return 0.0;
}

CellDensity cell_density(std::span<const double> masses, double low, double high) {
  const std::size_t n = masses.size();
  CellDensity cells;
  cells.low = low;
  cells.step = (high - low) / static_cast<double>(n);
  double total = 0.0;
  for (double v : masses) total += v;
  cells.density.resize(n);
  cells.slope.assign(n, 0.0);
  cells.below.resize(n);
  double below = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    // Dividing by the total here means that the caller's masses need not be normalised.
    cells.density[k] = masses[k] / total / cells.step;
    cells.below[k] = below;
    below += masses[k] / total;
  }
  const double h = cells.step;
  // The slopes take a second pass because each needs the density of the cell after it.
  for (std::size_t k = 0; k < n; ++k) {
    const double f = cells.density[k];
    double s;
    if (n == 1) {
      s = 0.0;
    } else if (k == 0) {
      s = (cells.density[1] - f) / h;
    } else if (k + 1 == n) {
      s = (f - cells.density[k - 1]) / h;
    } else {
      const double left = (f - cells.density[k - 1]) / h;
      const double right = (cells.density[k + 1] - f) / h;
      // Densities 1, 2, 5 with h = 1 give minmod(2, 2, 6) = 2. At a peak or a trough the two sides
      // differ in sign and the cell stays flat.
      s = minmod(2.0 * left, 0.5 * (left + right), 2.0 * right);
    }
    // No negative density at either edge of the cell.
    const double limit = 2.0 * f / h;
    // An edge is h / 2 from the centre, so a slope of 2 f / h brings the density exactly to 0
    // there; an empty cell gets slope 0.
    cells.slope[k] = std::clamp(s, -limit, limit);
  }
  return cells;
}

double cell_density_cdf(const CellDensity& cells, double x) {
  const std::size_t n = cells.density.size();
  const double t = (x - cells.low) / cells.step;
  // Written as a negation so that a NaN also returns here, before the conversion to an index.
  if (!(t > 0.0)) return 0.0;
  if (t >= static_cast<double>(n)) return 1.0;
  const std::size_t k = std::min(n - 1, static_cast<std::size_t>(t));
  const double s = (t - static_cast<double>(k)) * cells.step;  // distance into the cell
  const double h = cells.step;
  // The integral of the cell's line from its lower edge. The slope's term vanishes at s = 0 and s
  // = h, so each cell keeps its mass and the function is continuous across edges. With density 1,
  // slope 1 and h = 1, the half cell adds 0.5 - 0.125 = 0.375.
  const double value =
      cells.below[k] + cells.density[k] * s + 0.5 * cells.slope[k] * (s * s - h * s);
  return std::clamp(value, 0.0, 1.0);
}

Marginal marginal_from_cdf(double low, double high, int bins,
                           const std::function<double(double)>& cdf) {
  Marginal m;
  m.low = low;
  m.high = high;
  m.mass.resize(bins);
  const double h = (high - low) / bins;
  double previous = cdf(low);
  for (int j = 0; j < bins; ++j) {
    // The last edge is high itself, since low + bins * h may round to a different number.
    const double next = j + 1 == bins ? cdf(high) : cdf(low + (j + 1) * h);
    m.mass[j] = std::max(0.0, next - previous);
    // The running maximum keeps a dip in cdf from being counted twice: readings 0.5, 0.4, 0.6 give
    // masses 0 and 0.1, not 0 and 0.2.
    previous = std::max(previous, next);
  }
  fill_tables(m);
  return m;
}

Marginal marginal_from_masses(double low, double high, std::vector<double> masses) {
  Marginal m;
  m.low = low;
  m.high = high;
  m.mass = std::move(masses);
  fill_tables(m);
  return m;
}

double marginal_cdf(const Marginal& m, double x) {
  const std::size_t n = m.mass.size();
  const double t = (x - m.low) / (m.high - m.low) * static_cast<double>(n);
  if (!(t > 0.0)) return 0.0;
  if (t >= static_cast<double>(n)) return 1.0;
  const std::size_t j = std::min(n - 1, static_cast<std::size_t>(t));
  return m.cdf[j] + (t - static_cast<double>(j)) * m.mass[j];
}

double marginal_quantile(const Marginal& m, double p) {
  const std::size_t n = m.mass.size();
  const double h = (m.high - m.low) / static_cast<double>(n);
  // The first bin whose upper edge reaches p.
  const auto it = std::lower_bound(m.cdf.begin() + 1, m.cdf.end(), p);
  // The minimum keeps a p above the last entry in the last bin. With cdf 0, 0.25, 1 and p = 0.5, j
  // is 1 and inside is 0.25 / 0.75, a third of the way into that bin.
  const std::size_t j = std::min<std::size_t>(n - 1, static_cast<std::size_t>(it - m.cdf.begin()) - 1);
  // An empty bin has no mass to divide by, so its middle is taken, as for p = 0 when the first bin
  // is empty.
  const double inside = m.mass[j] > 0.0 ? std::clamp((p - m.cdf[j]) / m.mass[j], 0.0, 1.0) : 0.5;
  return m.low + (static_cast<double>(j) + inside) * h;
}

double marginal_mean(const Marginal& m) {
  const std::size_t n = m.mass.size();
  const double h = (m.high - m.low) / static_cast<double>(n);
  double sum = 0.0;
  for (std::size_t j = 0; j < n; ++j) sum += m.mass[j] * (m.low + (static_cast<double>(j) + 0.5) * h);
  return sum;
}

double marginal_variance(const Marginal& m) {
  const std::size_t n = m.mass.size();
  const double h = (m.high - m.low) / static_cast<double>(n);
  const double mean = marginal_mean(m);
  double sum = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    const double d = m.low + (static_cast<double>(j) + 0.5) * h - mean;
    sum += m.mass[j] * d * d;
  }
  // The spread within a bin, h^2 / 12 for a uniform law, is added to that of the centres; without
  // it a marginal held in one bin would have variance 0.
  return sum + h * h / 12.0;
}

CredibleSummary credible_summary(const Marginal& m) {
  // The order of these values must match the order of CredibleSummary's fields.
  return {marginal_quantile(m, 0.5), marginal_quantile(m, LOWER_95), marginal_quantile(m, UPPER_95),
          marginal_quantile(m, LOWER_90), marginal_quantile(m, UPPER_90)};
}

std::vector<DensityPoint> marginal_density(const Marginal& m, int points) {
  std::vector<DensityPoint> out;
  const std::size_t n = m.mass.size();
  if (n == 0 || points < 1) return out;
  const double h = (m.high - m.low) / static_cast<double>(n);
  // Rounded up so that the groups never outnumber points: 512 bins and 100 points give groups of
  // 6, hence 86 values, the last from 2 bins.
  const std::size_t group = (n + static_cast<std::size_t>(points) - 1) / static_cast<std::size_t>(points);
  for (std::size_t j = 0; j < n; j += group) {
    const std::size_t end = std::min(n, j + group);
    double mass = 0.0;
    for (std::size_t k = j; k < end; ++k) mass += m.mass[k];
    // The group's own width, so that a shorter last group still gets its true density and centre.
    const double width = static_cast<double>(end - j) * h;
    out.push_back({m.low + (static_cast<double>(j) * h + 0.5 * width), mass / width});
  }
  return out;
}

}  // namespace tarnwick
