// The masses of a pass of the grid and their marginal sums (described in
// grid_masses.h).
#include "bayes/grid_masses.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "parallel/parallel_for.h"
#include "parallel/thread_policy.h"

namespace tarnwick {

double largest_value(const GridValues& g) {
  double v = -std::numeric_limits<double>::infinity();
  for (double r : g.row_max) v = std::max(v, r);
  return v;
}

GridMasses grid_masses(const GridBox& box, const GridValues& values, int threads) {
  const double top = largest_value(values);
  std::array<int, 5> n;
  for (int k = 0; k < 5; ++k) n[k] = box.axes[k].count;
  const std::size_t row_size = box.size() / n[0];
  const std::size_t four_row = row_size / n[4];
  // The widths of the cells, relative to the widest of each axis.
  std::array<std::vector<double>, 5> cell;
  for (int k = 0; k < 5; ++k) {
    cell[k].resize(n[k]);
    double widest = 0.0;
    for (int j = 0; j < n[k]; ++j) widest = std::max(widest, cell[k][j] = box.axes[k].cell(j));
    for (double& v : cell[k]) v /= widest;
  }
  GridMasses result;
  result.four.assign(four_row * n[0], 0.0);
  // Per row: the sums over its nodes by width, lapse, guess and eta.
  std::vector<std::vector<double>> rows(n[0]);
  parallel_for(n[0], grid_threads(static_cast<long long>(box.size()), threads), [&](int a) {
    std::vector<double>& r = rows[a];
    r.assign(n[1] + n[2] + n[3] + n[4], 0.0);
    double* by_w = r.data();
    double* by_l = by_w + n[1];
    double* by_g = by_l + n[2];
    double* by_e = by_g + n[3];
    const double* v = values.values.data() + a * row_size;
    double* four = result.four.data() + a * four_row;
    std::size_t k = 0, q = 0;
    for (int b = 0; b < n[1]; ++b) {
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
  });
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
  return result;
}

}  // namespace tarnwick
