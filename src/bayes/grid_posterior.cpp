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
  for (int b = 0; b < aw.count; ++b) prior_w[b] = log_prior_width(priors, aw.node(b));
  for (int c = 0; c < al.count; ++c)
    prior_l[c] = model.fit_lapse ? log_prior_rate(al.node(c), priors.lapse_high) : 0.0;
  for (int d = 0; d < ag.count; ++d)
    prior_g[d] = model.fit_guess ? log_prior_rate(ag.node(d), priors.guess_high) : 0.0;
  const bool binomial = !model.fit_eta;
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
  // log nu in units of the tables' step (all tables share it).
  std::vector<double> shifts(ae.count);
  for (int e = 0; e < ae.count; ++e)
    shifts[e] = problem.tables.empty() ? 0.0 : log_nu[e] * problem.tables.front().inverse_step;
  const std::size_t row_size = box.size() / static_cast<std::size_t>(am.count);
  out.values.resize(box.size());
  out.row_max.assign(am.count, MINUS_INFINITY);
  if (binomial) binomial_out = nullptr;
  const std::size_t four_row = row_size / static_cast<std::size_t>(ae.count);
  if (binomial_out) {
    binomial_out->values.resize(four_row * static_cast<std::size_t>(am.count));
    binomial_out->row_max.assign(am.count, MINUS_INFINITY);
  }

  // Rows of equal midpoint on the threads that the nodes times the levels
  // keep busy.
  const long long work = static_cast<long long>(box.size()) * static_cast<long long>(levels);
  parallel_for(am.count, grid_threads(work, threads), [&](int a) {
    const double m = am.node(a);
    const double prior_m = log_prior_midpoint(priors, m);
    double* row = out.values.data() + static_cast<std::size_t>(a) * row_size;
    std::vector<double> cdf(levels), upper(levels), log_p(levels), log_q(levels), sums(ae.count);
    double row_max = MINUS_INFINITY, binomial_max = MINUS_INFINITY;
    double* binomial_row =
        binomial_out ? binomial_out->values.data() + static_cast<std::size_t>(a) * four_row : nullptr;
    std::size_t k = 0, k4 = 0;
    for (int b = 0; b < aw.count; ++b) {
      const double w = nodes_w[b];
      const double prior_mw = prior_m + prior_w[b];
      for (std::size_t i = 0; i < levels; ++i) {
        const SigmoidValues v = sigmoid_values(
            model.sigmoid, problem.scale.half + problem.scale.span * (problem.x[i] - m) / w);
        cdf[i] = v.cdf;
        upper[i] = v.upper;
      }
      for (int c = 0; c < al.count; ++c) {
        const double lapse = nodes_l[c];
        for (int d = 0; d < ag.count; ++d) {
          const double guess = nodes_g[d];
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
            row_max = std::max(row_max, value);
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
            binomial_max = std::max(binomial_max, base + sum);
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
            row_max = std::max(row_max, value);
          }
        }
      }
    }
    out.row_max[a] = row_max;
    if (binomial_out) binomial_out->row_max[a] = binomial_max;
  });
}

}  // namespace tarnwick
