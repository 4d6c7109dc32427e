// A fitting method as the run uses it.  Each method is a row of the table
// METHODS: its name and the words the report and the usage text give it,
// the model options it takes, and how it starts a run.  A started run of a
// method (MethodRun) holds the method's own settings and its own records
// of the sets it fitted, and answers the run's steps in order: fit each
// set, simulate each set where its comparisons share the simulation, and
// compare pairs.  The run, the report, the plot-data files and the results
// document know nothing else of a method; adding one means writing its
// file and adding its row to the table.
#ifndef TARNWICK_METHODS_METHOD_H
#define TARNWICK_METHODS_METHOD_H

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bootstrap/bootstrap.h"
#include "methods/model_options.h"
#include "records/data_set.h"
#include "records/joint_result.h"
#include "records/limits.h"
#include "records/method_result.h"
#include "records/observer_group.h"

namespace tarnwick {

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

// The model options of the command line, one bit each, for the options a
// method takes.
enum ModelOption : unsigned {
  SIGMOID_OPTION = 1u << 0,
  GUESS_OPTION = 1u << 1,  // --guess and --afc
  LAPSE_OPTION = 1u << 2,
  OVERDISPERSION_OPTION = 1u << 3,
  STIMULUS_RANGE_OPTION = 1u << 4,
  RATIO_OPTION = 1u << 5,  // --difference ratio or log
  BIAS_REDUCTION_OPTION = 1u << 6,
  PRIORS_OPTION = 1u << 7,
  INTERVALS_OPTION = 1u << 8,          // --ci and --interval
  SHARED_OPTION = 1u << 9,             // --shared
  EQUALITY_TEST_OPTION = 1u << 10,     // --test-equal
  ROPE_OPTION = 1u << 11,              // --rope
  LAPSE_RANGE_OPTION = 1u << 12,       // --fitted-lapse
  FALLING_OPTION = 1u << 13,           // --falling
  FIXED_WIDTH_OPTION = 1u << 14,       // --width
  FIXED_ETA_OPTION = 1u << 15,         // --eta
  RATE_PRIORS_OPTION = 1u << 16,       // --beta-lapse, --beta-guess, --beta-eta
  EQUAL_ASYMPTOTES_OPTION = 1u << 17,  // --equal-asymptotes
  CRITERIA_OPTION = 1u << 18,          // --criterion with a list of criteria
  SLOPE_OPTION = 1u << 19,             // --slope
};

// The heading of a method's report and its part of the document's
// "method" object (after its name and seed).
struct MethodHeading {
  std::string title;  // empty for no heading
  std::vector<std::pair<std::string, std::string>> settings;  // label, value as printed
  DocumentFields document;
};

// What a comparison adds to each of its two sets, where it gives that.
struct PairResult {
  Comparison comparison;
  std::optional<SetSpread> sets[2];
};

// A method started for one run, with its settings.  Sets are named by
// their place in the run, from 0.  Each call may use up to threads threads
// of its own, and its results do not depend on how many.  Where the
// settings give the number of sets, calls for different sets (fit,
// simulate) or different pairs (compare) may run at once on different
// threads, once every set they read has been fitted (and simulated): a
// method keeps no state that such calls share and change.
class MethodRun {
 public:
  virtual ~MethodRun() = default;
  // Fits set number and keeps what the later steps need of it.
  virtual SetFit fit(const DataSet& set, int number, int threads) = 0;
  // For a method whose comparisons share one simulation of each set (the
  // maximum-likelihood bootstrap): simulates set number once, giving the
  // fields of the document's fit object that rest on the simulation alone
  // (the bootstrap p-value of the lack of fit).  Other methods give none.
  virtual DocumentFields simulate(int number, const BootstrapProgress* progress, int threads);
  // Compares set second with set first (second - first).
  virtual PairResult compare(int first, int second, const BootstrapProgress* progress,
                             int threads) = 0;
  // The spread of set number from its own simulation alone, for a set
  // fitted without a pair (a binding's fit of one set), where the method
  // simulates sets one by one; other methods give none (the classic
  // bootstrap simulates pairs; a posterior's spread is the fit's own).
  virtual std::optional<SetSpread> own_spread(int number);
  // For a method that models sets together (--shared, --test-equal): the
  // joint model of sets (one observer's conditions, each fitted and
  // simulable, at least two) and its tests, once every set is fitted and
  // simulated; other methods give none.
  virtual std::optional<JointResult> joint(std::span<const int> sets, int threads);
  // The group of observers of one comparison of two conditions: for each
  // observer in order, the sets (first, second) of its pair, compared, and
  // the comparison made of them; span is the span of those sets' levels.
  // Methods without a group analysis give none (the classic).  Calls for
  // different comparisons may run at once on different threads.
  virtual std::optional<ObserverGroup> group(std::span<const std::pair<int, int>> pairs,
                                             std::span<const Comparison* const> comparisons,
                                             double span);
  // Gives back the records that writing the results document does not need.
  virtual void release() {}
  // Roughly the bytes of a results document of this run's sets with pairs
  // comparisons, for the warning before a run whose document would be very
  // large (0: not known).
  virtual double document_bytes(std::size_t pairs) const;
};

struct FittingMethod {
  const char* name;     // as --method takes it and the document names it
  const char* summary;  // what it is, for the usage text
  const char* noun;     // how a message names it ("the Bayesian method")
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
  unsigned options;  // the ModelOption bits it takes
  // The message of model options that the method cannot use together, if
  // any (checked once every option is read).
  std::optional<std::string> (*check)(const ModelOptions& model);
  // The heading of the method's report for these options.
  MethodHeading (*heading)(const ModelOptions& model);
  std::unique_ptr<MethodRun> (*start)(const ModelOptions& model, const RunSettings& settings);
  // How the method reads a data set: the most levels it holds (NLEVEL for
  // the classic method's fixed storage, ANY_NUMBER_OF_LEVELS for a method
  // whose storage grows with the data) and whether it fits the levels and
  // the criterion in double precision (DataSet::double_levels) rather than
  // as floats.
  int most_levels;
  bool double_levels;
};

// The methods, the default first.
std::span<const FittingMethod* const> methods();

// The method named name, or null.
const FittingMethod* find_method(std::string_view name);

// The differences set 2 - set 1 of the estimates, each in the precision of
// its estimates: in single precision where both are floats.
void estimate_differences(const SetFit& fit1, const SetFit& fit2, Real (&differences)[ESTIMATES]);

// The refusal of a criterion of --criterion P1,P2,... that is not strictly
// between floor (the fixed guess rate, or 0 for a fitted one) and top (1 -
// the fixed lapse rate, or 1 - a fitted one's lower bound): the function
// never reaches it.  A fitted rate's function may still not reach a
// criterion inside: its threshold there is then none.
std::optional<std::string> criteria_refusal(const ModelOptions& model, double floor, double top,
                                            bool top_fitted);

// The heading's line of the thresholds at the criteria and the slopes
// asked for (criteria: those of a list, empty for each set's own), and its
// part of the document's method object; an empty line where neither was.
std::string at_criteria_words(const std::vector<double>& criteria, bool slope);
DocumentValue at_criteria_document(const std::vector<double>& criteria, bool slope);

// The lack-of-fit caution, where the p-value of the lack of fit is below
// LACK_OF_FIT_P (NaN gives none).
constexpr double LACK_OF_FIT_P = 0.05;
void advise_on_lack_of_fit(double p_value, std::vector<Advice>* advice);

// The forced-choice caution, for a model without a guess rate (or, with
// kind forced_choice_free_guess, one that fits the guess rate freely),
// where the data look like an N-alternative forced-choice task
// (forced_choice_check.h), judged on the levels in the method's precision
// (the floats widened, or the double levels).
void advise_on_forced_choice(const DataSet& set, bool double_levels, std::vector<Advice>* advice,
                             AdviceKind kind = AdviceKind::forced_choice);

}  // namespace tarnwick

#endif
