// A caller's request that a run stop: a flag that the caller (a binding
// waiting for the run, say, on Ctrl-C) sets from any thread, and that the
// long loops read where they hand out work (each bootstrap replicate, each
// chunk of replicates, each row of a grid).  A loop that finds it set
// stops handing out work, lets its threads finish their pieces, and throws
// Cancelled from the thread that called it, so that the run unwinds with
// nothing half done kept.
//
// The flag is watched by the thread that holds a CancellationScope for it
// (the run's thread); other threads read no flag, and their loops stop
// when the run's thread stops handing out work.  The command line holds no
// scope: for it cancel_requested() is always false.
#ifndef TARNWICK_PARALLEL_CANCELLATION_H
#define TARNWICK_PARALLEL_CANCELLATION_H

#include <atomic>
#include <exception>

namespace tarnwick {

// What a loop throws when it stops on a request.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "the run was interrupted"; }
};

// Whether the flag of this thread's scope is set (false without a scope).
bool cancel_requested();

// Throws Cancelled where cancel_requested().
void throw_if_cancelled();

// While it lives, the calling thread watches flag.  Scopes nest: the inner
// one's flag is watched until it ends.
class CancellationScope {
 public:
  explicit CancellationScope(const std::atomic<bool>* flag);
  ~CancellationScope();
  CancellationScope(const CancellationScope&) = delete;
  CancellationScope& operator=(const CancellationScope&) = delete;

 private:
  const std::atomic<bool>* outer_;
};

}  // namespace tarnwick

#endif
