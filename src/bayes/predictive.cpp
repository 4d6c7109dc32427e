// The posterior predictive distributions of the levels (described in
// predictive.h).
#include "bayes/predictive.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "bayes/grid_masses.h"
#include "numerics/percentile.h"
#include "parallel/parallel_for.h"
#include "parallel/thread_policy.h"

namespace tarnwick {

namespace {

// A node of (m, w, lapse, guess) of less than this share of the largest
// mass sets no range of P (and falls into an end bin).
constexpr double NEGLIGIBLE = 1e-16;
// The bins of P at a level of n trials: BINS_PER_SPREAD of them in each
// 1 / sqrt(n) of g(P) = sqrt(P) - sqrt(1 - P).
constexpr double BINS_PER_SPREAD = 6.0;

// The scale of the bins and its inverse: g(P) = sqrt(P) - sqrt(1 - P),
// whose slope, 1 / (2 sqrt(P)) + 1 / (2 sqrt(1 - P)), follows the
// resolution in P of a binomial law of n trials, sqrt(P (1 - P) / n), to
// within a factor of sqrt(2), and its 1 / n at the ends.
double bin_scale(double p) { return std::sqrt(p) - std::sqrt(1.0 - p); }
double from_bin_scale(double g) {
  const double root = 0.5 * (g + std::sqrt(2.0 - g * g));
  return root * root;
}

// The terms of a unimodal law below this fraction of its mode are left out.
constexpr double LAW_CUT = 1e-13;
// Bins of P are not grouped where P nu or (1 - P) nu is below this.
constexpr double GROUP_SHAPE = 4.0;
// A bin of P and a node of eta with less than this share of the heaviest
// one's mass are left out of the mixture.
constexpr double LAW_NEGLIGIBLE = 1e-14;

// Adds weight times the beta-binomial law of k = 0 .. n with mean p and
// dispersion eta to mix[0 .. n]; r is room for the law.
void add_law(int n, double p, double eta, double weight, double* mix, std::vector<double>& r) {
  // A P of 0 or 1 is one count whatever the dispersion.
  if (!(p > 0.0)) {
    mix[0] += weight;
    return;
  }
  if (!(p < 1.0)) {
    mix[n] += weight;
    return;
  }
  const bool binomial = eta == 0.0;
  const double nu = binomial ? 0.0 : 1.0 / (eta * eta) - 1.0;
  const double a = p * nu, b = (1.0 - p) * nu;
  const double odds = p / (1.0 - p);
  // Pr(k + 1) / Pr(k) for 0 <= k < n.
  auto up = [&](int k) {
    return binomial ? (n - k) * odds / (k + 1)
                    : (n - k) * (k + a) / ((k + 1.0) * (n - k - 1 + b));
  };
  r.resize(static_cast<std::size_t>(n) + 1);
  int first = 0, last = n;
  double sum = 0.0;
  if (binomial || nu > 2.0) {
    // Unimodal: Pr(k + 1) > Pr(k) exactly for k below k_star.
    const double k_star = binomial ? (n + 1) * p - 1.0 : (n * a - n + 1.0 - b) / (nu - 2.0);
    const int mode = static_cast<int>(std::clamp(std::ceil(k_star), 0.0, static_cast<double>(n)));
    r[mode] = 1.0;
    first = last = mode;
    for (int k = mode; k < n; ++k) {
      const double next = r[k] * up(k);
      if (next < LAW_CUT) break;
      r[k + 1] = next;
      last = k + 1;
    }
    for (int k = mode; k > 0; --k) {
      const double next = r[k] / up(k - 1);
      if (next < LAW_CUT) break;
      r[k - 1] = next;
      first = k - 1;
    }
  } else {
    // Possibly U-shaped: the whole law from the logarithms of the ratios.
    r[0] = 0.0;
    double top = 0.0;
    for (int k = 0; k < n; ++k) {
      r[k + 1] = r[k] + std::log(up(k));
      top = std::max(top, r[k + 1]);
    }
    for (int k = 0; k <= n; ++k) r[k] = std::exp(r[k] - top);
  }
  for (int k = first; k <= last; ++k) sum += r[k];
  const double scale = weight / sum;
  for (int k = first; k <= last; ++k) mix[k] += scale * r[k];
}

}  // namespace

std::vector<double> beta_binomial_law(int n, double p, double eta) {
  std::vector<double> law(static_cast<std::size_t>(n) + 1, 0.0), room;
  add_law(n, p, eta, 1.0, law.data(), room);
  return law;
}

std::vector<std::vector<double>> predictive_distributions(const BayesProblem& problem,
                                                          const GridBox& box,
                                                          const GridValues& values, int threads) {
  const GridAxis &am = box.axes[MIDPOINT], &aw = box.axes[WIDTH], &al = box.axes[LAPSE],
                 &ag = box.axes[GUESS], &ae = box.axes[ETA];
  const int na = am.count, nb = aw.count, nl = al.count, ng = ag.count, ne = ae.count;
  const std::size_t four = static_cast<std::size_t>(na) * nb * nl * ng;
  const std::size_t row = four / na * ne;  // nodes of one midpoint
  const double top = largest_value(values);

  // Each node's mass: as in grid_masses, on the cells' widths.
  std::array<std::vector<double>, 5> cell;
  for (int k = 0; k < 5; ++k) {
    cell[k].resize(box.axes[k].count);
    for (int j = 0; j < box.axes[k].count; ++j) cell[k][j] = box.axes[k].cell(j);
  }
  std::vector<double> weight(values.values.size());
  parallel_for(na, grid_threads(static_cast<long long>(values.values.size()), threads), [&](int a) {
    std::size_t k = a * row;
    for (int b = 0; b < nb; ++b)
      for (int c = 0; c < nl; ++c)
        for (int d = 0; d < ng; ++d) {
          const double volume = cell[0][a] * cell[1][b] * cell[2][c] * cell[3][d];
          for (int e = 0; e < ne; ++e, ++k)
            weight[k] = std::exp(values.values[k] - top) * (volume * cell[4][e]);
        }
  });
  // The mass of each node of (m, w, lapse, guess), which sets the ranges
  // of P.
  std::vector<double> summed(four, 0.0);
  double largest = 0.0;
  for (std::size_t q = 0; q < four; ++q) {
    double sum = 0.0;
    for (int e = 0; e < ne; ++e) sum += weight[q * ne + e];
    summed[q] = sum;
    largest = std::max(largest, sum);
  }

  std::vector<double> nodes_m(na), nodes_w(nb), floor_of(nl * ng), range_of(nl * ng), etas(ne);
  for (int a = 0; a < na; ++a) nodes_m[a] = am.node(a);
  for (int b = 0; b < nb; ++b) nodes_w[b] = aw.node(b);
  for (int c = 0; c < nl; ++c)
    for (int d = 0; d < ng; ++d) {
      const double guess = guess_at(problem, al, c, ag, d);
      floor_of[c * ng + d] = guess;
      range_of[c * ng + d] = 1.0 - guess - al.node(c);
    }
  for (int e = 0; e < ne; ++e) etas[e] = ae.node(e);

  const Sigmoid sigmoid = problem.model.sigmoid;
  const SigmoidScale& scale = problem.scale;
  const int levels = static_cast<int>(problem.x.size());
  std::vector<std::vector<double>> result(static_cast<std::size_t>(levels));
  const long long work = static_cast<long long>(weight.size()) * levels;
  parallel_for(levels, grid_threads(work, threads), [&](int i) {
    const double x = problem.x[i];
    const int n = problem.trials[i];
    if (n > PREDICTIVE_MOST_TRIALS) return;
    // P at each node of (m, w, lapse, guess), its place g(P) on the scale of
    // the bins, and the range of those that carry mass.
    std::vector<double> proportion(four), place(four);
    double low = INFINITY, high = -INFINITY;
    std::size_t q = 0;
    for (int a = 0; a < na; ++a)
      for (int b = 0; b < nb; ++b) {
        const double cdf =
            sigmoid_values(sigmoid, scale.half + scale.span * (x - nodes_m[a]) / nodes_w[b]).cdf;
        for (int cd = 0; cd < nl * ng; ++cd, ++q) {
          const double p = std::clamp(floor_of[cd] + range_of[cd] * cdf, 0.0, 1.0);
          proportion[q] = p;
          place[q] = bin_scale(p);
          if (summed[q] >= NEGLIGIBLE * largest) {
            low = std::min(low, place[q]);
            high = std::max(high, place[q]);
          }
        }
      }
    const double span = high - low;
    const int bins = span > 0.0 ? static_cast<int>(std::clamp(
                                      std::ceil(span * BINS_PER_SPREAD * std::sqrt(n)), 1.0,
                                      static_cast<double>(PREDICTIVE_BINS)))
                                : 1;
    const double step = span > 0.0 ? span / bins : 1.0;
    std::vector<double> centre(bins);
    for (int bin = 0; bin < bins; ++bin) centre[bin] = from_bin_scale(low + (bin + 0.5) * step);
    // For each bin: the sums of the masses times 1, t, t^2 and t^3 for each
    // eta, t = P less the P of the bin's centre ([bin][power][eta]).
    std::vector<double> sums(static_cast<std::size_t>(bins) * 4 * ne, 0.0);
    for (q = 0; q < four; ++q) {
      const int bin = static_cast<int>(std::clamp((place[q] - low) / step, 0.0, bins - 1.0));
      const double t = proportion[q] - centre[bin], t2 = t * t, t3 = t2 * t;
      double* s = sums.data() + static_cast<std::size_t>(bin) * 4 * ne;
      const double* w = weight.data() + q * ne;
      for (int e = 0; e < ne; ++e) {
        s[e] += w[e];
        s[ne + e] += w[e] * t;
        s[2 * ne + e] += w[e] * t2;
        s[3 * ne + e] += w[e] * t3;
      }
    }
    std::vector<double> mix(static_cast<std::size_t>(n) + 1, 0.0), room;
    double total = 0.0, heaviest = 0.0;
    for (int bin = 0; bin < bins; ++bin)
      for (int e = 0; e < ne; ++e)
        heaviest = std::max(heaviest, sums[static_cast<std::size_t>(bin) * 4 * ne + e]);
    for (int e = 0; e < ne; ++e) {
      // The bins in groups whose P lie within a sixth of the law's
      // resolution of P (BINS_PER_SPREAD bins to it for the binomial law):
      // sqrt(P (1 - P) (1 / n + eta^2)), and near 0 or 1, where P nu or
      // (1 - P) nu is below GROUP_SHAPE and the mass at the end count
      // follows P through a term of P nu log n, no more than 1 / (nu
      // log(n + 1)).
      const double eta = etas[e];
      const double nu = eta > 0.0 ? 1.0 / (eta * eta) - 1.0 : INFINITY;
      auto resolution = [&](double p) {
        const double spread = std::sqrt(p * (1.0 - p) * (1.0 / n + eta * eta));
        return std::min(p, 1.0 - p) * nu >= GROUP_SHAPE
                   ? spread
                   : std::min(spread, 1.0 / (nu * std::log(n + 1.0)));
      };
      for (int first = 0, end = 0; first < bins; first = end) {
        end = first + 1;
        const double allowed = resolution(centre[first]) / BINS_PER_SPREAD;
        while (end < bins && centre[end] - centre[first] <=
                                 std::min(allowed, resolution(centre[end]) / BINS_PER_SPREAD))
          ++end;
        // The group's sums about the centre of its first bin.
        const double c = centre[first];
        double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
        for (int bin = first; bin < end; ++bin) {
          const double* s = sums.data() + static_cast<std::size_t>(bin) * 4 * ne + e;
          const double d = centre[bin] - c;
          m0 += s[0];
          m1 += s[ne] + d * s[0];
          m2 += s[2 * ne] + d * (2.0 * s[ne] + d * s[0]);
          m3 += s[3 * ne] + d * (3.0 * s[2 * ne] + d * (3.0 * s[ne] + d * s[0]));
        }
        if (!(m0 >= LAW_NEGLIGIBLE * heaviest && m0 > 0.0)) continue;
        total += m0;
        // The two points and weights that give the group's masses times 1,
        // t, t^2 and t^3 (the Gauss rule of its own distribution of P).
        const double mean = m1 / m0, second = m2 / m0;
        const double variance = second - mean * mean;
        const double third = m3 / m0 - 3.0 * mean * second + 2.0 * mean * mean * mean;
        if (!(variance > 0.0)) {
          add_law(n, std::clamp(c + mean, 0.0, 1.0), etas[e], m0, mix.data(), room);
          continue;
        }
        const double r = third / variance;
        const double root = std::sqrt(r * r + 4.0 * variance);
        const double upper = 0.5 * (r + root), lower = 0.5 * (r - root);
        add_law(n, std::clamp(c + mean + upper, 0.0, 1.0), etas[e], m0 * (-lower) / root,
                mix.data(), room);
        add_law(n, std::clamp(c + mean + lower, 0.0, 1.0), etas[e], m0 * upper / root,
                mix.data(), room);
      }
    }
    for (double& v : mix) v /= total;
    result[static_cast<std::size_t>(i)] = std::move(mix);
  });
  return result;
}

int predictive_quantile(std::span<const double> mass, double p) {
  if (mass.empty()) return 0;
  double below = 0.0;
  for (std::size_t k = 0; k < mass.size(); ++k) {
    below += mass[k];
    if (below >= p) return static_cast<int>(k);
  }
  return static_cast<int>(mass.size()) - 1;
}

PredictiveInterval predictive_interval(std::span<const double> mass) {
  PredictiveInterval interval;
  if (mass.empty()) return interval;
  interval.trials = static_cast<int>(mass.size()) - 1;
  interval.lower95 = predictive_quantile(mass, LOWER_95);
  interval.upper95 = predictive_quantile(mass, UPPER_95);
  interval.lower90 = predictive_quantile(mass, LOWER_90);
  interval.upper90 = predictive_quantile(mass, UPPER_90);
  return interval;
}

}  // namespace tarnwick
