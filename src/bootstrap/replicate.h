// The pieces of the replicate loop that the serial and the parallel
// bootstrap share: the tables of a data set that every replicate reads, the
// simulation and refit of one set, and the loop's state from one attempted
// replicate to the next, with the serial loop over it.
#ifndef TARNWICK_BOOTSTRAP_REPLICATE_H
#define TARNWICK_BOOTSTRAP_REPLICATE_H

#include <memory>
#include <vector>

#include "bootstrap/binomial.h"
#include "bootstrap/bootstrap.h"
#include "probit/probit_fit.h"

namespace tarnwick {

// What every replicate of one data set shares: per level, the binomial
// set-up for its fitted proportion and trials, and the observed proportion
// k/n with its probit for each count k of positives that n trials allow.
// The proportions and probits of levels with equal trials share one table;
// levels whose table would take the pool beyond TABLE_POOL entries have
// them computed anew.  Sized to the data; only read once prepared, so any
// number of threads may share it.
constexpr int TABLE_POOL = 1 << 15;

struct SharedWork {
  std::vector<BinomialSetup> setups;  // per level
  std::vector<int> table_start;       // per level: index of proportion 0/n in the pool, or -1
  std::vector<float> proportion_pool;
  std::vector<float> probit_pool;
};

// The tables of the set simulated from its fitted line.
void prepare_shared_work(const DataSet& set, const ProbitLine& line, SharedWork* work);

// True when every level draws by inversion: a set then takes one uniform
// per level, unless an inversion restarts (a draw beyond INVERSION_LIMIT).
bool draws_by_inversion(const DataSet& set, const SharedWork& work);

// Simulates the set from *uniform and refits it into *record; true when
// the refit is acceptable.  With a trace, also tells the refit's course.
bool simulate_and_refit(const DataSet& set, const SharedWork& work, Drand48* uniform,
                        FitOutcome* record, FitTrace* trace = nullptr);

// One bootstrap: both sets with their tables, the count asked for and the
// display of progress.
struct BootstrapTask {
  const DataSet& set1;
  const DataSet& set2;
  const SharedWork& work1;
  const SharedWork& work2;
  int replications;
  const BootstrapProgress* progress;
};

// The tables of both sets, owned by one bootstrap.
struct PreparedWork {
  std::unique_ptr<SharedWork> work1, work2;
};
PreparedWork prepare_both(const DataSet& set1, const ProbitLine& line1, const DataSet& set2,
                          const ProbitLine& line2);

// Everything the replicate loop carries from one attempted replicate to the
// next: the generator, the record shared by the refits, and the counts.
struct ReplicateLoop {
  Drand48 uniform;
  FitOutcome record;
  int accepted;
  int rejected;
};

// The bound on rejections: true when the loop must give up before its next
// attempt.
bool loop_gave_up(const ReplicateLoop& loop);

// Tells the display of progress the counts after an attempt.
void tell_progress(const BootstrapTask& task, const ReplicateLoop& loop);

// Set 1's values that the differences need, kept after its refit.
struct FirstRefit {
  float threshold;
  float inverse_gradient;
  float gradient;
};
FirstRefit first_refit(const FitOutcome& record);

// Stores set 2's refit minus set 1's as the differences of replicate k.
void store_differences(const FirstRefit& first, const FitOutcome& second, int k,
                       ReplicateDifferences* d);

// The replicate loop, one attempt after another, from the loop's state
// until the count asked for is accepted or the loop gives up.
void replicate_serially(const BootstrapTask& task, ReplicateLoop* loop, ReplicateDifferences* d);

// The result of a loop that has ended: its status, counts, record and
// summary.
void finish_bootstrap(const BootstrapTask& task, const ReplicateLoop& loop,
                      BootstrapResult* result);

}  // namespace tarnwick

#endif
