// The log posterior of the Bayesian fit at one point of its parameters,
// evaluated directly (without the tables of the grid): the beta-binomial
// log-likelihood
//
//   sum_i log (P_i nu)_{y_i} + log ((1 - P_i) nu)_{n_i - y_i} - log (nu)_{n_i},
//
// nu = 1 / eta^2 - 1 and (a)_k the rising factorial (the binomial
// coefficients, which do not depend on the parameters, left out), or for
// eta = 0 the binomial y_i log P_i + (n_i - y_i) log(1 - P_i); plus the log
// priors.  -infinity outside the priors' support.  Absolute error below
// 1e-11 per level (that of log_rising_factorial).
#ifndef TARNWICK_BAYES_LOG_POSTERIOR_H
#define TARNWICK_BAYES_LOG_POSTERIOR_H

#include "bayes/bayes_problem.h"

namespace tarnwick {

struct BayesPoint {
  double midpoint;
  double width;
  double lapse;
  double guess;
  double eta;
};

double bayes_log_likelihood(const BayesProblem& problem, const BayesPoint& point);
double bayes_log_prior(const BayesProblem& problem, const BayesPoint& point);
double bayes_log_posterior(const BayesProblem& problem, const BayesPoint& point);

}  // namespace tarnwick

#endif
