// What a method answers of one observer's conditions taken together: the
// joint model's estimates, those that every condition shares marked as
// shared, and the tests that the conditions differ in a parameter.
#ifndef TARNWICK_RECORDS_JOINT_RESULT_H
#define TARNWICK_RECORDS_JOINT_RESULT_H

#include <optional>
#include <string>
#include <vector>

#include "records/method_result.h"

namespace tarnwick {

// One estimate of the joint model: a parameter of one condition, or one
// that every condition shares.
struct JointEstimate {
  std::string parameter;  // "threshold", "gradient" or "lapse rate"
  int set;                // the set's place in the run, or -1 where shared
  Real estimate;
  std::optional<Spread> spread;  // from the joint model's bootstrap
};

// The test that the conditions' values of a parameter are equal: the model
// with one value for all against one value per condition.
struct EqualityTest {
  std::string parameter;                // "thresholds" or "widths"
  std::optional<std::string> not_made;  // why the test has no result
  double statistic = 0;     // the likelihood-ratio statistic 2 log(L separate / L equal)
  int df = 0;
  double asymptotic_p = 0;  // chi-squared with df degrees of freedom
  int replications = 0;     // simulations from the equal model
  int dropped = 0;          // of them, those a model could not be fitted to
  double bootstrap_p = 0;
  // Of the model with separate values [0] and with one value [1].
  double log_likelihood[2] = {0, 0};
  int parameters[2] = {0, 0};
  double aic[2] = {0, 0}, bic[2] = {0, 0};
  // Of a posterior method, in place of the likelihood ratio: the Bayes
  // factor of equal values against different, and the posterior
  // probability of equal values at prior odds 1.
  std::optional<double> log10_bayes_factor;
  double probability_equal = 0;
};

struct JointResult {
  // The estimates are posterior medians with credible intervals, the tests
  // Bayes factors (a posterior method); else maximum-likelihood ones.
  bool posterior = false;
  std::vector<int> sets;            // the sets modelled together, in order
  std::vector<std::string> shared;  // the parameters shared: "width", "lapse"
  std::optional<std::string> no_fit;  // why the joint model has no estimates
  std::vector<JointEstimate> estimates;  // the shared ones first, then each set's
  int replications = 0;  // of the joint model's bootstrap (0: none)
  int dropped = 0;
  double log_likelihood = 0;
  int parameters = 0;
  std::vector<EqualityTest> tests;
};

}  // namespace tarnwick

#endif
