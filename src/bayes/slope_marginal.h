// The marginal posterior of the slope dP/dx of the function at its
// threshold at the problem's criterion: at each node of (m, w, lapse,
// guess) of a pass, (1 - guess - lapse) (span / w) F'(q(Q)) with
// Q = (criterion - guess) / (1 - guess - lapse), span = q(0.95) - q(0.05)
// (negative for a falling function) and, for log levels, divided by the
// threshold as a level e^(m + w k) (the slope on the level's own scale).
// Since the slope moves with w at fixed (m, lapse, guess), each node's mass
// is spread over the image of its cell in w, in four parts equal in the
// axis's mapped variable whose masses follow the density along w
// reconstructed from the row's cells (marginal.h), each evenly over its
// image, as threshold_marginal.h does along m, on SLOPE_BINS equal bins
// over the range of those images (of the nodes of non-negligible mass).
// The error falls as the square of the cells' width, so that the fit
// extrapolates it from the pass on half the nodes as it does the other
// marginals.  (With each node's mass whole at its own value, the 32
// widths of the default grid left the intervals 1.4 % of their width off
// the gradient's, scaled, where the rates are fixed; spread, 0.03 %.)
// For log levels the slope moves with m as well, within a cell in m
// taken at the cell's node.  The nodes where the criterion is out of reach have no slope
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
