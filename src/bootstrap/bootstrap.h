// Parametric bootstrap of the differences between two fitted psychometric
// functions.
#ifndef TARNWICK_BOOTSTRAP_BOOTSTRAP_H
#define TARNWICK_BOOTSTRAP_BOOTSTRAP_H

#include <array>

#include "bootstrap/uniform_random.h"
#include "records/data_set.h"
#include "records/fit_outcome.h"
#include "records/limits.h"
#include "records/summary.h"

namespace tarnwick {

// The bootstrap gives up when its rejected replicates reach
// REJECTIONS_PER_ACCEPTED times one more than the replicates accepted so
// far: fewer than one refit in REJECTIONS_PER_ACCEPTED is accepted.  Data
// that never fit stop after REJECTIONS_PER_ACCEPTED rejections.
constexpr int REJECTIONS_PER_ACCEPTED = 1000;

// Told the counts after every attempted replicate, for a display of
// progress; it must not change anything the bootstrap uses.
struct BootstrapProgress {
  void (*report)(void* context, int accepted, int rejected);
  void* context;
};

enum class BootstrapStatus {
  complete,  // every replicate asked for was accepted
  gave_up,   // the refits kept failing
};

// The refitted estimates of one data set in the accepted replicates, in the
// order they were drawn.
struct SetReplicates {
  std::array<float, NBOOT> threshold;
  std::array<float, NBOOT> gradient;  // 1 / inverse_gradient, in single precision
  std::array<float, NBOOT> inverse_gradient;
};

// The differences set 2 - set 1 of the accepted replicates, in the order
// they were drawn, and each set's own estimates.
struct ReplicateDifferences {
  int count;
  std::array<float, NBOOT> threshold;
  std::array<float, NBOOT> gradient;
  std::array<float, NBOOT> inverse_gradient;
  SetReplicates sets[2];
};

struct BootstrapResult {
  BootstrapStatus status;
  int rejected;              // replicates drawn again
  BootstrapSummary summary;  // of the differences, written when complete
  BootstrapSummary set_summary[2];  // of each set's own estimates, likewise
  FitOutcome record;         // the record of the refits after the last of them
  ReplicateDifferences replicates;
};

// Simulates both data sets anew from their fitted lines (finite intercepts
// and slopes) with their levels and trials, drawing from *uniform, refits
// them at their criteria until replications (1 to NBOOT) replicates are
// accepted, and summarises the differences set 2 - set 1.
//
// All refits, of both sets, share one record, which at the start is
// record (data set 1's own outcome, as the run passes it): a refit's
// threshold and inverse gradient may carry over from the fit before it.
//
// With threads above 1 the replicates may be refitted on that many threads
// where the data are large enough to gain from them (parallel_bootstrap.h);
// the result, *uniform after the call included, is the same bit for bit.
BootstrapResult bootstrap_differences(const DataSet& set1, const ProbitLine& line1,
                                      const DataSet& set2, const ProbitLine& line2,
                                      const FitOutcome& record, int replications,
                                      Drand48* uniform,
                                      const BootstrapProgress* progress = nullptr,
                                      int threads = 1);

}  // namespace tarnwick

#endif
