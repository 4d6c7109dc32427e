// The parallel replicate loop: speculative workers, an optional drawer, and
// the committer that replays the serial loop over their results.
//
// Rounds.  A round is a run of speculation from a known state of the loop
// (X and the record): its attempts are numbered from 0, in blocks of
// consecutive attempts that the workers claim in order.  Each round has
// buffers of its own, which live as long as any thread still holds the
// round: a worker that is late to notice a new round finishes, or
// abandons, its block in the old round's buffers, where nothing reads it.
//
// Publication.  A worker writes an attempt's results, then sets its flag
// by a store that releases them; the committer reads the flag with acquire
// and only then the results.  Only the committer writes the loop's state and the
// differences.  Nobody spins: threads that wait block on condition
// variables.  A committer that finds its next attempt not yet done names
// an attempt some blocks per worker ahead to be woken at, so that the
// workers pay for a wake-up seldom; a worker that lowers the round's limit
// (a prediction it has seen fail) wakes it at once.
//
// Threads.  The drawer and the workers are the members of a ThreadTeam:
// as many as the system starts, the serial loop doing the work where no
// worker (or no drawer) starts; a member that fails stops the others and
// the committer, and its exception is raised once all have ended.  They
// run with the caller's floating-point environment (x87 precision control
// and MXCSR), never changed afterwards.
#include "bootstrap/parallel_bootstrap.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "bootstrap/replicate.h"
#include "parallel/thread_team.h"

namespace tarnwick {

namespace {
// Levels refitted per block, roughly: with the two level counts this gives
// the attempts per block, enough work (bench/README.md) that claiming a
// block costs nothing beside it, and few enough attempts that the last blocks
// end together.
constexpr int LEVELS_PER_BLOCK = 2000;
// The committer, waiting, is woken this many blocks per worker ahead of
// the attempt it waits for (a few ms of work), or at the last attempt that
// may be needed.
constexpr int BLOCKS_AHEAD_PER_WORKER = 4;
// At most this many threads, whatever is asked.
constexpr int MOST_THREADS = 256;
// The loop goes on serially once the mispredictions exceed
// MISPREDICTIONS_FREE plus one in COMMITS_PER_MISPREDICTION of the
// attempts committed (3 %).
constexpr int MISPREDICTIONS_FREE = 2;
constexpr int COMMITS_PER_MISPREDICTION = 32;

// What a worker found for one attempted replicate.
struct Attempt {
  std::uint64_t x_start;   // X before set 1's draws
  std::uint64_t x_after1;  // X after set 1's draws
  std::uint64_t x_after2;  // X after set 2's draws (when drawn)
  FitOutcome fit1;         // the record after set 1's refit
  FitOutcome fit2;         // the record after set 2's refit (when drawn)
  bool accepted1, accepted2;
  bool read1, read2;  // the refit read values carried in the record
  bool drew2;         // set 2 was drawn and refitted
};

struct Round {
  Round(std::uint64_t x, const FitOutcome& record, int attempts, int block)
      : x0(x),
        record0(record),
        capacity(attempts),
        block_size(block),
        block_count((attempts + block - 1) / block),
        attempt(std::make_unique_for_overwrite<Attempt[]>(static_cast<std::size_t>(attempts))),
        done(std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(attempts))),
        checkpoint(std::make_unique_for_overwrite<std::uint64_t[]>(
            static_cast<std::size_t>(block_count))),
        checkpoint_ready(
            std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(block_count))),
        limit(attempts) {}

  const std::uint64_t x0;     // X at the round's first attempt
  const FitOutcome record0;   // the record before it
  const int capacity;         // attempts
  const int block_size;       // attempts per block
  const int block_count;
  const std::unique_ptr<Attempt[]> attempt;
  const std::unique_ptr<std::atomic<bool>[]> done;  // per attempt: results published
  // From the drawer: X at each block's first attempt, and its flag.
  const std::unique_ptr<std::uint64_t[]> checkpoint;
  const std::unique_ptr<std::atomic<bool>[]> checkpoint_ready;
  std::atomic<int> next_block{0};  // the next block to claim
  // Attempts from here on are not needed: lowered by a worker whose refit
  // of set 1 was rejected without reading carried values, or whose block
  // ended where the next block's start was not predicted, and to 0 when
  // the committer leaves the round.
  std::atomic<int> limit;

