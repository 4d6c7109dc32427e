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

GridEvaluator::GridEvaluator(const BayesProblem& problem, const GridBox& box, bool binomial)
    : problem_(problem), box_(box) {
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
  prior_w_.resize(aw.count);
  prior_l_.resize(al.count);
  prior_g_.resize(ag.count);
  prior_e_.resize(ae.count);
  log_nu_.resize(ae.count);
  trials_term_.resize(ae.count);
  // A fixed width has no prior (it may lie outside the default's support).
  for (int b = 0; b < aw.count; ++b)
    prior_w_[b] = model.fit_width ? log_prior_width(priors, aw.node(b)) : 0.0;
  for (int c = 0; c < al.count; ++c)
    prior_l_[c] = model.fit_lapse
                      ? log_prior_rate(al.node(c), priors.lapse_high, priors.lapse_a, priors.lapse_b)
                      : 0.0;
  for (int d = 0; d < ag.count; ++d)
    prior_g_[d] = model.fit_guess
                      ? log_prior_rate(ag.node(d), priors.guess_high, priors.guess_a, priors.guess_b)
                      : 0.0;
  // The binomial law where eta is fixed at 0; a fixed eta above 0 is the
  // beta-binomial law at its one node.
  fixed_eta_ = !model.fit_eta && model.eta == 0.0;
  for (int e = 0; e < ae.count; ++e) {
    const double eta = ae.node(e);
    prior_e_[e] = model.fit_eta ? log_prior_eta(priors, eta) : 0.0;
    if (fixed_eta_) continue;
    const double nu = 1.0 / (eta * eta) - 1.0;
    log_nu_[e] = std::log(nu);
    double sum = 0.0;
    for (std::size_t i = 0; i < levels; ++i) sum += log_rising_factorial(nu, problem.trials[i]);
    trials_term_[e] = sum;
  }

  nodes_w_.resize(aw.count);
  nodes_l_.resize(al.count);
  nodes_g_.resize(ag.count);
  for (int b = 0; b < aw.count; ++b) nodes_w_[b] = aw.node(b);
  for (int c = 0; c < al.count; ++c) nodes_l_[c] = al.node(c);
  for (int d = 0; d < ag.count; ++d) nodes_g_[d] = ag.node(d);
  // log nu in units of the tables' step (all tables share it).
  shifts_.resize(ae.count);
  for (int e = 0; e < ae.count; ++e)
    shifts_[e] = problem.tables.empty() ? 0.0 : log_nu_[e] * problem.tables.front().inverse_step;
  pairs_ = am.count * aw.count;
  pair_size_ = box.size() / static_cast<std::size_t>(pairs_);
  four_pair_ = pair_size_ / static_cast<std::size_t>(ae.count);
  binomial_ = binomial && !fixed_eta_;
  equal_asymptotes_ = model.equal_asymptotes;
}

GridEvaluator::PairMax GridEvaluator::pair(int ab, Scratch& own, double* row,
                                           double* binomial_row) const {
  const BayesProblem& problem = problem_;
  const BayesModel& model = problem.model;
  const std::size_t levels = problem.x.size();
  const GridAxis& am = box_.axes[MIDPOINT];
  const GridAxis& aw = box_.axes[WIDTH];
  const GridAxis& al = box_.axes[LAPSE];
  const GridAxis& ag = box_.axes[GUESS];
  const GridAxis& ae = box_.axes[ETA];
  const int a = ab / aw.count, b = ab % aw.count;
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
  if (!binomial_) binomial_row = nullptr;
  const double m = am.node(a);
  PairMax most{MINUS_INFINITY, MINUS_INFINITY, npos, npos};
  // Each value kept, and the first place of the largest (the comparison
  // std::max makes, so that the largest is the same number).
  auto put = [&](std::size_t k, double value) {
    row[k] = value;
    if (most.most < value) {
      most.most = value;
      most.best = k;
    }
  };
  std::size_t k = 0, k4 = 0;
  const double w = nodes_w_[b];
  const double prior_mw = log_prior_midpoint(problem.priors, m) + prior_w_[b];
  for (std::size_t i = 0; i < levels; ++i) {
    const SigmoidValues v = sigmoid_values(
        model.sigmoid, problem.scale.half + problem.scale.span * (problem.x[i] - m) / w);
    cdf[i] = v.cdf;
    upper[i] = v.upper;
  }
  for (int c = 0; c < al.count; ++c) {
    const double lapse = nodes_l_[c];
    for (int d = 0; d < ag.count; ++d) {
      const double guess = equal_asymptotes_ ? lapse : nodes_g_[d];
      const double base = prior_mw + prior_l_[c] + prior_g_[d];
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
      if (fixed_eta_) {
        double sum = 0.0;
        for (std::size_t i = 0; i < levels; ++i) {
          const int y = problem.positives[i];
          const int rest = problem.trials[i] - y;
          if (y > 0) sum += y * log_p[i];
          if (rest > 0) sum += rest * log_q[i];
        }
        put(k++, base + prior_e_[0] + sum);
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
        const double value = base + sum;
        binomial_row[k4] = value;
        if (most.binomial_most < value) {
          most.binomial_most = value;
          most.binomial_best = k4;
        }
        ++k4;
      }
      std::fill(sums.begin(), sums.end(), 0.0);
      for (std::size_t i = 0; i < levels; ++i) {
        const int tp = problem.positive_table[i];
        const int tn = problem.negative_table[i];
        if (tp >= 0) {
          const LogRisingTable& t = problem.tables[tp];
          add_log_rising(t, (log_p[i] - t.u0) * t.inverse_step, shifts_.data(), sums.data(),
                         ae.count);
        }
        if (tn >= 0) {
          const LogRisingTable& t = problem.tables[tn];
          add_log_rising(t, (log_q[i] - t.u0) * t.inverse_step, shifts_.data(), sums.data(),
                         ae.count);
        }
      }
      for (int e = 0; e < ae.count; ++e)
        put(k++, base + prior_e_[e] + (sums[e] - trials_term_[e]));
    }
  }
  return most;
}

