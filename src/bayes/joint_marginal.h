// The joint posterior of the midpoint and the width (JointMarginal in
// bayes_model.h), from the masses of the fine pass's cells of (m, w), summed
// over the rates and eta (grid_masses.h).
//
// - The rectangle: in each of m and w, from the marginal's 0.1 % point to
//   its 99.9 % point (marginal.h), so that the bins lie where the posterior
//   is; the fine box reaches much further (it spans all but 1e-5 of the
//   mass on either side, and a cell more), and the 95 % intervals take only
//   an eighth to a third of it in each direction.  The mass outside the
//   rectangle, at most 0.4 %, is left out and the masses within it are
//   scaled to sum to 1.
// - The bins: JOINT_BINS in each direction, of which 18 to 23 fall within
//   each 95 % interval of the examples (for a normal law 25, 3.92 of the
//   rectangle's 6.18 standard deviations): about as fine as the 13 to 20
//   cells of the fine grid that do, so that the histogram shows what the
//   grid resolves and no more, and fine enough for the contours of a plot
//   to be smooth where the mass is.
// - Within each cell the density is reconstructed as linear in m and in w,
//   with the cell's own mass and slopes from its neighbours limited as in
//   van Leer's MUSCL scheme (monotonised central differences), then scaled
//   down together where the plane would fall below 0 at a corner (B. van
//   Leer, 1977, Journal of Computational Physics 23, 263-275; marginal.h
//   does the same in one dimension).  Each bin's mass is the integral of
//   that density over its part of each cell, exact for the plane: each
//   cell's mass is shared among the bins it overlaps, no mass is negative,
//   and the histogram does not show the cells' edges as steps.  Against a
//   direct quadrature of a posterior of m and w alone (the tests), no bin
//   is off by more than 0.7 % of the largest and all by 0.006 together; a
//   mass spread evenly over each cell is off by 3.9 % and 0.035.
//
// Sums in a fixed order on one thread: the same for any number of threads.
#ifndef TARNWICK_BAYES_JOINT_MARGINAL_H
#define TARNWICK_BAYES_JOINT_MARGINAL_H

#include "bayes/bayes_model.h"
#include "bayes/grid_masses.h"
#include "bayes/grid_posterior.h"

namespace tarnwick {

constexpr int JOINT_BINS = 40;
// The mass of each marginal left beyond either end of the rectangle.
constexpr double JOINT_TAIL = 1e-3;

// The joint posterior of m and w on the fine box with its masses; midpoint
// and width are their marginals (which set the rectangle).
JointMarginal midpoint_width_marginal(const GridBox& box, const GridMasses& masses,
                                      const Marginal& midpoint, const Marginal& width);

}  // namespace tarnwick

#endif
