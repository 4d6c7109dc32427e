// The fine pass of a Bayesian fit as the fit leaves it where it is asked to
// keep it (BayesSettings::keep_grid): the prepared problem, the grid and its
// masses, from which a posterior that mixes several fits draws its curve's
// band.
#ifndef TARNWICK_BAYES_GRID_STATE_H
#define TARNWICK_BAYES_GRID_STATE_H

#include "bayes/bayes_model.h"
#include "bayes/bayes_problem.h"
#include "bayes/grid_masses.h"
#include "bayes/grid_posterior.h"

namespace tarnwick {

struct BayesGridState {
  BayesProblem problem;
  GridBox box;
  GridMasses masses;
};

}  // namespace tarnwick

#endif
