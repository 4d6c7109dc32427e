// The bootstrap of the differences: the serial replicate loop, or, where
// the data are large enough, the same loop spread over threads.
#include "bootstrap/bootstrap.h"

#include "bootstrap/parallel_bootstrap.h"
#include "bootstrap/replicate.h"

namespace tarnwick {

BootstrapResult bootstrap_differences(const DataSet& set1, const ProbitLine& line1,
                                      const DataSet& set2, const ProbitLine& line2,
                                      const FitOutcome& record, int replications,
                                      Drand48* uniform, const BootstrapProgress* progress,
                                      int threads) {
  const PreparedWork w = prepare_both(set1, line1, set2, line2);
  const BootstrapTask task{set1, set2, *w.work1, *w.work2, replications, progress};
  ReplicateLoop loop{*uniform, record, 0, 0};
  BootstrapResult result;
  const int use = classic_bootstrap_threads(set1.level_count, set2.level_count, replications, threads);
  // Where levels draw by BTPE, one of the threads is the drawer: it takes
  // three for any gain.
  const bool inversion =
      draws_by_inversion(set1, *w.work1) && draws_by_inversion(set2, *w.work2);
  if (use >= (inversion ? 2 : 3)) {
    ParallelSettings settings;
    settings.threads = use;
    replicate_in_parallel(task, &loop, &result.replicates, settings);
  }
  replicate_serially(task, &loop, &result.replicates);
  finish_bootstrap(task, loop, &result);
  *uniform = loop.uniform;
  return result;
}

}  // namespace tarnwick
