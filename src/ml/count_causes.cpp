// Why data have no finite maximum, from the counts: see count_causes.h.
#include "ml/count_causes.h"

#include <cmath>

namespace tarnwick {

namespace {

// The proportions' classes at a lapse rate: at chance (y/n <= g), at the top
// (y/n >= 1 - l), or graded.
bool at_chance(int y, int n, double g) { return y <= g * n; }
bool at_top(int y, int n, double l) { return n - y <= l * n; }

}  // namespace

// Rising separation: the levels not at chance all lie at or above the
// greatest level not at the top; falling, the mirror image.
MlCause ml_cause_from_counts(const MlRows& rows, double g, double l) {
  // Plain comparisons in place of fmin and fmax: the levels are finite, and
  // a call per level and bound would cost more than the rest of the pass.
  bool any_not_at_chance = false, any_not_at_top = false;
  double lowest = INFINITY, highest = -INFINITY;
  double lowest_not_chance = INFINITY, highest_not_chance = -INFINITY;
  double lowest_not_top = INFINITY, highest_not_top = -INFINITY;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double x = rows.levels[i];
    lowest = x < lowest ? x : lowest;
    highest = x > highest ? x : highest;
    if (!at_chance(rows.positives[i], rows.trials[i], g)) {
      any_not_at_chance = true;
      lowest_not_chance = x < lowest_not_chance ? x : lowest_not_chance;
      highest_not_chance = x > highest_not_chance ? x : highest_not_chance;
    }
    if (!at_top(rows.positives[i], rows.trials[i], l)) {
      any_not_at_top = true;
      lowest_not_top = x < lowest_not_top ? x : lowest_not_top;
      highest_not_top = x > highest_not_top ? x : highest_not_top;
    }
  }
  if (!any_not_at_chance) return MlCause::all_at_chance;
  if (!any_not_at_top) return MlCause::all_at_top;
  if (lowest == highest) return MlCause::no_trend;
  if (highest_not_top <= lowest_not_chance || highest_not_chance <= lowest_not_top)
    return MlCause::separation;
  return MlCause::none;
}

}  // namespace tarnwick
