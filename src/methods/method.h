// A fitting method as the run uses it: a value with a name, the heading of
// its report, a fit of one data set and a comparison of two.  The run,
// the report, the plot-data files and the results document know nothing
// else of a method; adding one means writing its fit and its comparison
// and naming it in the table of methods.
#ifndef TARNWICK_METHODS_METHOD_H
#define TARNWICK_METHODS_METHOD_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bootstrap/bootstrap.h"
#include "bayes/bayes_model.h"
#include "ml/ml_fit.h"
#include "records/data_set.h"
#include "records/method_result.h"

namespace tarnwick {

// What the command line settles for every method.
struct MethodSettings {
  MlModel model;             // the model of the maximum-likelihood method
  BayesModel bayes;          // the model of the Bayesian method
  std::int32_t seed;         // of the bootstrap's random stream
  int replications;          // bootstrap replications
  std::optional<int> threads;  // --threads, or the cores this process may use
};

// How a method's comparison is obtained, which sets the lines the report
// prints around it.
enum class ComparisonKind {
  bootstrap,  // simulated replicates refitted ("Bootstrap starting!")
  posterior,  // the posteriors of the differences
};

// How many replications a method runs, which sets the refusal of a count.
enum class ReplicationRule {
  classic_limit,  // at most NBOOT, refused in the classic words
  method_limit,   // at most most_replications
  none,           // no replications: a count is refused
};

// The heading of a method's report and its part of the document's
// "method" object (after its name and seed).
struct MethodHeading {
  std::string title;  // empty for no heading
  std::vector<std::pair<std::string, std::string>> settings;  // label, value as printed
  DocumentFields document;
};

struct FittingMethod {
  const char* name;  // as --method takes it and the document names it
  const char* fit_words;  // "No <fit_words> of data set K: ..." for a set without estimates
  // The report prints what the classic report, fixed to its text, cannot:
  // the cautions on what the numbers are worth (besides standard error)
  // and each set's own spread.
  bool extended_report;
  // The heading of a set's block, before "DATA SET 1" or "CONDITION 1 (...)".
  const char* results_heading;
  ComparisonKind comparison;
  ReplicationRule replication_rule;
  int most_replications;
  MethodHeading (*heading)(const MethodSettings& settings);
  SetFit (*fit)(const DataSet& set, const MethodSettings& settings);
  // The comparison of the two fitted sets, which may add to each set's fit
  // (the spread of its estimates, a bootstrap p-value).
  Comparison (*compare)(const DataSet& set1, const DataSet& set2, SetFit* fit1, SetFit* fit2,
                        const MethodSettings& settings, const BootstrapProgress* progress);
};

// The differences set 2 - set 1 of the estimates, each in the precision of
// its estimates: in single precision where both are floats.
void estimate_differences(const SetFit& fit1, const SetFit& fit2, Real (&differences)[ESTIMATES]);

// The lack-of-fit caution, where the p-value of the lack of fit is below
// LACK_OF_FIT_P (NaN gives none).
constexpr double LACK_OF_FIT_P = 0.05;
void advise_on_lack_of_fit(double p_value, std::vector<Advice>* advice);

// The forced-choice caution, for a model without a guess rate, where the
// data look like an N-alternative forced-choice task
// (forced_choice_check.h).
void advise_on_forced_choice(const DataSet& set, std::vector<Advice>* advice);

// The methods.
extern const FittingMethod CLASSIC_METHOD;  // classical probit analysis, single precision
extern const FittingMethod ML_METHOD;       // maximum likelihood with guess and lapse rates
extern const FittingMethod BAYES_METHOD;    // the Bayesian posterior, by grid integration

// The name of a sigmoid as --sigmoid takes it, and its description.
const char* sigmoid_name(Sigmoid sigmoid, bool log_levels);
const char* sigmoid_description(Sigmoid sigmoid, bool log_levels);

}  // namespace tarnwick

#endif