  void lower_limit(int value) {
    int current = limit.load(std::memory_order_relaxed);
    while (value < current && !limit.compare_exchange_weak(current, value)) {
    }
  }
};

class Speculation {
 public:
  Speculation(const BootstrapTask& task, bool jump_ahead, int workers, int block_size,
              bool fall_back)
      : task_(task),
        jump_ahead_(jump_ahead),
        attempt_draws_(static_cast<std::uint64_t>(task.set1.level_count) +
                       static_cast<std::uint64_t>(task.set2.level_count)),
        planned_workers_(workers),
        block_size_(block_size),
        fall_back_(fall_back) {
    report.drawer = !jump_ahead;
  }
  // Stops and joins the threads, dropping a member's failure (the
  // caller's own exception is on its way).
  ~Speculation() { team_.reset(); }
  Speculation(const Speculation&) = delete;
  Speculation& operator=(const Speculation&) = delete;

  // Starts the threads (the workers, and the drawer without jumping ahead)
  // on a first round from *loop, and replays the loop until it is
  // complete, gives up, the mispredictions call for the serial loop, or a
  // thread fails.  Leaves *loop as it was where no worker, or no drawer,
  // could be started.
  void commit(ReplicateLoop* loop, ReplicateDifferences* d);
  // Ends and joins the threads; raises a thread's failure.
  void stop();

  ParallelReport report{};

 private:
  void work();
  void draw();
  std::shared_ptr<Round> await_round(std::uint64_t* seen);
  void run_block(Round& round, int first, std::uint64_t x);
  bool await_checkpoint(Round& round, int block);
  bool start();
  void halt() noexcept;
  bool halted();
  void publish(Round& round, int s);
  void cut(Round& round, int limit);
  bool await_attempt(Round& round, int s, int needed);
  std::shared_ptr<Round> new_round(const ReplicateLoop& loop);
  bool mispredicted();
  void wake_checkpoint_waiters();
  bool refit_in_order(const DataSet& set, const SharedWork& work, ReplicateLoop* loop);

  const BootstrapTask& task_;
  const bool jump_ahead_;
  const std::uint64_t attempt_draws_;  // uniforms of one attempt drawn by inversion
  const int planned_workers_;
  const int block_size_;  // at most, and where predictions hold
  const bool fall_back_;

  std::mutex mutex_;
  std::condition_variable round_changed_;  // workers and drawer: a new round, or stop
  std::condition_variable checkpoint_set_; // workers: a checkpoint, a lower limit, or stop
  std::condition_variable attempt_done_;   // committer: the awaited attempt
  // Guarded by mutex_.
  std::shared_ptr<Round> current_;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
  int checkpoint_waiters_ = 0;
  // The flag of the attempt that the committer waits on, or null.
  std::atomic<const std::atomic<bool>*> awaited_{nullptr};

  std::optional<ThreadTeam> team_;
  int workers_ = 0;
  int rejected_second_ = 0;  // refits of set 2 rejected, of the attempts committed
};

bool Speculation::start() {
  // The drawer, where there is one, is member 1: without it no worker
  // could start a block.
  const int drawer = jump_ahead_ ? 0 : 1;
  team_.emplace(
      planned_workers_ + drawer,
      [this, drawer](int member) {
        if (member <= drawer)
          draw();
        else
          work();
      },
      [this]() noexcept { halt(); });
  workers_ = std::max(0, team_->started() - drawer);
  report.workers = workers_;
  return workers_ > 0;
}

// Tells every thread to stop: the workers and the drawer leave their
// round, and a committer that waits for an attempt is woken.
void Speculation::halt() noexcept {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    if (current_) current_->limit.store(0);
  }
  round_changed_.notify_all();
  checkpoint_set_.notify_all();
  attempt_done_.notify_all();
}

bool Speculation::halted() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

void Speculation::stop() {
  if (!team_) return;
  halt();
  team_->join();
}

// Waits for a round newer than the one numbered *seen and holds it; null
// when the threads are to stop.
std::shared_ptr<Round> Speculation::await_round(std::uint64_t* seen) {
  std::unique_lock<std::mutex> lock(mutex_);
  round_changed_.wait(lock, [&] { return stopping_ || generation_ != *seen; });
  if (stopping_) return nullptr;
  *seen = generation_;
  return current_;
}

