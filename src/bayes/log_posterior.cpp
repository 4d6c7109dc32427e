// The log posterior at one point, evaluated directly (described in
// log_posterior.h).
#include "bayes/log_posterior.h"

#include <cmath>
#include <limits>

namespace tarnwick {

// Adds up the levels' log terms with the binomial coefficients left out. The point's eta sets nu,
// for example 0.5 gives 1 / 0.25 - 1 = 3; at eta = 0 nu is not finite and the binomial branch does
// not read it.
double bayes_log_likelihood(const BayesProblem& problem, const BayesPoint& point) {
  const double nu = 1.0 / (point.eta * point.eta) - 1.0;
  // With equal asymptotes the lapse rate serves at both ends and point.guess is ignored.
  const double guess = problem.model.equal_asymptotes ? point.lapse : point.guess;
  double sum = 0.0;
  for (std::size_t i = 0; i < problem.x.size(); ++i) {
    const Proportion p = proportion_at(problem.model.sigmoid, problem.scale, problem.x[i],
                                       point.midpoint, point.width, guess, point.lapse);
    const int y = problem.positives[i];
    const int rest = problem.trials[i] - y;
    if (point.eta == 0.0) {
      // A zero count is skipped because 0 * log(0) would turn the whole sum into NaN where a
      // probability is 0.
      if (y > 0) sum += y * std::log(p.positive);
      if (rest > 0) sum += rest * std::log(p.negative);
    } else {
      // With nu = 3 and one positive in two trials this is log(3 P) + log(3 (1 - P)) - log(3 * 4).
      sum += log_rising_factorial(p.positive * nu, y) + log_rising_factorial(p.negative * nu, rest) -
             log_rising_factorial(nu, problem.trials[i]);
    }
  }
  return sum;
}

double bayes_log_prior(const BayesProblem& problem, const BayesPoint& point) {
  const BayesModel& model = problem.model;
  const BayesPriors& priors = problem.priors;
  double sum = log_prior_midpoint(priors, point.midpoint) +
               (model.fit_width ? log_prior_width(priors, point.width) : 0.0);
  // A parameter that is not fitted adds no prior term, though the likelihood still uses its value
  // from the point.
  if (model.fit_lapse)
    sum += log_prior_rate(point.lapse, priors.lapse_high, priors.lapse_a, priors.lapse_b);
  if (model.fit_guess)
    sum += log_prior_rate(point.guess, priors.guess_high, priors.guess_a, priors.guess_b);
  if (model.fit_eta) sum += log_prior_eta(priors, point.eta);
  return sum;
}

double bayes_log_posterior(const BayesProblem& problem, const BayesPoint& point) {
  const double prior = bayes_log_prior(problem, point);
  // Outside the support the likelihood is not evaluated, so no invalid parameter reaches it.
  if (prior == -std::numeric_limits<double>::infinity()) return prior;
  return prior + bayes_log_likelihood(problem, point);
}

}  // namespace tarnwick
