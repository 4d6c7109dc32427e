// The degenerate-data check: a search from the low end for the first level
// with a positive response, from the high end for the last level short of
// all-positive, and a comparison of the proportions read from both ends.
#include "methods/degenerate_check.h"

#include <cmath>
#include <vector>

#include "probit/probit_scale.h"

namespace tarnwick {

namespace {
// Proportions closer than this count as equal (a double-precision value).
constexpr double SAME_PROPORTION = 0.0001;
}  // namespace

Degeneracy check_degenerate(std::span<const int> trials, std::span<const int> positives) {
  const int count = static_cast<int>(trials.size());
  int first = 0;
  while (first < count && positives[first] <= 0) ++first;
  const int a = first + 1;
  if (a >= count) return a == count ? Degeneracy::one_end_only : Degeneracy::no_grade;

  int last = count - 1;
  while (last >= 0 && positives[last] >= trials[last]) --last;
  const int m = last + 1;
  if (m <= 1) return m == 1 ? Degeneracy::one_end_only : Degeneracy::no_grade;
  if (m <= a) return Degeneracy::one_graded;

  std::vector<float> proportion(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    proportion[static_cast<std::size_t>(i)] = observed_proportion(positives[i], trials[i]);
  const int h = count / 2;
  int j = 0;
  for (;;) {
    const long double difference =
        static_cast<long double>(proportion[static_cast<std::size_t>(j)]) -
        proportion[static_cast<std::size_t>(count - 1 - j)];
    if (std::fabs(difference) >= SAME_PROPORTION) break;
    if (j >= h) break;
    ++j;
  }
  return j == h ? Degeneracy::symmetric : Degeneracy::none;
}

}  // namespace tarnwick
