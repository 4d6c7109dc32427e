// A piece of work on a thread of its own while the calling thread watches
// for a request that it stop: what a binding needs to keep its own
// interpreter's signals (Ctrl-C) answered during a long run.
#ifndef TARNWICK_PARALLEL_WATCHED_CALL_H
#define TARNWICK_PARALLEL_WATCHED_CALL_H

#include <chrono>
#include <functional>

namespace tarnwick {

// Runs work() on a new thread; meanwhile the calling thread asks
// should_stop() every poll and, the first time it says so, calls stop()
// (once; should_stop is not asked again).  Returns once work has ended, and
// raises here what work raised.  Whether stop() was called goes to
// *stopped.  If should_stop() throws, stop() is called, the work is waited
// for, and should_stop's exception is raised; stop() must not throw.
void run_watched(const std::function<void()>& work, std::chrono::milliseconds poll,
                 const std::function<bool()>& should_stop, const std::function<void()>& stop,
                 bool* stopped);

}  // namespace tarnwick

#endif
