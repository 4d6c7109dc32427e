// The fitted curve at the posterior's maximum and its pointwise 95 %
// credible band: at points levels, from the level where the maximum's
// sigmoid gives 1 % to where it gives 99 %, widened to the data's first and
// last levels (as the other methods' curves), P at the maximum and the
// 2.5 % and 97.5 % points of the posterior of P at that level over the
// nodes of (m, w, lapse, guess) of the fine pass (those below BAND_NEGLIGIBLE
// of the largest mass left out), from their masses on BAND_BINS equal bins
// of P over [0, 1] (resolution 1.2e-4 in P).  The posterior may be a
// mixture of the posteriors of several grids (the binomial and the
// beta-binomial model), each grid's masses times its share.  The points are shared out
// among threads, each computed by one.
#ifndef TARNWICK_BAYES_CURVE_BAND_H
#define TARNWICK_BAYES_CURVE_BAND_H

#include <span>
#include <vector>

#include "bayes/bayes_problem.h"
#include "bayes/grid_masses.h"
#include "bayes/grid_posterior.h"
#include "bayes/log_posterior.h"

namespace tarnwick {

// One grid of a mixture: its masses count share times as given (the
// grid's posterior probability over the sum of its masses).
struct BandGrid {
  const GridBox* box;
  const GridMasses* masses;
  double share;
};

std::vector<BayesCurvePoint> curve_band(const BayesProblem& p, const GridBox& box,
                                        const GridMasses& masses, const BayesPoint& best,
                                        int points, int threads);
// The band of a mixture; the curve is that of best, on p's levels and
// sigmoid (which every grid shares).
std::vector<BayesCurvePoint> curve_band(const BayesProblem& p, std::span<const BandGrid> grids,
                                        const BayesPoint& best, int points, int threads);

}  // namespace tarnwick

#endif
