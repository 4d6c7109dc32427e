// The masses of a pass of the grid: the exponential of each node's log
// posterior less the largest, times the widths of its cells (the midpoint
// rule in the axes' mapped variables), summed into the marginal masses of
// each axis's cells and into the masses of the nodes of (m, w, lapse,
// guess), summed over eta.  Rows of equal midpoint are summed on the
// threads, then added in the order of the rows, so that the sums are the
// same for any number of threads.
#ifndef TARNWICK_BAYES_GRID_MASSES_H
#define TARNWICK_BAYES_GRID_MASSES_H

#include <array>
#include <vector>

#include "bayes/grid_posterior.h"

namespace tarnwick {

struct GridMasses {
  std::array<std::vector<double>, 5> axis;
  std::vector<double> four;  // [((a * nw + b) * nl + c) * ng + d]
};

// The largest log posterior of a pass (-infinity if every node is outside
// the priors' support).
double largest_value(const GridValues& values);

GridMasses grid_masses(const GridBox& box, const GridValues& values, int threads);

// The masses of a pass whose values grid_log_posterior did not keep (its
// row maxima given in values): each pair's values computed again, the same
// bits, and summed as grid_masses sums the kept ones, so that the masses
// are the same numbers; with binomial, the binomial model's values (its
// row maxima in *binomial) and masses too, from the same computation.  The
// memory of a pass is then a pair's values per thread, not the grid's.
void grid_masses_again(const BayesProblem& problem, const GridBox& box, const GridValues& values,
                       const GridValues* binomial, int threads, GridMasses& masses,
                       GridMasses* binomial_masses);

}  // namespace tarnwick

#endif