void grid_log_posterior(const BayesProblem& problem, const GridBox& box, int threads,
                        GridValues& out, GridValues* binomial_out, bool keep) {
  const GridEvaluator evaluator(problem, box, binomial_out != nullptr);
  if (!evaluator.binomial()) binomial_out = nullptr;
  const GridAxis& am = box.axes[MIDPOINT];
  const GridAxis& aw = box.axes[WIDTH];
  // The work is shared out by pairs (m, w): the nodes of each pair lie
  // together in the values, and the pairs are many more than the threads
  // (32 x 32 in the fine pass), so that their ends come close together.
  const int pairs = evaluator.pairs();
  const std::size_t pair_size = evaluator.pair_size();
  const std::size_t four_pair = evaluator.binomial_pair_size();
  // Values not kept leave no memory behind (of a pass before).
  out.values = {};
  if (binomial_out) binomial_out->values = {};
  if (keep) {
    out.values.resize(box.size());
    if (binomial_out) binomial_out->values.resize(four_pair * static_cast<std::size_t>(pairs));
  }
  // Each pair's largest value and its place, of the values and of the
  // binomial model's.
  std::vector<GridEvaluator::PairMax> pair_max(static_cast<std::size_t>(pairs));
  // Per thread, the evaluator's work space, and where the values are not
  // kept a pair's values.
  struct Scratch {
    GridEvaluator::Scratch evaluator;
    std::vector<double> values, binomial;
  };
  // On the threads that the nodes times the levels keep busy.
  const int use = grid_threads(
      static_cast<long long>(box.size()) * static_cast<long long>(problem.x.size()), threads);
  std::vector<Scratch> scratch(static_cast<std::size_t>(parallel_for_threads(pairs, use)));

  parallel_for(pairs, use, [&](int ab, int member) {
    Scratch& own = scratch[static_cast<std::size_t>(member)];
    double* row;
    double* binomial_row = nullptr;
    if (keep) {
      row = out.values.data() + static_cast<std::size_t>(ab) * pair_size;
      if (binomial_out)
        binomial_row = binomial_out->values.data() + static_cast<std::size_t>(ab) * four_pair;
    } else {
      own.values.resize(pair_size);
      row = own.values.data();
      if (binomial_out) {
        own.binomial.resize(four_pair);
        binomial_row = own.binomial.data();
      }
    }
    pair_max[static_cast<std::size_t>(ab)] = evaluator.pair(ab, own.evaluator, row, binomial_row);
  });
  // Each row's largest value: the largest of its pairs', the same in any
  // order (no pair's is a NaN: std::max keeps a number before a NaN); and
  // the first node of the largest, the pairs taken in their order.
  auto finish = [&](GridValues& values, std::size_t size, bool binomial) {
    values.row_max.assign(am.count, MINUS_INFINITY);
    values.best = 0;
    double best = MINUS_INFINITY;
    for (int ab = 0; ab < pairs; ++ab) {
      const GridEvaluator::PairMax& p = pair_max[static_cast<std::size_t>(ab)];
      const double most = binomial ? p.binomial_most : p.most;
      double& largest = values.row_max[static_cast<std::size_t>(ab / aw.count)];
      largest = std::max(largest, most);
      if (best < most) {
        best = most;
        values.best = static_cast<std::size_t>(ab) * size + (binomial ? p.binomial_best : p.best);
      }
    }
  };
  finish(out, pair_size, false);
  if (binomial_out) finish(*binomial_out, four_pair, true);
}

}  // namespace tarnwick
