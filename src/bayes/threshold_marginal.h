// The marginal posterior of the threshold, the level where P reaches the
// criterion, derived at every node of (m, w, lapse, guess) of the fine
// pass: t = m + w k(lapse, guess) on the sigmoid's scale, with
// k = (q((criterion - guess) / (1 - guess - lapse)) - q(1/2)) / (q(0.95) -
// q(0.05)), and e^t for log levels.  Since t moves with m alone at fixed
// (w, lapse, guess), each node's mass is spread over the image of its cell
// in m, [edge_a + w k, edge_(a+1) + w k]: in four parts equal in the axis's
// mapped variable, each with the mass that the density along m,
// reconstructed from the row's cells as for a marginal (linear within a
// cell, marginal.h), gives it, and each evenly over its image (a cell of the
// tails, wide in m, thus carries its mass where its neighbours say, not
// evenly: with 16 cells in m the 97.5 % point of a threshold fell 2.5 % of
// its interval's width off where evenly spread, 0.4 % in four parts), and
// accumulated exactly on
// THRESHOLD_BINS equal bins (through a difference array for the bins it
// covers whole).  The bins span all but RANGE_TAIL of the mass on either
// side, found on a preliminary histogram of the nodes' centres in
// u = asinh((t - centre) / scale), which keeps the centre finely resolved
// however far the few nodes where the criterion is barely reached throw
// their thresholds; the mass beyond falls into the end bins.  The quantiles'
// error is that of the midpoint rule and of the reconstruction within each
// cell, and falls as the square of the cells' width, so that bayes_fit
// extrapolates it away from a pass on half the nodes (to 0.1 to 0.4 % of
// the interval's width on the default grid).
#ifndef TARNWICK_BAYES_THRESHOLD_MARGINAL_H
#define TARNWICK_BAYES_THRESHOLD_MARGINAL_H

#include "bayes/bayes_problem.h"
#include "bayes/grid_masses.h"
#include "bayes/grid_posterior.h"

namespace tarnwick {

// undefined: the posterior probability of the nodes where the criterion is
// not strictly between guess and 1 - lapse, which the marginal leaves out;
// the marginal is empty where that is the whole posterior.  With same_bins,
// the bins are those of that marginal (of another pass of the grid over the
// same box) in place of a range of their own.
Marginal threshold_marginal(const BayesProblem& p, const GridBox& box, const GridMasses& masses,
                            double threshold_centre, double threshold_scale, double& undefined,
                            const Marginal* same_bins = nullptr);

}  // namespace tarnwick

#endif
