// How many threads each threaded step uses: as many as asked (by default
// the cores this process may use), but no more than its work can keep
// busy, so that a small job does not pay for threads it cannot use.  The
// results never depend on it.  The timings behind the figures are in
// bench/README.md.
#ifndef TARNWICK_PARALLEL_THREAD_POLICY_H
#define TARNWICK_PARALLEL_THREAD_POLICY_H

namespace tarnwick {

// The classic bootstrap's rule by size, over the work: the two sets'
// levels summed, times the replications.  Threads are used from
// PARALLEL_FROM on, about ten times the serial work that starting and
// joining a full set of threads costs, and no more of them than one per
// LEVELS_PER_THREAD of the work, so that a middling bootstrap does not
// spend more processor time starting threads and waiting at its end than
// it gains.  Returns the threads to use of those allowed: 1 for the serial
// loop.
constexpr long long PARALLEL_FROM = 25000;
constexpr long long LEVELS_PER_THREAD = 3000;
int classic_bootstrap_threads(int levels1, int levels2, int replications, int threads);

// The maximum-likelihood bootstrap's rule, over the same work: each thread
// gets at least ML_LEVELS_PER_THREAD levels to refit, some ten times the
// cost of starting a thread.  Its replicates are independent, so it has no
// serial part to pay for.
constexpr long long ML_LEVELS_PER_THREAD = 1000;
int ml_bootstrap_threads(int levels, int replications, int threads);

// The Bayesian grid's rule, over the work of a pass in node-levels: the
// log posterior's terms at one node and one level, some 4 ns each.  A
// pass of the log posterior is its nodes times the levels; its masses, a
// node-level a node; the curve's band, some two a node for each point and
// the point's reading of its bins.  Passes of less work than
// GRID_WORK_MINIMUM run on the calling thread alone, as starting and
// joining threads would cost more than they save; beyond that, a thread
// for each GRID_WORK_PER_THREAD at most.
constexpr long long GRID_WORK_MINIMUM = 280000;
constexpr long long GRID_WORK_PER_THREAD = 175000;
int grid_threads(long long work, int threads);

}  // namespace tarnwick

#endif
