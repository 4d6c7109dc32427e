// The supremum of the log-likelihood over the boundary of the (a, b) plane:
// see boundary_supremum.h.
#include "ml/boundary_supremum.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnwick {

namespace {

// A sum of log-likelihood terms, the infinite ones (log 0) counted apart so
// that partial sums can be subtracted.
struct Sum {
  double finite = 0.0;
  int infinite = 0;

  void add(double term) {
    if (std::isinf(term))
      ++infinite;
    else
      finite += term;
  }
  Sum minus(const Sum& other) const { return {finite - other.finite, infinite - other.infinite}; }
  Sum plus(const Sum& other) const { return {finite + other.finite, infinite + other.infinite}; }
  double value() const { return infinite > 0 ? -INFINITY : finite; }
};

class BoundarySearch {
 public:
  BoundarySearch(const MlRows& rows, double g, double l)
      : rows_(rows), g_(g), l_(l), log_chance_(std::log(g)), log_not_chance_(std::log1p(-g)),
        log_top_(std::log1p(-l)), log_not_top_(std::log(l)) {}

  // Levels in no order are scanned in ascending order: the sort costs
  // n log n where a search of every step against every level would cost
  // n^2 (an adaptive run gives thousands of levels in the order of its
  // trials).
  MlBoundary supremum() const {
    const int order = level_order();
    const std::size_t k = rows_.size();
    if (order != 0) return scan([&](std::size_t m) { return order > 0 ? m : k - 1 - m; });
    std::vector<std::size_t> sorted(k);
    for (std::size_t m = 0; m < k; ++m) sorted[m] = m;
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
      return rows_.levels[a] < rows_.levels[b];
    });
    return scan([&](std::size_t m) { return sorted[m]; });
  }

 private:
  // The log-likelihood of a level at P = g (chance) or P = 1 - l.
  double side(std::size_t i, bool chance) const {
    const int y = rows_.positives[i], n = rows_.trials[i];
    double value = 0.0;
    if (y > 0) value += y * (chance ? log_chance_ : log_top_);
    if (n - y > 0) value += (n - y) * (chance ? log_not_chance_ : log_not_top_);
    return value;
  }

  // Levels at the step with y positives of n: their pooled proportion held
  // within [g, 1 - l].
  struct Step {
    double value;
    double p;
  };
  Step pooled(double y, double n) const {
    const double p = std::fmin(std::fmax(y / n, g_), 1.0 - l_);
    double value = 0.0;
    if (y > 0) value += y * std::log(p);
    if (n - y > 0) value += (n - y) * std::log1p(-p);
    return {value, p};
  }

  void consider(MlBoundary* best, double value, bool any_chance, bool any_top, double p) const {
    if (!(value > best->value)) return;
    best->value = value;
    if (!any_top && p == g_)
      best->cause = MlCause::all_at_chance;
    else if (!any_chance && p == 1.0 - l_)
      best->cause = MlCause::all_at_top;
    else
      best->cause = MlCause::separation;
  }

  // +1 for levels in ascending order, -1 for descending, 0 for neither.
  int level_order() const {
    bool ascending = true, descending = true;
    for (std::size_t i = 1; i < rows_.size(); ++i) {
      ascending = ascending && rows_.levels[i - 1] <= rows_.levels[i];
      descending = descending && rows_.levels[i - 1] >= rows_.levels[i];
    }
    return ascending ? 1 : descending ? -1 : 0;
  }

  // The levels in ascending order of index(0), index(1), ...: one pass over
  // the steps at each distinct level, with the sums of the levels before
  // and after the step.
  template <typename Index>
  MlBoundary scan(Index index) const {
    const std::size_t k = rows_.size();
    Sum total_chance, total_top;
    for (std::size_t m = 0; m < k; ++m) {
      total_chance.add(side(index(m), true));
      total_top.add(side(index(m), false));
    }
    MlBoundary best{-INFINITY, MlCause::separation};
    Sum before_chance, before_top;
    for (std::size_t m = 0; m < k;) {
      const double t = rows_.levels[index(m)];
      Sum block_chance, block_top;
      double y = 0.0, n = 0.0;
      std::size_t end = m;
      for (; end < k && rows_.levels[index(end)] == t; ++end) {
        block_chance.add(side(index(end), true));
        block_top.add(side(index(end), false));
        y += rows_.positives[index(end)];
        n += rows_.trials[index(end)];
      }
      const Step step = pooled(y, n);
      const bool any_before = m > 0, any_after = end < k;
      // Rising: chance below the step, the top above it.
      const Sum after_top = total_top.minus(before_top).minus(block_top);
      consider(&best, before_chance.plus(after_top).value() + step.value, any_before,
               any_after, step.p);
      // Falling: the top below, chance above.
      const Sum after_chance = total_chance.minus(before_chance).minus(block_chance);
      consider(&best, before_top.plus(after_chance).value() + step.value, any_after,
               any_before, step.p);
      before_chance = before_chance.plus(block_chance);
      before_top = before_top.plus(block_top);
      m = end;
    }
    return best;
  }

  const MlRows& rows_;
  double g_, l_;
  double log_chance_, log_not_chance_, log_top_, log_not_top_;
};

}  // namespace

MlBoundary ml_boundary_supremum(const MlRows& rows, double g, double l) {
  return BoundarySearch(rows, g, l).supremum();
}

}  // namespace tarnwick