void Speculation::work() {
  std::uint64_t seen = 0;
  while (const std::shared_ptr<Round> round = await_round(&seen)) {
    for (;;) {
      const int block = round->next_block.fetch_add(1, std::memory_order_relaxed);
      if (block >= round->block_count) break;
      const int first = block * round->block_size;
      if (first >= round->limit.load(std::memory_order_acquire)) break;
      std::uint64_t x;
      if (jump_ahead_) {
        x = drand48_advanced(Drand48{round->x0}, static_cast<std::uint64_t>(first) * attempt_draws_).x;
      } else if (await_checkpoint(*round, block)) {
        x = round->checkpoint[static_cast<std::size_t>(block)];
      } else {
        break;
      }
      run_block(*round, first, x);
    }
  }
}

// Draws and refits the attempts of one block from X = x, each refit into
// the record left by the one before, as the serial loop does; the first
// refit's record is the round's, a guess for every block but the first.
void Speculation::run_block(Round& round, int first, std::uint64_t x) {
  const int end = std::min(first + round.block_size, round.capacity);
  Drand48 uniform{x};
  FitOutcome record = round.record0;
  for (int s = first; s < end; ++s) {
    if (s >= round.limit.load(std::memory_order_relaxed)) return;
    Attempt& a = round.attempt[static_cast<std::size_t>(s)];
    FitTrace trace;
    a.x_start = uniform.x;
    a.accepted1 = simulate_and_refit(task_.set1, task_.work1, &uniform, &record, &trace);
    a.fit1 = record;
    a.read1 = trace.read_carried;
    a.x_after1 = uniform.x;
    if (!a.accepted1 && !a.read1) {
      // Rejected whatever the record: the next attempt begins here, not
      // where this round predicted it.
      a.drew2 = false;
      publish(round, s);
      cut(round, s + 1);
      return;
    }
    if (s >= round.limit.load(std::memory_order_relaxed)) return;
    a.accepted2 = simulate_and_refit(task_.set2, task_.work2, &uniform, &record, &trace);
    a.fit2 = record;
    a.read2 = trace.read_carried;
    a.x_after2 = uniform.x;
    a.drew2 = true;
    publish(round, s);
  }
  // Jumping ahead, the next block starts where this one ended only if every
  // draw took one uniform; if one did not (an inversion that restarted),
  // the rest of the round is drawn from the wrong place.
  if (jump_ahead_ && end < round.capacity &&
      uniform.x != drand48_advanced(Drand48{round.x0},
                                    static_cast<std::uint64_t>(end) * attempt_draws_).x)
    cut(round, end);
}

// Either the committer sees a flag set before it blocks, or the worker
// that sets it sees that the committer waits for it: the flag and the
// committer's note of what it awaits are both stored and then read in
// sequentially consistent order.
void Speculation::publish(Round& round, int s) {
  std::atomic<bool>& flag = round.done[static_cast<std::size_t>(s)];
  flag.store(true, std::memory_order_seq_cst);
  if (awaited_.load(std::memory_order_seq_cst) == &flag) {
    // The empty lock is deliberate: the waiter tests its condition under
    // the mutex, so taking and releasing it here, after the store and
    // before the notify, means the waiter either sees the store or is
    // already waiting when the notify comes; without it a wake-up can be
    // lost.
    { const std::lock_guard<std::mutex> lock(mutex_); }
    attempt_done_.notify_one();
  }
}

// Lowers the round's limit and wakes whoever waits for what lies beyond
// it: the committer and the workers waiting for checkpoints.
void Speculation::cut(Round& round, int limit) {
  round.lower_limit(limit);
  // The empty lock orders the store before the notify for a waiter that
  // tests its condition under the mutex (see publish).
  { const std::lock_guard<std::mutex> lock(mutex_); }
  attempt_done_.notify_one();
  checkpoint_set_.notify_all();
}

