// The questions asked of one observer's conditions together, by maximum
// likelihood (ml/joint_model.h):
// - the spread of the joint model's parameters, shared ones included, from
//   its parametric bootstrap (each replicate drawn from the joint fit and
//   refitted by the joint model);
// - whether the conditions differ in a parameter (their thresholds, or
//   their slopes): the likelihood-ratio test of the model with one value of
//   it for every condition against one value per condition, the other
//   parameters as modelled, with the asymptotic chi-squared p-value (Wilks,
//   1938) and a parametric-bootstrap p-value: data drawn from the fit of the
//   model with one value, both models refitted to each replicate, and
//   p = (1 + #{T* >= T}) / (1 + R') over the R' replicates that both fits
//   converged on (Davison and Hinkley, 1997, Bootstrap Methods and their
//   Application, Cambridge University Press, section 4.2); and the Akaike
//   and Bayesian (Schwarz) information criteria of both models, the latter
//   with the number of trials as the sample size.
// Replicate r draws from stream r, substream substream, of the seed: the
// results are the same on any number of threads.
#ifndef TARNWICK_BOOTSTRAP_JOINT_TEST_H
#define TARNWICK_BOOTSTRAP_JOINT_TEST_H

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "bootstrap/ml_bootstrap.h"
#include "ml/joint_model.h"

namespace tarnwick {

// The fewest simulations of a bootstrap p-value of a difference between
// conditions.
constexpr int ML_EQUALITY_LEAST_REPLICATIONS = 1000;

struct MlJointSpread {
  int replications = 0;
  int dropped = 0;  // replicates whose joint fit did not converge
  // Each condition's parameters (a shared parameter the same in each).
  std::vector<MlSummary> threshold, slope, lapse;
};

// The thresholds are summarised as threshold_as_level gives them (the
// levels of thresholds fitted on the logarithms of the levels), where given.
MlJointSpread ml_joint_spread(std::span<const MlJointCondition> conditions, const MlModel& model,
                              unsigned shared, const MlJointFit& fit, int replications,
                              std::uint64_t seed, std::uint64_t substream, int threads,
                              const std::function<double(double)>& threshold_as_level = {});

struct MlEqualityTest {
  unsigned tested = 0;  // ML_SHARED_THRESHOLD or ML_SHARED_SLOPE
  bool usable = false;  // both models fitted to the data
  MlJointFit separate, equal;  // one value per condition, and one for all
  double statistic = 0;  // 2 (log L separate - log L equal)
  int df = 0;
  double asymptotic_p = 0;
  int replications = 0;
  int dropped = 0;  // replicates on which either fit did not converge
  double bootstrap_p = 0;
  // Of the separate model and of the equal one.
  double aic[2] = {0, 0}, bic[2] = {0, 0};
};

// The test that the conditions' values of tested are equal, given the fit
// of the model as modelled (shared) with separate values.
MlEqualityTest ml_equality_test(std::span<const MlJointCondition> conditions,
                                const MlModel& model, unsigned shared, unsigned tested,
                                const MlJointFit& separate, int replications, std::uint64_t seed,
                                std::uint64_t substream, int threads);

}  // namespace tarnwick

#endif
