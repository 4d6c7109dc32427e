// Whether a data set can support a psychometric function at all: whether
// there is a graded region between levels with no positive response and
// levels with all responses positive, and whether the proportions show a
// trend rather than a symmetry about the middle level.
#ifndef TARNWICK_METHODS_DEGENERATE_CHECK_H
#define TARNWICK_METHODS_DEGENERATE_CHECK_H

#include <span>

namespace tarnwick {

enum class Degeneracy {
  none = 0,          // no objection
  one_end_only = 1,  // only the last level has a positive response, or only the
                     // first level is short of all-positive
  no_grade = 2,      // no positive response at all, or all responses positive
  one_graded = 3,    // at most one level between none and all positive
  symmetric = 4,     // proportions read the same from either end: no trend
};

// The check of count >= 1 levels in file order (spans of equal length),
// each with at least one trial.
Degeneracy check_degenerate(std::span<const int> trials, std::span<const int> positives);

}  // namespace tarnwick

#endif
