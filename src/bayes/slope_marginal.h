// The marginal posterior of the slope dP/dx of the function at its
// threshold at the problem's criterion: at each node of (m, w, lapse,
// guess) of a pass, (1 - guess - lapse) (span / w) F'(q(Q)) with
// Q = (criterion - guess) / (1 - guess - lapse), span = q(0.95) - q(0.05)
// (negative for a falling function) and, for log levels, divided by the
// threshold as a level e^(m + w k) (the slope on the level's own scale).
// Each node's mass goes whole to the bin of its value on SLOPE_BINS equal
// bins over the range of the nodes' values (those of non-negligible mass;
// the rest fall into the end bins): the midpoint rule of the pass, whose
// error falls as the square of the cells' width, so that the fit
// extrapolates it from the pass on half the nodes as it does the other
// marginals.  The nodes where the criterion is out of reach have no slope
// and are left out; the marginal is empty where that is every node.
#ifndef TARNWICK_BAYES_SLOPE_MARGINAL_H
#define TARNWICK_BAYES_SLOPE_MARGINAL_H

#include "bayes/bayes_problem.h"
#include "bayes/grid_masses.h"
#include "bayes/grid_posterior.h"

namespace tarnwick {

// The slope at the threshold of a node (x on the sigmoid's scale);
// NaN where the criterion is out of reach.
double slope_at(const BayesProblem& p, double m, double w, double guess, double lapse);

// With same_bins, on the bins of that marginal (of another pass over the
// same box).
Marginal slope_marginal(const BayesProblem& p, const GridBox& box, const GridMasses& masses,
                        const Marginal* same_bins = nullptr);

}  // namespace tarnwick

#endif
