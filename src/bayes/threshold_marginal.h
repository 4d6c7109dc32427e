// The marginal posterior of the threshold, the level where P reaches the
// criterion, derived at every node of (m, w, lapse, guess) of the fine
// pass: t = m + w k(lapse, guess) on the sigmoid's scale, with
// k = (q((criterion - guess) / (1 - guess - lapse)) - q(1/2)) / (q(0.95) -
// q(0.05)), and e^t for log levels.  Since t moves with m alone at fixed
// (w, lapse, guess), each node's mass is spread evenly over the image of its
// cell in m, [edge_a + w k, edge_(a+1) + w k], and accumulated exactly on
// THRESHOLD_BINS equal bins (through a difference array for the bins it
// covers whole).  The bins span all but RANGE_TAIL of the mass on either
// side, found on a preliminary histogram of the nodes' centres in
// u = asinh((t - centre) / scale), which keeps the centre finely resolved
// however far the few nodes where the criterion is barely reached throw
// their thresholds; the mass beyond falls into the end bins.  The quantiles'
// error is that of the midpoint rule in m and of a uniform density within
// each cell: the tests find the intervals converged to well within 1 % of
// their width.
#ifndef TARNWICK_BAYES_THRESHOLD_MARGINAL_H
#define TARNWICK_BAYES_THRESHOLD_MARGINAL_H

#include "bayes/bayes_problem.h"
#include "bayes/grid_masses.h"
#include "bayes/grid_posterior.h"

namespace tarnwick {

// undefined: the posterior probability of the nodes where the criterion is
// not strictly between guess and 1 - lapse, which the marginal leaves out;
// the marginal is empty where that is the whole posterior.
Marginal threshold_marginal(const BayesProblem& p, const GridBox& box, const GridMasses& masses,
                            double threshold_centre, double threshold_scale, double& undefined);

}  // namespace tarnwick

#endif
