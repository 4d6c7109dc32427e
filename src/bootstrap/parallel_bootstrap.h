// The bootstrap's replicates refitted on many threads, with the result of
// the serial loop bit for bit.
//
// The loop's only dependence from one attempted replicate to the next is
// the generator's 48-bit state X (a set's draws need nothing else: their
// set-ups are prepared once) and the record shared by the refits, which a
// refit reads only where its trace says so.  Worker threads therefore draw
// and refit blocks of consecutive attempts speculatively, each from a
// predicted X, assuming that set 1's refit is accepted (so that every
// attempt draws both sets).  One committer, the calling thread, replays
// the serial loop over their results in order: the rejections, the bound
// on them, the progress display, the differences and the final X.  Where
// a prediction fails (set 1 rejected, or the draws took other uniforms
// than predicted) it starts a new round of speculation from the true
// state; a refit that read carried values it does again itself, in order,
// with the true record.
//
// The start of each block is predicted in one of two ways.  Where every
// level draws by inversion, a set takes one uniform per level, and a
// block's start is the round's X advanced by jumping ahead.  Where levels
// draw by BTPE, which takes a varying number of uniforms, one drawer
// thread runs through the draws ahead of the workers and hands them the X
// at each block's start.
#ifndef TARNWICK_BOOTSTRAP_PARALLEL_BOOTSTRAP_H
#define TARNWICK_BOOTSTRAP_PARALLEL_BOOTSTRAP_H

#include "bootstrap/bootstrap.h"
#include "parallel/thread_policy.h"

namespace tarnwick {


// How block starts are predicted.
enum class BlockStarts {
  automatic,   // jumping ahead where every level draws by inversion, else the drawer
  jump_ahead,  // always by jumping ahead (checked at every block, as always)
  drawer,      // always from the drawer
};

struct ParallelSettings {
  // Threads that draw and refit, the drawer among them where there is one
  // and two or more are asked for.
  int threads = 1;
  // Finish serially once the mispredictions exceed a few per cent of the
  // attempts committed, as on data whose refits of set 1 often fail.
  bool fall_back = true;
  int block_size = 0;  // attempts per block; 0: from the level counts
  BlockStarts starts = BlockStarts::automatic;
};

// How a parallel run went.
struct ParallelReport {
  int workers;          // threads started to draw and refit
  bool drawer;          // a drawer thread predicted the block starts
  int block_size;       // attempts per block in the first round
  int rounds;           // rounds of speculation
  int mispredictions;   // rounds ended by a failed prediction
  int refits_in_order;  // refits done again by the committer
  int committed;        // attempts committed from the workers' results
  bool fell_back;       // the rest of the loop ran serially
};

struct BootstrapTask;
struct ReplicateLoop;

// The loop of bootstrap_differences on threads from *loop, over prepared
// tables (replicate.h), until it is complete, gives up, or goes on better
// serially; then the caller's serial loop does what remains, if anything.
ParallelReport replicate_in_parallel(const BootstrapTask& task, ReplicateLoop* loop,
                                     ReplicateDifferences* d, const ParallelSettings& settings);

// bootstrap_differences on threads, whatever the size of the data.
BootstrapResult bootstrap_differences_parallel(const DataSet& set1, const ProbitLine& line1,
                                               const DataSet& set2, const ProbitLine& line2,
                                               const FitOutcome& record, int replications,
                                               Drand48* uniform,
                                               const BootstrapProgress* progress,
                                               const ParallelSettings& settings,
                                               ParallelReport* report = nullptr);

}  // namespace tarnwick

#endif
