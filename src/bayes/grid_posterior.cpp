// The log posterior on a grid, from the tables of the log rising factorial
// (described in grid_posterior.h).
#include "bayes/grid_posterior.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "parallel/parallel_for.h"
#include "parallel/thread_policy.h"

namespace tarnwick {

namespace {

constexpr double MINUS_INFINITY = -std::numeric_limits<double>::infinity();

}  // namespace

void grid_log_posterior(const BayesProblem& problem, const GridBox& box, int threads,
                        GridValues& out, GridValues* binomial_out) {
  const BayesModel& model = problem.model;
  const BayesPriors& priors = problem.priors;
  const std::size_t levels = problem.x.size();
  const GridAxis& am = box.axes[MIDPOINT];
  const GridAxis& aw = box.axes[WIDTH];
  const GridAxis& al = box.axes[LAPSE];
  const GridAxis& ag = box.axes[GUESS];
  const GridAxis& ae = box.axes[ETA];

  // The priors of each axis, and for each eta log nu and the sum over the
  // levels of log (nu)_n.
  std::vector<double> prior_w(aw.count), prior_l(al.count), prior_g(ag.count),
      prior_e(ae.count), log_nu(ae.count), trials_term(ae.count);
  // A fixed width has no prior (it may lie outside the default's support).
  for (int b = 0; b < aw.count; ++b)
    prior_w[b] = model.fit_width ? log_prior_width(priors, aw.node(b)) : 0.0;
  for (int c = 0; c < al.count; ++c)
    prior_l[c] = model.fit_lapse
                     ? log_prior_rate(al.node(c), priors.lapse_high, priors.lapse_a, priors.lapse_b)
                     : 0.0;
  for (int d = 0; d < ag.count; ++d)
    prior_g[d] = model.fit_guess
                     ? log_prior_rate(ag.node(d), priors.guess_high, priors.guess_a, priors.guess_b)
                     : 0.0;
  // The binomial law where eta is fixed at 0; a fixed eta above 0 is the
  // beta-binomial law at its one node.
  const bool binomial = !model.fit_eta && model.eta == 0.0;
  for (int e = 0; e < ae.count; ++e) {
    const double eta = ae.node(e);
    prior_e[e] = model.fit_eta ? log_prior_eta(priors, eta) : 0.0;
    if (binomial) continue;
    const double nu = 1.0 / (eta * eta) - 1.0;
    log_nu[e] = std::log(nu);
    double sum = 0.0;
    for (std::size_t i = 0; i < levels; ++i) sum += log_rising_factorial(nu, problem.trials[i]);
    trials_term[e] = sum;
  }

  std::vector<double> nodes_w(aw.count), nodes_l(al.count), nodes_g(ag.count);
  for (int b = 0; b < aw.count; ++b) nodes_w[b] = aw.node(b);
  for (int c = 0; c < al.count; ++c) nodes_l[c] = al.node(c);
  for (int d = 0; d < ag.count; ++d) nodes_g[d] = ag.node(d);
  const bool equal = model.equal_asymptotes;
  // log nu in units of the tables' step (all tables share it).
  std::vector<double> shifts(ae.count);
  for (int e = 0; e < ae.count; ++e)
    shifts[e] = problem.tables.empty() ? 0.0 : log_nu[e] * problem.tables.front().inverse_step;
  // The work is shared out by pairs (m, w): the nodes of each pair lie
  // together in the values, and the pairs are many more than the threads
  // (32 x 32 in the fine pass), so that their ends come close together.
  const int pairs = am.count * aw.count;
  const std::size_t pair_size = box.size() / static_cast<std::size_t>(pairs);
  out.values.resize(box.size());
  if (binomial) binomial_out = nullptr;
  const std::size_t four_pair = pair_size / static_cast<std::size_t>(ae.count);
  if (binomial_out) binomial_out->values.resize(four_pair * static_cast<std::size_t>(pairs));
  // Each pair's largest value, of the values and of the binomial model's.
  std::vector<double> pair_max(static_cast<std::size_t>(pairs));
  std::vector<double> binomial_pair_max(binomial_out ? static_cast<std::size_t>(pairs) : 0);
  // Per thread, the sigmoid and the logarithms of P and 1 - P at each
  // level, and the sums over the levels for each eta.
  struct Scratch {
    std::vector<double> cdf, upper, log_p, log_q, sums;
  };
  // On the threads that the nodes times the levels keep busy.
  const int use =
      grid_threads(static_cast<long long>(box.size()) * static_cast<long long>(levels), threads);
  std::vector<Scratch> scratch(static_cast<std::size_t>(parallel_for_threads(pairs, use)));

  parallel_for(pairs, use, [&](int ab, int member) {
    const int a = ab / aw.count, b = ab % aw.count;
    Scratch& own = scratch[static_cast<std::size_t>(member)];
    std::vector<double>& cdf = own.cdf;
    std::vector<double>& upper = own.upper;
    std::vector<double>& log_p = own.log_p;
    std::vector<double>& log_q = own.log_q;
    std::vector<double>& sums = own.sums;
    cdf.resize(levels);
    upper.resize(levels);
    log_p.resize(levels);
    log_q.resize(levels);
    sums.resize(static_cast<std::size_t>(ae.count));
    const double m = am.node(a);
    double* row = out.values.data() + static_cast<std::size_t>(ab) * pair_size;
    double most = MINUS_INFINITY, binomial_most = MINUS_INFINITY;
    double* binomial_row =
        binomial_out ? binomial_out->values.data() + static_cast<std::size_t>(ab) * four_pair
                     : nullptr;
    std::size_t k = 0, k4 = 0;
    const double w = nodes_w[b];
    const double prior_mw = log_prior_midpoint(priors, m) + prior_w[b];
    for (std::size_t i = 0; i < levels; ++i) {
      const SigmoidValues v = sigmoid_values(
          model.sigmoid, problem.scale.half + problem.scale.span * (problem.x[i] - m) / w);
      cdf[i] = v.cdf;
      upper[i] = v.upper;
    }
    for (int c = 0; c < al.count; ++c) {
      const double lapse = nodes_l[c];
      for (int d = 0; d < ag.count; ++d) {
        const double guess = equal ? lapse : nodes_g[d];
        const double base = prior_mw + prior_l[c] + prior_g[d];
        if (base == MINUS_INFINITY) {
          for (int e = 0; e < ae.count; ++e) row[k++] = MINUS_INFINITY;
          if (binomial_row) binomial_row[k4++] = MINUS_INFINITY;
          continue;
        }
        const double range = 1.0 - guess - lapse;
        for (std::size_t i = 0; i < levels; ++i) {
          log_p[i] = std::log(guess + range * cdf[i]);
          log_q[i] = std::log(lapse + range * upper[i]);
        }
        if (binomial) {
          double sum = 0.0;
          for (std::size_t i = 0; i < levels; ++i) {
            const int y = problem.positives[i];
            const int rest = problem.trials[i] - y;
            if (y > 0) sum += y * log_p[i];
            if (rest > 0) sum += rest * log_q[i];
          }
          const double value = base + prior_e[0] + sum;
          row[k++] = value;
          most = std::max(most, value);
          continue;
        }
        if (binomial_row) {
          double sum = 0.0;
          for (std::size_t i = 0; i < levels; ++i) {
            const int y = problem.positives[i];
            const int rest = problem.trials[i] - y;
            if (y > 0) sum += y * log_p[i];
            if (rest > 0) sum += rest * log_q[i];
          }
          binomial_row[k4++] = base + sum;
          binomial_most = std::max(binomial_most, base + sum);
        }
        std::fill(sums.begin(), sums.end(), 0.0);
        for (std::size_t i = 0; i < levels; ++i) {
          const int tp = problem.positive_table[i];
          const int tn = problem.negative_table[i];
          if (tp >= 0) {
            const LogRisingTable& t = problem.tables[tp];
            add_log_rising(t, (log_p[i] - t.u0) * t.inverse_step, shifts.data(), sums.data(),
                           ae.count);
          }
          if (tn >= 0) {
            const LogRisingTable& t = problem.tables[tn];
            add_log_rising(t, (log_q[i] - t.u0) * t.inverse_step, shifts.data(), sums.data(),
                           ae.count);
          }
        }
        for (int e = 0; e < ae.count; ++e) {
          const double value = base + prior_e[e] + (sums[e] - trials_term[e]);
          row[k++] = value;
          most = std::max(most, value);
        }
      }
    }
    pair_max[static_cast<std::size_t>(ab)] = most;
    if (binomial_out) binomial_pair_max[static_cast<std::size_t>(ab)] = binomial_most;
  });
  // Each row's largest value: the largest of its pairs', the same in any
  // order (no pair's is a NaN: std::max keeps a number before a NaN).
  auto rows_of = [&](const std::vector<double>& by_pair, std::vector<double>& row_max) {
    row_max.assign(am.count, MINUS_INFINITY);
    for (int ab = 0; ab < pairs; ++ab) {
      double& largest = row_max[static_cast<std::size_t>(ab / aw.count)];
      largest = std::max(largest, by_pair[static_cast<std::size_t>(ab)]);
    }
  };
  rows_of(pair_max, out.row_max);
  if (binomial_out) rows_of(binomial_pair_max, binomial_out->row_max);
}

}  // namespace tarnwick
