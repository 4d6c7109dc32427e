// A loop over independent pieces of a run's work (the sets of a table, its
// pairs) on threads, whose results are taken in order.
//
// for_each_in_order(count, threads, window, work, take): work(i) for every
// i in [0, count) on up to threads threads, the calling thread among them,
// the indices handed out one at a time, in order, to whichever thread is
// free; and take(i, result) for every i in index order, one at a time, as
// soon as the results of i and of every index before it are there (on
// whichever thread finished the last of them), so that what take writes (a
// report) comes out as the serial loop writes it.  At most window results
// wait to be taken: a thread whose index is that far ahead waits, so that
// the memory held does not grow with count.
//
// On the parallel loop's team (parallel_for.h), with its guarantees: a
// thread that cannot be started leaves its share to the others; where work
// or take throws, no index is begun after it and no result taken, and once
// every thread has ended the exception is raised on the calling thread.  A
// run asked to stop (cancellation.h) stops at the next index any of its
// threads takes (the team's threads watch the caller's request): no index
// is begun and no result taken after it, and Cancelled is thrown once every
// thread has ended.
#ifndef TARNWICK_PARALLEL_ORDERED_LOOP_H
#define TARNWICK_PARALLEL_ORDERED_LOOP_H

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "parallel/cancellation.h"
#include "parallel/parallel_for.h"

namespace tarnwick {

template <class Work, class Take>
void for_each_in_order(std::size_t count, int threads, std::size_t window, Work&& work,
                       Take&& take) {
  using Result = std::invoke_result_t<Work&, std::size_t>;
  const int workers = parallel_for_threads(count, threads);
  if (workers == 1) {
    for (std::size_t i = 0; i < count; ++i) {
      throw_if_cancelled();
      take(i, work(i));
    }
    return;
  }
  throw_if_cancelled();
  window = std::max<std::size_t>(window, 1);
  std::vector<std::optional<Result>> slots(std::min(window, count));
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::condition_variable room;
  std::size_t taken = 0;   // the results taken so far
  bool stopped = false;    // by a failure or a request to stop (guarded by lock)
  bool cancelled = false;  // by a request to stop (guarded by lock)
  auto stop = [&](bool on_request) {
    {
      const std::lock_guard<std::mutex> held(lock);
      stopped = true;
      cancelled = cancelled || on_request;
    }
    room.notify_all();
  };
  // Each thread of the team runs this loop over the indices, and looks for
  // a request to stop before each index it takes.
  parallel_for(workers, workers, [&](int) {
    try {
      for (;;) {
        if (cancel_requested()) {
          stop(true);
          return;
        }
        const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) return;
        {
          // The index taken next is never made to wait (it is below
          // taken + window), so the thread that has it always finishes and
          // frees the window.
          std::unique_lock<std::mutex> held(lock);
          room.wait(held, [&] { return stopped || i < taken + window; });
          if (stopped) return;
        }
        Result result = work(i);
        // A result finished after a request to stop is not taken.
        if (cancel_requested()) {
          stop(true);
          return;
        }
        {
          const std::lock_guard<std::mutex> held(lock);
          if (stopped) return;
          slots[i % slots.size()].emplace(std::move(result));
          while (taken < count && slots[taken % slots.size()]) {
            std::optional<Result>& slot = slots[taken % slots.size()];
            Result ready = std::move(*slot);
            slot.reset();
            take(taken, std::move(ready));
            ++taken;
          }
        }
        room.notify_all();
      }
    } catch (...) {
      stop(false);
      throw;
    }
  });
  // Every thread has ended: the flag is read alone.
  if (cancelled) throw Cancelled();
}

}  // namespace tarnwick

#endif
