// The maximum-likelihood fit of one observer's conditions together,
//
//   P_c(x) = g + (1 - g - l_c) F(z*(l_c) + b_c (x - t_c)),
//
// z*(l) = F^-1((criterion_c - g) / (1 - g - l)), so that t_c is condition
// c's threshold (the level where P_c reaches its criterion) and b_c its
// slope, with any of the thresholds, slopes and (fitted) lapse rates shared
// by every condition: one joint likelihood, the sum of the conditions' own,
// and one value of each shared parameter.  This is the "constrained" model
// of the likelihood-ratio comparisons of Palamedes (Prins and Kingdom,
// 2018, Applying the model-comparison approach to test specific research
// hypotheses in psychophysical research using the Palamedes toolbox,
// Frontiers in Psychology 9:1250).
//
// Estimation: Newton's method in the joint parameters, with the observed
// information of each condition (ml/line_evaluation.h) carried to
// (t, b, l) by the chain rule, its second-order terms included, so that
// the step is Newton's own; where that information is not positive
// definite it is damped (Levenberg-Marquardt) until it is, and the step is
// halved until the log-likelihood does not fall.  A lapse rate is held in
// [0, ML_LAPSE_MAX]: a step is cut short at the bound it would cross, and a
// lapse rate at a bound whose score points out of the interval is held
// there (the Karush-Kuhn-Tucker conditions of the bounded problem).  The
// iteration stops when the Newton decrement in the free parameters is at
// most 1e-18 + 1e-22 N, N the trials: within some 1e-9 standard errors of
// the maximum.  Every sum runs in a fixed order: the same bits for the same
// data on any thread.
#ifndef TARNWICK_ML_JOINT_MODEL_H
#define TARNWICK_ML_JOINT_MODEL_H

#include <span>
#include <vector>

#include "ml/ml_fit.h"

namespace tarnwick {

// One condition's data, its levels on the sigmoid's scale.
struct MlJointCondition {
  std::span<const double> levels;
  std::span<const int> trials;
  std::span<const int> positives;
  double criterion;
};

// The parameters that every condition shares, one bit each.
enum MlJointShared : unsigned {
  ML_SHARED_THRESHOLD = 1u << 0,
  ML_SHARED_SLOPE = 1u << 1,
  ML_SHARED_LAPSE = 1u << 2,  // with a fitted lapse rate only
};

// Each condition's parameters: its threshold t, slope b and lapse rate l.
struct MlJointPoint {
  std::vector<double> threshold, slope, lapse;
};

struct MlJointFit {
  bool converged = false;
  MlJointPoint point;
  double log_likelihood = 0;  // binomial coefficients included
  int parameters = 0;         // the free parameters of the model
  int iterations = 0;
};

// The number of free parameters of the model of conditions conditions.
int ml_joint_parameters(int conditions, const MlModel& model, unsigned shared);

// Fits the joint model from start (each condition's values; a shared
// parameter starts at the mean of its conditions' values).  The model's
// guess rate and, unless fitted, lapse rate are every condition's.
MlJointFit ml_joint_fit(std::span<const MlJointCondition> conditions, const MlModel& model,
                        unsigned shared, const MlJointPoint& start);

// The probability of a positive response of condition c at level x (on the
// sigmoid's scale) under point, for the simulations of a fitted model.
double ml_joint_proportion(const MlModel& model, const MlJointPoint& point, std::size_t c,
                           double criterion, double x);

}  // namespace tarnwick

#endif
