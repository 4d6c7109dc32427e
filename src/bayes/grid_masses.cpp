// The masses of a pass of the grid and their marginal sums (described in
// grid_masses.h).
#include "bayes/grid_masses.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "parallel/parallel_for.h"
#include "parallel/thread_policy.h"

namespace tarnwick {

// Reads only the row maxima, so grid_log_posterior must have filled row_max for the same pass.
double largest_value(const GridValues& g) {
  double v = -std::numeric_limits<double>::infinity();
  for (double r : g.row_max) v = std::max(v, r);
  return v;
}

namespace {

// The widths of the cells of each axis, relative to the widest of it.
using Cells = std::array<std::vector<double>, 5>;
Cells cells_of(const GridBox& box) {
  Cells cell;
  for (int k = 0; k < 5; ++k) {
    const int n = box.axes[k].count;
    cell[k].resize(n);
    double widest = 0.0;
    for (int j = 0; j < n; ++j) widest = std::max(widest, cell[k][j] = box.axes[k].cell(j));
    for (double& v : cell[k]) v /= widest;
  }
  return cell;
}

// Row a's sums (by width, lapse, guess and eta, into r, n[1] + n[2] + n[3]
// + n[4] of them, 0 before its first pair) and masses of (m, w, lapse,
// guess) (into four, the row's), pair b's share, from its values v; top
// the pass's largest value.  The pairs of a row are added in their order.
void add_pair(const Cells& cell, const std::array<int, 5>& n, int a, int b, double top,
              const double* v, std::vector<double>& r, double* four) {
  double* by_w = r.data();
  double* by_l = by_w + n[1];
  double* by_g = by_l + n[2];
  double* by_e = by_g + n[3];
  std::size_t k = 0, q = static_cast<std::size_t>(b) * n[2] * n[3];
  double sum_b = 0.0;
  for (int c = 0; c < n[2]; ++c)
    for (int d = 0; d < n[3]; ++d) {
      const double volume = cell[0][a] * cell[1][b] * cell[2][c] * cell[3][d];
      double sum = 0.0;
      for (int e = 0; e < n[4]; ++e) {
        const double weight = std::exp(v[k++] - top) * (volume * cell[4][e]);
        sum += weight;
        by_e[e] += weight;
      }
      four[q++] = sum;
      by_l[c] += sum;
      by_g[d] += sum;
      sum_b += sum;
    }
  by_w[b] += sum_b;
}

// The axes' masses from the rows' sums, added in the order of the rows.
void add_rows(const std::array<int, 5>& n, const std::vector<std::vector<double>>& rows,
              GridMasses& result) {
  for (int k = 0; k < 5; ++k) result.axis[k].assign(n[k], 0.0);
  for (int a = 0; a < n[0]; ++a) {
    const std::vector<double>& r = rows[a];
    double sum = 0.0;
    for (int b = 0; b < n[1]; ++b) {
      result.axis[1][b] += r[b];
      sum += r[b];
    }
    result.axis[0][a] = sum;
    for (int c = 0; c < n[2]; ++c) result.axis[2][c] += r[n[1] + c];
    for (int d = 0; d < n[3]; ++d) result.axis[3][d] += r[n[1] + n[2] + d];
    for (int e = 0; e < n[4]; ++e) result.axis[4][e] += r[n[1] + n[2] + n[3] + e];
  }
}

std::array<int, 5> counts_of(const GridBox& box) {
  std::array<int, 5> n;
  for (int k = 0; k < 5; ++k) n[k] = box.axes[k].count;
  return n;
}

}  // namespace

GridMasses grid_masses(const GridBox& box, const GridValues& values, int threads) {
  const double top = largest_value(values);
  const std::array<int, 5> n = counts_of(box);
  const std::size_t row_size = box.size() / n[0];
  const std::size_t pair_size = row_size / n[1];
  const std::size_t four_row = row_size / n[4];
  const Cells cell = cells_of(box);
  GridMasses result;
  result.four.assign(four_row * n[0], 0.0);
  // Per row: the sums over its nodes by width, lapse, guess and eta.
  std::vector<std::vector<double>> rows(n[0]);
  parallel_for(n[0], grid_threads(static_cast<long long>(box.size()), threads), [&](int a) {
    const double* v = values.values.data() + a * row_size;
    rows[a].assign(n[1] + n[2] + n[3] + n[4], 0.0);
    for (int b = 0; b < n[1]; ++b)
      add_pair(cell, n, a, b, top, v + b * pair_size, rows[a], result.four.data() + a * four_row);
  });
  add_rows(n, rows, result);
  return result;
}

void grid_masses_again(const BayesProblem& problem, const GridBox& box, const GridValues& values,
                       const GridValues* binomial, int threads, GridMasses& masses,
                       GridMasses* binomial_masses) {
  const GridEvaluator evaluator(problem, box, binomial != nullptr);
  if (!evaluator.binomial()) binomial = nullptr;
  const double top = largest_value(values);
  const double binomial_top = binomial ? largest_value(*binomial) : 0.0;
  const std::array<int, 5> n = counts_of(box);
  std::array<int, 5> n0 = n;
  n0[4] = 1;
  const std::size_t four_row = box.size() / n[0] / n[4];
  const Cells cell = cells_of(box);
  Cells cell0 = cell;
  cell0[4] = {1.0};  // the binomial model's eta axis: one node at 0
  masses.four.assign(four_row * n[0], 0.0);
  if (binomial) binomial_masses->four.assign(four_row * n[0], 0.0);
  std::vector<std::vector<double>> rows(n[0]), rows0(binomial ? n[0] : 0);
  struct Scratch {
    GridEvaluator::Scratch evaluator;
    std::vector<double> values, binomial;
  };
  // Rows of equal midpoint, each computing its pairs' values again, on the
  // threads that the nodes times the levels keep busy.
  const long long work =
      static_cast<long long>(box.size()) * static_cast<long long>(problem.x.size());
  const int use = grid_threads(work, threads);
  std::vector<Scratch> scratch(static_cast<std::size_t>(parallel_for_threads(n[0], use)));
  parallel_for(n[0], use, [&](int a, int member) {
    Scratch& own = scratch[static_cast<std::size_t>(member)];
    own.values.resize(evaluator.pair_size());
    own.binomial.resize(binomial ? evaluator.binomial_pair_size() : 0);
    rows[a].assign(n[1] + n[2] + n[3] + n[4], 0.0);
    if (binomial) rows0[a].assign(n[1] + n[2] + n[3] + 1, 0.0);
    for (int b = 0; b < n[1]; ++b) {
      // A pair's values computed once for both models' sums.
      evaluator.pair(a * n[1] + b, own.evaluator, own.values.data(),
                     binomial ? own.binomial.data() : nullptr);
      add_pair(cell, n, a, b, top, own.values.data(), rows[a], masses.four.data() + a * four_row);
      if (binomial)
        add_pair(cell0, n0, a, b, binomial_top, own.binomial.data(), rows0[a],
                 binomial_masses->four.data() + a * four_row);
    }
  });
  add_rows(n, rows, masses);
  if (binomial) add_rows(n0, rows0, *binomial_masses);
}

}  // namespace tarnwick
