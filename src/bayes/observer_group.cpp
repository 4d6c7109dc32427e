// The normal hierarchical model of the observers' differences on a grid
// (observer_group.h).
#include "bayes/observer_group.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bayes/marginal.h"
#include "numerics/percentile.h"

namespace tarnwick {

namespace {

constexpr double NEG_INFINITY = -std::numeric_limits<double>::infinity();
// Beyond this many SDs the normal's cell masses are 0 in double precision.
constexpr double KERNEL_SDS = 39.0;
// Cells of (mu, tau) whose posterior is below exp(-PRUNE) = 4e-18 times the
// largest are left out (taken as 0): together they hold less than 1e-12
// of the mass, below what any summary prints.
constexpr double PRUNE = 40.0;
// The share of a likelihood's mass in its tails that is left out.
constexpr double TAIL = 1e-12;

double normal_cdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// The masses K(t) of N(0, tau^2) on the cells [(t - 1/2) h, (t + 1/2) h],
// t = 0..reach (K(-t) = K(t)): the probability that d lies in the cell t
// cells from mu's.
std::vector<double> kernel_of(double tau, double h, int most) {
  const int reach =
      std::min(most, static_cast<int>(std::ceil(KERNEL_SDS * tau / h)) + 1);
  std::vector<double> k(static_cast<std::size_t>(reach) + 1);
  for (int t = 0; t <= reach; ++t) {
    // The upper tail's difference, exact where both are small.
    const double a = (t - 0.5) * h / tau, b = (t + 0.5) * h / tau;
    k[static_cast<std::size_t>(t)] = t == 0 ? 1.0 - 2.0 * normal_cdf(-b) : normal_cdf(-a) - normal_cdf(-b);
  }
  return k;
}

// The cells where a likelihood has mass: [begin, end).
struct Support {
  int begin, end;
};

}  // namespace

GroupRange group_range(std::span<const double> medians, std::span<const double> sds, double span) {
  double a = std::numeric_limits<double>::infinity(), b = -a, smallest = a;
  for (std::size_t i = 0; i < medians.size(); ++i) {
    a = std::min(a, medians[i] - 8.0 * sds[i]);
    b = std::max(b, medians[i] + 8.0 * sds[i]);
    smallest = std::min(smallest, sds[i]);
  }
  const double width = b - a;
  const double low = std::max(a - width, std::min(-span, a));
  const double high = std::min(b + width, std::max(span, b));
  const double wanted = std::ceil((high - low) / (smallest / 3.0));
  const int cells = static_cast<int>(
      std::clamp(wanted, static_cast<double>(GROUP_LEAST_CELLS), static_cast<double>(GROUP_MOST_CELLS)));
  return GroupRange{low, high, cells};
}

GroupPosterior group_posterior(std::span<const std::vector<double>> likelihoods,
                               const GroupRange& range, double span) {
  GroupPosterior g;
  const int n = range.cells;
  const std::size_t cells = static_cast<std::size_t>(n);
  const std::size_t observers = likelihoods.size();
  const double h = (range.high - range.low) / n;
  const double tau_max = 3.0 * span;
  const int tau_cells = GROUP_TAU_CELLS;
  g.mu_cells = n;
  g.tau_cells = tau_cells;
  // Each likelihood as densities normalised over the range, and its support.
  std::vector<std::vector<double>> density(observers, std::vector<double>(cells, 0.0));
  std::vector<Support> support(observers);
  for (std::size_t i = 0; i < observers; ++i) {
    double total = 0;
    for (const double m : likelihoods[i]) total += m;
    if (!(total > 0) || likelihoods[i].size() != cells) return g;
    // The cells at either end that hold together less than TAIL of the
    // mass are left out (a posterior's histogram has long thin tails).
    int begin = 0, end = n;
    for (double below = 0; begin < n; ++begin) {
      below += likelihoods[i][static_cast<std::size_t>(begin)];
      if (below > TAIL * total) break;
    }
    for (double above = 0; end > begin + 1; --end) {
      above += likelihoods[i][static_cast<std::size_t>(end - 1)];
      if (above > TAIL * total) break;
    }
    for (int j = begin; j < end; ++j)
      density[i][static_cast<std::size_t>(j)] = likelihoods[i][static_cast<std::size_t>(j)] / total / h;
    support[i] = Support{begin, end};
  }
  // The most that the observers from i on can add to a cell's log
  // posterior: c_i is at most the largest density of L_i.
  std::vector<double> bound_after(observers + 1, 0.0);
  for (std::size_t r = 0; r < observers; ++r) {
    const std::size_t i = observers - 1 - r;
    const double largest = *std::max_element(density[i].begin(), density[i].end());
    bound_after[i] = bound_after[i + 1] + std::log(largest);
  }
  // The log posterior on the cells (tau k, mu m), and each c_i kept for the
  // observers' shrunken differences.
  std::vector<double> log_posterior(static_cast<std::size_t>(tau_cells) * cells, NEG_INFINITY);
  std::vector<std::vector<double>> c(observers);
  for (std::vector<double>& row : c) row.assign(log_posterior.size(), 0.0);
  std::vector<std::vector<double>> kernels(static_cast<std::size_t>(tau_cells));
  // The cells are taken in order, tau's from 0 up; a cell stops as soon as
  // it is known to fall below exp(-PRUNE) of the largest so far, and tau's
  // cells stop once a whole row of mu falls below it past the largest (the
  // posterior falls as tau grows beyond what the data allow).
  double most = NEG_INFINITY;
  int most_row = -1;
  for (int k = 0; k < tau_cells; ++k) {
    const double u = (k + 0.5) / tau_cells;
    const double tau = tau_max * u * u;
    kernels[static_cast<std::size_t>(k)] = kernel_of(tau, h, n);
    const std::vector<double>& kernel = kernels[static_cast<std::size_t>(k)];
    const int reach = static_cast<int>(kernel.size()) - 1;
    // Half-normal prior of tau, with the cell's width in tau (dtau/du).
    const double log_prior = -0.5 * (tau / span) * (tau / span) + std::log(u);
    double row_most = NEG_INFINITY;
    for (int m = 0; m < n; ++m) {
      const double centre = range.low + (m + 0.5) * h;
      if (centre < -span || centre > span) continue;  // mu's prior is 0 there
      double lp = log_prior;
      for (std::size_t i = 0; i < observers && lp > NEG_INFINITY; ++i) {
        const int from = std::max(support[i].begin, m - reach);
        const int to = std::min(support[i].end, m + reach + 1);
        double sum = 0;
        for (int j = from; j < to; ++j)
          sum += density[i][static_cast<std::size_t>(j)] *
                 kernel[static_cast<std::size_t>(std::abs(j - m))];
        c[i][static_cast<std::size_t>(k) * cells + static_cast<std::size_t>(m)] = sum;
        lp += sum > 0 ? std::log(sum) : NEG_INFINITY;
        if (lp + bound_after[i + 1] < most - PRUNE) lp = NEG_INFINITY;
      }
      log_posterior[static_cast<std::size_t>(k) * cells + static_cast<std::size_t>(m)] = lp;
      row_most = std::max(row_most, lp);
    }
    if (row_most > most) {
      most = row_most;
      most_row = k;
    } else if (most_row >= 0 && row_most < most - PRUNE) {
      break;
    }
  }
  if (!(most > NEG_INFINITY)) return g;
  std::vector<double> posterior(log_posterior.size());
  double total = 0;
  for (std::size_t q = 0; q < posterior.size(); ++q) {
    posterior[q] = log_posterior[q] >= most - PRUNE ? std::exp(log_posterior[q] - most) : 0.0;
    total += posterior[q];
  }
  for (double& p : posterior) p /= total;
  // The marginals of mu and of u.
  std::vector<double> mu_mass(cells, 0.0), u_mass(static_cast<std::size_t>(tau_cells), 0.0);
  for (int k = 0; k < tau_cells; ++k)
    for (std::size_t m = 0; m < cells; ++m) {
      const double p = posterior[static_cast<std::size_t>(k) * cells + m];
      mu_mass[m] += p;
      u_mass[static_cast<std::size_t>(k)] += p;
    }
  const Marginal mu = marginal_from_masses(range.low, range.high, mu_mass);
  g.mu = credible_summary(mu);
  g.mu_sd = 0.5 * (marginal_quantile(mu, ABOVE_ONE_SD) - marginal_quantile(mu, BELOW_ONE_SD));
  g.mu_probability_positive = 1.0 - marginal_cdf(mu, 0.0);
  // tau's quantiles are u's, mapped: the map is increasing.
  const CredibleSummary u = credible_summary(marginal_from_masses(0.0, 1.0, u_mass));
  const auto tau_of = [tau_max](double v) { return tau_max * v * v; };
  g.tau = CredibleSummary{tau_of(u.median), tau_of(u.lower95), tau_of(u.upper95),
                          tau_of(u.lower90), tau_of(u.upper90)};
  // Each observer's d_i: L_i(d) times the posterior mean of
  // N(d; mu, tau^2) / c_i(mu, tau), cell by cell.
  for (std::size_t i = 0; i < observers; ++i) {
    std::vector<double> mass(cells, 0.0);
    for (int k = 0; k < tau_cells; ++k) {
      const std::vector<double>& kernel = kernels[static_cast<std::size_t>(k)];
      const int reach = static_cast<int>(kernel.size()) - 1;
      for (int m = 0; m < n; ++m) {
        const std::size_t q = static_cast<std::size_t>(k) * cells + static_cast<std::size_t>(m);
        if (!(posterior[q] > 0) || !(c[i][q] > 0)) continue;
        const double weight = posterior[q] / c[i][q];
        const int from = std::max(support[i].begin, m - reach);
        const int to = std::min(support[i].end, m + reach + 1);
        for (int j = from; j < to; ++j)
          mass[static_cast<std::size_t>(j)] +=
              weight * kernel[static_cast<std::size_t>(std::abs(j - m))];
      }
    }
    for (std::size_t j = 0; j < cells; ++j) mass[j] *= density[i][j];
    g.shrunken.push_back(credible_summary(marginal_from_masses(range.low, range.high, mass)));
  }
  g.ok = true;
  return g;
}

}  // namespace tarnwick
