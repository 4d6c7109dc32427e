// One data set made ready for the Bayesian fit: the model checked, the
// levels on the sigmoid's scale (their logarithms on the logarithmic scale), the
// default priors from their range, and for the beta-binomial law a table of
// the log rising factorial for each distinct count of positive and of
// negative responses.
#ifndef TARNWICK_BAYES_BAYES_PROBLEM_H
#define TARNWICK_BAYES_BAYES_PROBLEM_H

#include <span>
#include <vector>

#include "bayes/bayes_model.h"
#include "bayes/log_rising_factorial.h"
#include "bayes/prior.h"
#include "bayes/psychometric.h"

namespace tarnwick {

struct BayesProblem {
  BayesModel model;
  double criterion = 0.0;
  std::vector<double> x;  // levels on the sigmoid's scale
  std::vector<int> trials;
  std::vector<int> positives;
  BayesPriors priors{};
  SigmoidScale scale{};
  // With a free eta: tables[positive_table[i]] is that of positives[i] and
  // tables[negative_table[i]] that of trials[i] - positives[i]; -1 for a
  // count of 0, whose term is 0.
  std::vector<LogRisingTable> tables;
  std::vector<int> positive_table;
  std::vector<int> negative_table;
};

// Checks the data and the model (the statuses of BayesStatus) and fills
// problem when they are fit to use.
BayesStatus prepare_bayes_problem(std::span<const double> levels, std::span<const int> trials,
                                  std::span<const int> positives, double criterion,
                                  const BayesModel& model, BayesProblem& problem);

}  // namespace tarnwick

#endif
