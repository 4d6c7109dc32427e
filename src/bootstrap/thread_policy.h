// How many threads a bootstrap uses, for every method: as many as asked
// (by default the cores this process may use), but no more than the work
// can keep busy, so that a small job does not pay for threads it cannot
// use.  The results never depend on it.
#ifndef TARNWICK_BOOTSTRAP_THREAD_POLICY_H
#define TARNWICK_BOOTSTRAP_THREAD_POLICY_H

// The classic bootstrap's rule by size, over the work: the two sets'
// levels summed, times the replications (each level of each refit costs
// some 0.3 us).  Threads are used from PARALLEL_FROM on, some 8 ms of
// serial work, ten times what starting and joining 14 threads costs (some
// 0.8 ms), and no more of them than one per LEVELS_PER_THREAD of the work
// (some 1 ms each), so that a middling bootstrap does not spend more
// processor time starting threads and waiting at its end than it gains.
// Returns the threads to use of those allowed: 1 for the serial loop.
constexpr long long PARALLEL_FROM = 25000;
constexpr long long LEVELS_PER_THREAD = 3000;
int threads_for(int levels1, int levels2, int replications, int threads);

// The maximum-likelihood bootstrap's rule, over the same work: each thread
// gets at least ML_LEVELS_PER_THREAD levels to refit (some 0.5 ms of work,
// against some 50 us to start a thread).  Its replicates are independent,
// so it has no serial part to pay for.
constexpr long long ML_LEVELS_PER_THREAD = 1000;
int ml_threads_for(int levels, int replications, int threads);

#endif
