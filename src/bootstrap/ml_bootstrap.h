// The parametric bootstrap of the maximum-likelihood method: both fitted
// models taken as true, both experiments simulated anew with the same
// levels and trials, refitted with the same model, and the differences of
// threshold, gradient and 1/gradient collected; and for each data set the
// bootstrap p-value of its deviance.
//
// Replicate r of a data set draws its binomial variates (the
// double-precision law of bootstrap/exact_binomial.h at each level's fitted
// proportion, not the classic method's single-precision generator) from
// stream r of the counter-based generator Philox (bootstrap/philox.h) under
// the seed, in the set's own substream (its place in the run: 0 for data
// set 1, 1 for data set 2, k - 1 for condition k of a table), level by
// level, so that every replicate is a pure function of the seed, the set's
// place and the replicate's number: the results are the same for any
// number of threads, and each set's replicates serve every comparison it is
// part of.  Each refit starts from the line of the fit that
// generated its data (ml_refit).  A replicate in which either refit has no
// finite estimate (or no threshold) is counted, not drawn again.
#ifndef TARNWICK_BOOTSTRAP_ML_BOOTSTRAP_H
#define TARNWICK_BOOTSTRAP_ML_BOOTSTRAP_H

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "bootstrap/bootstrap.h"
#include "ml/ml_fit.h"
#include "records/document_value.h"

namespace tarnwick {

// Most replications of the maximum-likelihood bootstrap.
constexpr int ML_MOST_REPLICATIONS = 1000000;

// One data set as the bootstrap simulates it: its levels and trials, its
// criterion and the initial fit.
struct MlBootstrapSet {
  std::span<const double> levels;
  std::span<const int> trials;
  double criterion;
  MlFit fit;
};

// SD and percentile intervals, as the classic summary forms them.
struct MlSummary {
  double sd;
  double lower95, upper95, lower90, upper90;
};

// One data set's own estimates in the replicates with estimates (those of
// the differences), in replicate order, and their summaries.
struct MlSetReplicates {
  std::vector<double> threshold, gradient, inverse_gradient;
  MlSummary threshold_summary, gradient_summary, inverse_gradient_summary;
};

struct MlBootstrapResult {
  int replications;
  int no_estimate;  // replicates without a finite estimate in either refit
  MlSummary threshold, gradient, inverse_gradient;  // NaN without any replicate
  // The differences set 2 - set 1 of the replicates with estimates, in
  // replicate order.
  std::vector<double> threshold_differences, gradient_differences,
      inverse_gradient_differences;
  // Per data set: the share of simulated sets with a fit whose deviance is
  // at least the initial fit's (NaN when no simulated set had a fit).
  double deviance_p_value[2];
  MlSetReplicates sets[2];
};

// Which of a refit's estimates.
enum class MlQuantity { threshold, gradient, inverse_gradient };

// The replicates of one data set, in replicate order, as arrays: each
// refit's threshold and gradient, and its flags (ML_ESTIMATED: the refit
// has an estimate and a threshold; ML_FITTED: it has estimates, and then
// ML_DEVIANCE_AT_LEAST: its deviance is at least the initial fit's).  The
// refit's 1/gradient is not kept: ml_refit forms it as 1.0 / gradient, so
// it is formed again, to the bit, when it is read.
constexpr std::uint8_t ML_ESTIMATED = 1, ML_FITTED = 2, ML_DEVIANCE_AT_LEAST = 4;
struct MlSetBootstrap {
  std::vector<double> threshold, gradient;
  // Each refit's guess and lapse rates, where the model fits either (empty
  // where both are fixed: the model's own), for the thresholds at other
  // criteria than the set's.
  std::vector<double> guess, lapse;
  std::vector<std::uint8_t> flags;

  std::size_t size() const { return flags.size(); }
  bool estimated(std::size_t r) const { return (flags[r] & ML_ESTIMATED) != 0; }
  double value(MlQuantity q, std::size_t r) const {
    return q == MlQuantity::threshold ? threshold[r]
           : q == MlQuantity::gradient ? gradient[r]
                                       : 1.0 / gradient[r];
  }
};

// The replicates of set from its substream, on threads threads.
MlSetBootstrap ml_set_bootstrap(const MlBootstrapSet& set, const MlModel& model,
                                int replications, std::uint64_t seed, std::uint64_t substream,
                                int threads, const BootstrapProgress* progress = nullptr);

// The bootstrap p-value of a set's deviance: the share of its refits with a
// fit whose deviance is at least the initial fit's (NaN when no refit had a
// fit).
double ml_deviance_p_value(const MlSetBootstrap& set);

// The comparison of two sets' replicates (of equal counts): second minus
// first, replicate by replicate, where both have estimates, with every
// array of values formed.
MlBootstrapResult ml_pair_bootstrap(const MlSetBootstrap& first, const MlSetBootstrap& second);

// The summaries of a comparison, as ml_pair_bootstrap forms them, without
// its arrays: the order statistics of each quantity by selection from a
// sample of its values (bootstrap/sampled_selection.h), on up to threads
// threads (the result does not depend on it), or where that cannot tell
// them from the values formed in one scratch array.  The values themselves
// are read by MlReplicateValues.
struct MlPairSummary {
  int replications;
  int no_estimate;
  MlSummary differences[3];  // by MlQuantity
  MlSummary sets[2][3];      // per data set, by MlQuantity
  double deviance_p_value[2];
};
// Without own_summaries, the summaries of the differences alone (sets
// left as they are): a run whose sets' own summaries are known already
// (where both sets have every replicate estimated, those of the set paired
// with itself) need not form them again for every pair of a table.
MlPairSummary ml_pair_summary(const MlSetBootstrap& first, const MlSetBootstrap& second,
                              int threads = 1, bool own_summaries = true);

// The values of one quantity over the replicates in which both sets have
// estimates, in replicate order, formed as they are read: the differences
// second - first (set < 0) or set set's own values, as ml_pair_bootstrap
// gives them.
class MlReplicateValues final : public RealSequence {
 public:
  MlReplicateValues(std::shared_ptr<const MlSetBootstrap> first,
                    std::shared_ptr<const MlSetBootstrap> second, MlQuantity quantity, int set);
  std::size_t size() const override { return count_; }
  void visit(const std::function<void(std::span<const double>)>& piece) const override;

 private:
  std::shared_ptr<const MlSetBootstrap> first_, second_;
  MlQuantity quantity_;
  int set_;
  std::size_t count_;
};

// Both sets' replicates (substreams 0 and 1) and their comparison, on
// threads threads (at least 1; the result does not depend on it).  The progress, when given, is told the replicates done so far
// (and -1 for the rejections, which this bootstrap has none of) now and
// then, from the calling thread.
MlBootstrapResult ml_bootstrap(const MlBootstrapSet& set1, const MlBootstrapSet& set2,
                               const MlModel& model, int replications, std::uint64_t seed,
                               int threads, const BootstrapProgress* progress = nullptr);

// The summary of values (reordered in place): half the distance between the
// 15.87 % and 84.13 % points, and the 2.5 %, 97.5 %, 5 % and 95 % points,
// each at the index the classic summary uses.
MlSummary ml_summary(std::vector<double>* values);

}  // namespace tarnwick

#endif
