// The fitted curve at the posterior's maximum and its pointwise 95 %
// credible band: at points levels, from the level where the maximum's
// sigmoid gives 1 % to where it gives 99 %, widened to the data's first and
// last levels (as the other methods' curves), P at the maximum and the
// 2.5 % and 97.5 % points of the posterior of P at that level over the
// nodes of (m, w, lapse, guess) of the fine pass (those below BAND_NEGLIGIBLE
// of the largest mass left out), from their masses on BAND_BINS equal bins
// of P over [0, 1] (resolution 1.2e-4 in P).  The points are shared out
// among threads, each computed by one.
#ifndef TARNWICK_BAYES_CURVE_BAND_H
#define TARNWICK_BAYES_CURVE_BAND_H

#include <vector>

#include "bayes/bayes_problem.h"
#include "bayes/grid_masses.h"
#include "bayes/grid_posterior.h"
#include "bayes/log_posterior.h"

namespace tarnwick {

std::vector<BayesCurvePoint> curve_band(const BayesProblem& p, const GridBox& box,
                                        const GridMasses& masses, const BayesPoint& best,
                                        int points, int threads);

}  // namespace tarnwick

#endif