// Waits until attempt s is done, and true then; false when s lies beyond
// the round's limit, which a worker has lowered.  The committer is woken
// first at an attempt some blocks per worker ahead (no later than the
// needed-th from s); if s is not done by then, at the end of s's block,
// whose attempts its worker publishes in order; and whenever the limit
// falls to the attempt it waits for.
bool Speculation::await_attempt(Round& round, int s, int needed) {
  const std::atomic<bool>& done = round.done[static_cast<std::size_t>(s)];
  const int ahead = BLOCKS_AHEAD_PER_WORKER * workers_ * round.block_size;
  const int block_end = (s / round.block_size + 1) * round.block_size;
  for (bool first = true;; first = false) {
    if (done.load(std::memory_order_acquire)) return true;
    const int limit = round.limit.load(std::memory_order_acquire);
    if (s >= limit) return false;
    const int wake_at = std::min({first ? s + ahead : block_end - 1, s + needed - 1, limit - 1});
    const std::atomic<bool>& target = round.done[static_cast<std::size_t>(wake_at)];
    awaited_.store(&target, std::memory_order_seq_cst);
    auto ready = [&] {
      return target.load(std::memory_order_seq_cst) ||
             wake_at >= round.limit.load(std::memory_order_seq_cst);
    };
    if (!ready()) {
      std::unique_lock<std::mutex> lock(mutex_);
      attempt_done_.wait(lock, ready);
    }
    awaited_.store(nullptr, std::memory_order_relaxed);
  }
}

bool Speculation::await_checkpoint(Round& round, int block) {
  const std::atomic<bool>& ready = round.checkpoint_ready[static_cast<std::size_t>(block)];
  if (ready.load(std::memory_order_acquire)) return true;
  const int first = block * round.block_size;
  std::unique_lock<std::mutex> lock(mutex_);
  ++checkpoint_waiters_;
  checkpoint_set_.wait(lock, [&] {
    return ready.load(std::memory_order_acquire) || stopping_ ||
           first >= round.limit.load(std::memory_order_acquire);
  });
  --checkpoint_waiters_;
  return ready.load(std::memory_order_acquire);
}

void Speculation::wake_checkpoint_waiters() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (checkpoint_waiters_ > 0) checkpoint_set_.notify_all();
}

// The drawer: through each round's draws in order, assuming (as the
// workers do) that every attempt draws both sets, and setting the X of
// every block's start as it passes it.
void Speculation::draw() {
  std::uint64_t seen = 0;
  while (const std::shared_ptr<Round> round = await_round(&seen)) {
    Drand48 uniform{round->x0};
    for (int block = 0; block < round->block_count; ++block) {
      const int first = block * round->block_size;
      if (first >= round->limit.load(std::memory_order_acquire)) break;
      round->checkpoint[static_cast<std::size_t>(block)] = uniform.x;
      round->checkpoint_ready[static_cast<std::size_t>(block)].store(true,
                                                                     std::memory_order_release);
      wake_checkpoint_waiters();
      if (block + 1 == round->block_count) break;
      const int end = first + round->block_size;
      for (int s = first; s < end; ++s) {
        // Only the uniforms that the draws take matter here.
        for (int i = 0; i < task_.set1.level_count; ++i)
          binomial_draw(task_.work1.setups[i], &uniform);
        for (int j = 0; j < task_.set2.level_count; ++j)
          binomial_draw(task_.work2.setups[j], &uniform);
      }
    }
  }
}

std::shared_ptr<Round> Speculation::new_round(const ReplicateLoop& loop) {
  // Blocks small enough that every worker has two or more of the attempts
  // expected in the round: those still needed, or those between
  // mispredictions where predictions fail.
  const int needed = task_.replications - loop.accepted;
  int expected = needed;
  if (report.mispredictions > 0) expected = std::min(expected, report.committed / report.mispredictions);
  const int block = std::clamp(expected / (2 * planned_workers_), 1, block_size_);
  if (report.rounds == 0) report.block_size = block;
  // Room for the refits of set 2 to be rejected, at the rate seen so far
  // and at least one in 64; a round that runs out is followed by another.
  const long long margin =
      static_cast<long long>(needed) * (rejected_second_ + 1) / (report.committed + 64) + 1;
  const int capacity = needed + static_cast<int>(margin);
  auto round = std::make_shared<Round>(loop.uniform.x, loop.record, capacity, block);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (current_) current_->limit.store(0);
    // After a halt no thread takes the round: the committer finds it
    // ended at once.
    if (stopping_) round->limit.store(0);
    current_ = round;
    ++generation_;
  }
  ++report.rounds;
  round_changed_.notify_all();
  checkpoint_set_.notify_all();
  return round;
}

bool Speculation::mispredicted() {
  ++report.mispredictions;
  return fall_back_ &&
         report.mispredictions > MISPREDICTIONS_FREE + report.committed / COMMITS_PER_MISPREDICTION;
}

