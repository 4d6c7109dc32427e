// The posterior predictive distribution of the positive responses at each
// level, out of that level's own trials n: the mixture over the posterior
// of the beta-binomial law of the model,
//
//   Pr(k) = sum over the nodes of the fine grid of
//           mass(node) BetaBinomial(k; n, P(x), eta),
//
// P(x) = guess + (1 - guess - lapse) S(x; m, w), with shape parameters P nu
// and (1 - P) nu, nu = 1 / eta^2 - 1 (bayes_model.h; eta = 0: the
// binomial law); the distribution a new block of n trials at the level
// would have, which the observed count can be set against (Gelman, Meng and
// Stern, 1996, "Posterior predictive assessment of model fitness via
// realized discrepancies", Statistica Sinica 6, 733-807).
//
// - Each node's mass is its share of the fine pass (exp of its log
//   posterior less the largest, times its cell's volume, as grid_masses.h
//   forms it).  At each level the nodes' P values are sorted, for each node
//   of eta, into bins equal in g(P) = sqrt(P) - sqrt(1 - P), six to each
//   1 / sqrt(n) of g and at most PREDICTIVE_BINS, over the range of P of
//   the nodes that carry mass (one of less than 1e-16 of the largest sets no
//   range and falls into an end bin): g follows the resolution of the
//   binomial law of n trials in P, sqrt(P (1 - P) / n) in the middle and
//   1 / n at the ends, so that a bin is about a sixth of it.  Each bin keeps
//   its mass and the sums of its masses times (P - c), (P - c)^2 and
//   (P - c)^3 (c its centre), and stands in the mixture as the two points
//   and weights that give those four sums (the two-point Gauss rule of the
//   bin's own distribution of P), so that the error is of fourth order in
//   the bin's width.  A law of eta > 0 is broader, its resolution of P
//   sqrt(P (1 - P) (1 / n + eta^2)), but near 0 and 1 (P nu or (1 - P) nu
//   below 4) 1 / (nu log(n + 1)), where the mass at the end count follows
//   P through a term of P nu log n: for it the bins are merged into groups
//   whose centres lie within a sixth of that, which makes the laws of many
//   trials and much dispersion several times cheaper to mix.  Groups of
//   less than 1e-14 of the heaviest bin's mass are left out.  Against the
//   sum of the law over every node of the grid (the tests), no probability
//   is off by more than 1.1e-6 on the examples' levels of 50 and 60 trials,
//   the largest error at a level of P near 1, and 5e-9 at levels of 1200
//   and 9600 trials.
// - Each law is formed from its mode outward by the ratios of consecutive
//   probabilities, (n - k)(k + P nu) / ((k + 1)(n - k - 1 + (1 - P) nu)),
//   and scaled to sum to 1; the law is unimodal when nu > 2 (the sign of
//   the ratio less 1 is that of a line in k), and the terms beyond the mode
//   below 1e-13 of it are left out.  For nu <= 2 (eta >= 0.577) the law may
//   be U-shaped and is formed whole from the logarithms of the ratios.
// - The quantiles: the p point is the smallest count k whose distribution
//   function Pr(K <= k) reaches p.  Each interval [q(0.025), q(0.975)] and
//   [q(0.05), q(0.95)] then holds at least 95 % (90 %) of the predictive
//   mass, less than 2.5 % (5 %) of it lies below its lower end, and at most
//   2.5 % (5 %) above its upper end.
//
// The levels are shared out among threads, each level's distribution
// formed by one thread alone in a fixed order: the same for any number of
// threads.
#ifndef TARNWICK_BAYES_PREDICTIVE_H
#define TARNWICK_BAYES_PREDICTIVE_H

#include <span>
#include <vector>

#include "bayes/bayes_model.h"
#include "bayes/bayes_problem.h"
#include "bayes/grid_posterior.h"

namespace tarnwick {

// The most bins of P at one level.
constexpr int PREDICTIVE_BINS = 4096;
// The most trials at a level whose predictive distribution is formed: its
// cost grows with the trials (at 9600 trials a level, 5 ms where the
// posterior of eta is narrow and 120 ms where it is broad), and a level of
// more trials than an experiment runs gets none.
constexpr int PREDICTIVE_MOST_TRIALS = 10000;

// The predictive distribution at each level of the problem: mass[i][k],
// k = 0 .. trials[i], summing to 1 (empty for a level of more than
// PREDICTIVE_MOST_TRIALS trials); from the fine pass's box and log
// posterior values.
std::vector<std::vector<double>> predictive_distributions(const BayesProblem& problem,
                                                          const GridBox& box,
                                                          const GridValues& values, int threads);

// The beta-binomial law of k = 0 .. n positives with mean p and dispersion
// eta (eta = 0: the binomial law), formed as above.
std::vector<double> beta_binomial_law(int n, double p, double eta);

// The p point of a distribution of counts (masses summing to 1): the
// smallest k with mass[0] + ... + mass[k] >= p (the last count if rounding
// leaves the sum short of p).
int predictive_quantile(std::span<const double> mass, double p);

// The 95 % and 90 % intervals of a predictive distribution of trials + 1
// counts (trials 0 for an empty one: no interval).
PredictiveInterval predictive_interval(std::span<const double> mass);

}  // namespace tarnwick

#endif
