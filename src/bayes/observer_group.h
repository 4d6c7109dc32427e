// The Bayesian method's group of observers: a normal hierarchical model of
// the observers' threshold differences,
//
//   d_i ~ N(mu, tau^2),  observer i's data giving the likelihood L_i(d_i),
//
// with mu flat over [-S, S] and tau half-normal of scale S, S the span of
// the levels (the largest difference that the levels can show), its
// posterior integrated on a grid, never sampled.
//
// Each L_i comes as masses on the equal cells of one common range of d (the
// cells of mu too); within a cell it is taken as uniform, so that
//
//   c_i(mu, tau) = integral L_i(d) N(d; mu, tau^2) dd
//                = sum_j l_ij [Phi((e_{j+1} - mu) / tau) - Phi((e_j - mu) / tau)],
//
// l_ij the density of cell j (edges e_j), exactly for that L_i at each mu at
// a cell's centre; at tau = 0 it is L_i(mu).  tau is on cells equal in u,
// tau = tau_max u^2 with tau_max = 3 S, so that the cells are finest near 0
// where the data resolve tau, and reach where the prior has all but 0.3 %
// of its mass.  The posterior of (mu, tau) is the prior times the product
// of the c_i; mu's and tau's marginals are read from it as histograms
// (marginal.h), and observer i's shrunken difference is the posterior of
// d_i, proportional to L_i(d) times the posterior mean over (mu, tau) of
// N(d; mu, tau^2) / c_i(mu, tau).  Sums in a fixed order: the same results
// on every run.
#ifndef TARNWICK_BAYES_OBSERVER_GROUP_H
#define TARNWICK_BAYES_OBSERVER_GROUP_H

#include <span>
#include <vector>

#include "bayes/bayes_model.h"

namespace tarnwick {

// The common range of the observers' differences: each observer's median
// +- 8 SDs, their union widened by its width on either side (where mu's
// posterior can reach when tau is large), within [-span, span] widened as
// far as the observers' own ranges go; and the cells over it, about a third
// of the smallest SD wide, from GROUP_LEAST_CELLS to GROUP_MOST_CELLS (the
// cost grows with the square of the cells: where the cap makes a cell
// wider than that, an observer's shrunken interval is exact to within a
// third of a cell rather than a tenth of its SD).
constexpr int GROUP_LEAST_CELLS = 120;
constexpr int GROUP_MOST_CELLS = 360;
constexpr int GROUP_TAU_CELLS = 128;
struct GroupRange {
  double low, high;
  int cells;
};
GroupRange group_range(std::span<const double> medians, std::span<const double> sds, double span);

struct GroupPosterior {
  bool ok = false;  // false where no (mu, tau) has a positive posterior
  CredibleSummary mu;
  double mu_sd;               // half the distance between its 15.87 % and 84.13 % points
  double mu_probability_positive;
  CredibleSummary tau;
  std::vector<CredibleSummary> shrunken;  // each observer's d_i
  int mu_cells = 0, tau_cells = 0;
};

// The posterior of the model for likelihoods given as masses on the cells
// of range (each of range.cells masses, not all 0), with span S > 0.
GroupPosterior group_posterior(std::span<const std::vector<double>> likelihoods,
                               const GroupRange& range, double span);

}  // namespace tarnwick

#endif