bool Speculation::refit_in_order(const DataSet& set, const SharedWork& work,
                                 ReplicateLoop* loop) {
  ++report.refits_in_order;
  return simulate_and_refit(set, work, &loop->uniform, &loop->record);
}

void Speculation::commit(ReplicateLoop* loop, ReplicateDifferences* d) {
  // The first round is there before the threads, so that the first worker
  // sets to work while the others are being started.
  std::shared_ptr<Round> round = new_round(*loop);
  if (!start()) {
    report.fell_back = true;
    return;
  }
  int s = 0;
  while (loop->accepted < task_.replications) {
    if (loop_gave_up(*loop)) break;
    if (s == round->capacity) {
      round = new_round(*loop);
      s = 0;
      continue;
    }
    const bool done = await_attempt(*round, s, task_.replications - loop->accepted);
    const Attempt& a = round->attempt[static_cast<std::size_t>(s)];
    if (!done && halted()) break;
    if (!done || a.x_start != loop->uniform.x) {
      // The draws before took other uniforms than this block's start
      // assumed (an inversion that restarted), as the worker of the block
      // before found, or as the starts show.
      if (mispredicted()) break;
      round = new_round(*loop);
      s = 0;
      continue;
    }
    ++report.committed;
    bool accepted;
    if (a.read1) {
      accepted = refit_in_order(task_.set1, task_.work1, loop);
    } else {
      accepted = a.accepted1;
      loop->record = a.fit1;
      loop->uniform.x = a.x_after1;
    }
    if (!accepted) {
      ++loop->rejected;
      tell_progress(task_, *loop);
      if (mispredicted()) break;
      round = new_round(*loop);
      s = 0;
      continue;
    }
    const FirstRefit first = first_refit(loop->record);
    if (!a.drew2 || a.read2) {
      accepted = refit_in_order(task_.set2, task_.work2, loop);
    } else {
      accepted = a.accepted2;
      loop->record = a.fit2;
      loop->uniform.x = a.x_after2;
    }
    if (accepted) {
      store_differences(first, loop->record, loop->accepted, d);
      ++loop->accepted;
    } else {
      ++loop->rejected;
      ++rejected_second_;
    }
    tell_progress(task_, *loop);
    ++s;
  }
  report.fell_back = loop->accepted < task_.replications && !loop_gave_up(*loop);
  const std::lock_guard<std::mutex> lock(mutex_);
  round->limit.store(0);
}
}  // namespace

ParallelReport replicate_in_parallel(const BootstrapTask& task, ReplicateLoop* loop,
                                     ReplicateDifferences* d, const ParallelSettings& settings) {
  const bool jump_ahead =
      settings.starts == BlockStarts::jump_ahead ||
      (settings.starts == BlockStarts::automatic && draws_by_inversion(task.set1, task.work1) &&
       draws_by_inversion(task.set2, task.work2));
  const int levels = task.set1.level_count + task.set2.level_count;
  const int block = settings.block_size > 0 ? settings.block_size
                                            : std::max(1, LEVELS_PER_BLOCK / levels);
  const int threads = std::clamp(settings.threads, 1, MOST_THREADS);
  // No more workers than replicates; the drawer is one of the threads
  // asked for, where there are two or more.
  const int workers =
      std::min(jump_ahead ? threads : std::max(1, threads - 1), task.replications);
  Speculation speculation(task, jump_ahead, workers, block, settings.fall_back);
  speculation.commit(loop, d);
  speculation.stop();
  return speculation.report;
}

BootstrapResult bootstrap_differences_parallel(const DataSet& set1, const ProbitLine& line1,
                                               const DataSet& set2, const ProbitLine& line2,
                                               const FitOutcome& record, int replications,
                                               Drand48* uniform,
                                               const BootstrapProgress* progress,
                                               const ParallelSettings& settings,
                                               ParallelReport* report) {
  const PreparedWork w = prepare_both(set1, line1, set2, line2);
  const BootstrapTask task{set1, set2, *w.work1, *w.work2, replications, progress};
  ReplicateLoop loop{*uniform, record, 0, 0};
  BootstrapResult result;
  const ParallelReport how = replicate_in_parallel(task, &loop, &result.replicates, settings);
  replicate_serially(task, &loop, &result.replicates);
  finish_bootstrap(task, loop, &result);
  *uniform = loop.uniform;
  if (report) *report = how;
  return result;
}

}  // namespace tarnwick
