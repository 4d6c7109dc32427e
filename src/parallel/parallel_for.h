// The parallel loop of the program's threaded steps: body(i) for every i
// in [0, count), on up to threads threads, the calling thread among them.
//
// The indices are handed out one at a time, in order, to whichever thread
// is free, so that a slow index, or a thread that started late, holds no
// other back; each index is run once, by one thread.  The results are the
// same for any number of threads where body(i) writes only what belongs to
// i and anything summed over the indices is summed after the loop, in
// their order.
//
// On a ThreadTeam (thread_team.h): a thread that cannot be started leaves
// its share to the others, the calling thread at least, with the same
// results; where body throws, no index is taken after it, and once every
// thread has ended the exception is raised on the calling thread (the
// calling thread's own if it threw, else the first worker's).
//
// A run asked to stop (cancellation.h) stops at the calling thread's next
// index: the other threads end theirs, and Cancelled is thrown once all
// have ended.
//
// body takes (i), or (i, member) with member 0 for the calling thread and
// 1, 2, ... for the others: for scratch space kept per thread, or for
// progress told from the calling thread alone.
#ifndef TARNWICK_PARALLEL_PARALLEL_FOR_H
#define TARNWICK_PARALLEL_PARALLEL_FOR_H

#include <algorithm>
#include <atomic>
#include <concepts>
#include <type_traits>

#include "parallel/cancellation.h"
#include "parallel/thread_team.h"

namespace tarnwick {

namespace parallel_detail {
template <class Index, class Body>
void run_index(Body& body, Index i, int member) {
  if constexpr (std::is_invocable_v<Body&, Index, int>)
    body(i, member);
  else
    body(i);
}
}  // namespace parallel_detail

// The threads that parallel_for(count, threads, ...) runs on, at most: one
// per index, at least the calling thread.
template <std::integral Index>
int parallel_for_threads(Index count, int threads) {
  if (count <= 1 || threads <= 1) return 1;
  return count < static_cast<Index>(threads) ? static_cast<int>(count) : threads;
}

template <std::integral Index, class Body>
void parallel_for(Index count, int threads, Body&& body) {
  const int use = parallel_for_threads(count, threads);
  if (use == 1) {
    for (Index i = 0; i < count; ++i) {
      throw_if_cancelled();
      parallel_detail::run_index(body, i, 0);
    }
    return;
  }
  // The next index, counted wide enough that the threads' last taking
  // past the end cannot wrap round.
  const unsigned long long end = static_cast<unsigned long long>(count);
  std::atomic<unsigned long long> next{0};
  bool cancelled = false;  // by the calling thread alone
  auto share = [&](int member) {
    for (unsigned long long i = next.fetch_add(1, std::memory_order_relaxed); i < end;
         i = next.fetch_add(1, std::memory_order_relaxed)) {
      if (member == 0 && cancel_requested()) {
        cancelled = true;
        next.store(end, std::memory_order_relaxed);
        return;
      }
      parallel_detail::run_index(body, static_cast<Index>(i), member);
    }
  };
  // A failure sets the next index to the end: every thread ends after the
  // index it is running.
  ThreadTeam team(use - 1, share, [&]() noexcept { next.store(end, std::memory_order_relaxed); });
  share(0);
  team.join();
  if (cancelled) throw Cancelled();
}

}  // namespace tarnwick

#endif
