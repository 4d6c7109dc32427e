// The simplex method of Nelder and Mead within a box (described in
// nelder_mead.h).
#include "numerics/nelder_mead.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace tarnwick {

namespace {

// Minimises by moving a simplex of n + 1 vertices, with x[i] and f[i] kept in step. Each pass of
// run ranks the vertices, then replaces the worst one by a reflected, expanded or contracted
// point, or else shrinks the whole simplex. The best vertex is written back into start, which is
// how the second run in nelder_mead continues from the first.
struct Simplex {
  std::vector<std::vector<double>> x;
  std::vector<double> f;
};

int run(const std::function<double(std::span<const double>)>& f, std::span<double> start,
        std::span<const double> step, std::span<const double> low, std::span<const double> high,
        std::span<const double> x_tolerance, double f_tolerance, int max_evaluations) {
  const std::size_t n = start.size();
  auto project = [&](std::vector<double>& v) {
    for (std::size_t j = 0; j < n; ++j) v[j] = std::clamp(v[j], low[j], high[j]);
  };
  int evaluations = 0;
  auto value = [&](const std::vector<double>& v) {
    ++evaluations;
    const double y = f(v);
    // NaN compares false with everything and would break the ordering the sort needs; as infinity
    // it ranks last.
    return std::isnan(y) ? INFINITY : y;
  };
  Simplex s;
  s.x.assign(n + 1, std::vector<double>(start.begin(), start.end()));
  for (std::size_t j = 0; j < n; ++j) {
    // Step into the box: away from a bound the start lies on.
    double d = step[j];
    // With high = 1, a start at 1 and a step of 0.25, the vertex goes to 0.75; clamping 1.25
    // instead would put it back on the start and flatten the simplex.
    if (s.x[j + 1][j] + d > high[j]) d = -d;
    s.x[j + 1][j] += d;
    project(s.x[j + 1]);
  }
  s.f.resize(n + 1);
  for (std::size_t i = 0; i <= n; ++i) s.f[i] = value(s.x[i]);
  std::vector<std::size_t> order(n + 1);
  std::vector<double> centroid(n), trial(n), second(n);
  // The limit is tested only between passes, and a pass that shrinks costs n + 2 evaluations, so
  // the count can end above it.
  while (evaluations < max_evaluations) {
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return s.f[a] < s.f[b]; });
    const std::size_t best = order[0], worst = order[n], next = order[n - 1];
    // When best and worst are both infinite the difference is NaN, the test is false and the
    // search goes on.
    bool converged = std::fabs(s.f[worst] - s.f[best]) <= f_tolerance;
    for (std::size_t i = 0; i <= n && converged; ++i)
      for (std::size_t j = 0; j < n; ++j)
        if (std::fabs(s.x[i][j] - s.x[best][j]) > x_tolerance[j]) converged = false;
    if (converged) break;
    std::fill(centroid.begin(), centroid.end(), 0.0);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) centroid[j] += s.x[order[i]][j];
    for (double& c : centroid) c /= static_cast<double>(n);
    auto along = [&](double t, std::vector<double>& out) {
      // With centroid 2 and worst 5, t = -1 gives -1, t = -2 gives -4, t = -0.5 gives 0.5 and t =
      // 0.5 gives 3.5, before projection.
      for (std::size_t j = 0; j < n; ++j)
        out[j] = centroid[j] + t * (s.x[worst][j] - centroid[j]);
      project(out);
    };
    along(-1.0, trial);
    const double fr = value(trial);
    if (fr < s.f[best]) {
      along(-2.0, second);
      const double fe = value(second);
      if (fe < fr) {
        s.x[worst] = second;
        s.f[worst] = fe;
      } else {
        s.x[worst] = trial;
        s.f[worst] = fr;
      }
      continue;
    }
    if (fr < s.f[next]) {
      s.x[worst] = trial;
      s.f[worst] = fr;
      continue;
    }
    // Contraction, outside or inside.
    const bool outside = fr < s.f[worst];
    along(outside ? -0.5 : 0.5, second);
    const double fc = value(second);
    // An outside contraction has to beat the reflected point, an inside one the worst vertex.
    if (fc < (outside ? fr : s.f[worst])) {
      s.x[worst] = second;
      s.f[worst] = fc;
      continue;
    }
    // Shrink towards the best vertex.
    for (std::size_t i = 0; i <= n; ++i) {
      // The best vertex stays fixed as the point the others halve their distance to, and keeps its
      // value without another evaluation.
      if (i == best) continue;
      for (std::size_t j = 0; j < n; ++j)
        s.x[i][j] = s.x[best][j] + 0.5 * (s.x[i][j] - s.x[best][j]);
      s.f[i] = value(s.x[i]);
    }
  }
  // The ranking in order predates the last replacement when the limit ends the loop, so the best
  // is looked up afresh.
  const std::size_t best =
      static_cast<std::size_t>(std::min_element(s.f.begin(), s.f.end()) - s.f.begin());
  std::copy(s.x[best].begin(), s.x[best].end(), start.begin());
  return evaluations;
}

}  // namespace

int nelder_mead(const std::function<double(std::span<const double>)>& f, std::span<double> x,
                std::span<const double> step, std::span<const double> low,
                std::span<const double> high, std::span<const double> x_tolerance,
                double f_tolerance, int max_evaluations) {
  // Each run gets the full max_evaluations, so the total returned can exceed it.
  int used = run(f, x, step, low, high, x_tolerance, f_tolerance, max_evaluations);
  std::vector<double> small(step.begin(), step.end());
  for (double& v : small) v *= 0.1;
  used += run(f, x, small, low, high, x_tolerance, f_tolerance, max_evaluations);
  return used;
}

}  // namespace tarnwick
