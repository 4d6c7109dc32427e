// Loops over independent pieces of a run's work (the sets of a table, its
// pairs) on threads, with results the same for any number of threads.
//
// for_each_index(count, threads, body): body(i) for every i in [0, count),
// on up to threads threads, the calling thread among them.  The indices are
// handed out one at a time, in order, to whichever thread is free; each is
// run once, by one thread.  A thread that cannot be started leaves its
// share to the others; where body throws, no index is taken after it, and
// once every thread has ended the first exception caught is raised on the
// calling thread.
//
// for_each_in_order(count, threads, window, work, take): work(i) for every
// i on threads as above, and take(i, result) for every i in index order,
// one at a time, as soon as the results of i and of every index before it
// are there (on whichever thread finished the last of them), so that what
// take writes (a report) comes out as the serial loop writes it.  At most
// window results wait to be taken: the memory held does not grow with
// count.
#ifndef TARNWICK_PARALLEL_ORDERED_LOOP_H
#define TARNWICK_PARALLEL_ORDERED_LOOP_H

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "parallel/cancellation.h"

namespace tarnwick {

template <class Body>
void for_each_index(std::size_t count, int threads, Body&& body) {
  const std::size_t use =
      std::min<std::size_t>(count, static_cast<std::size_t>(std::max(1, threads)));
  if (use <= 1) {
    for (std::size_t i = 0; i < count; ++i) body(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::mutex failure_lock;
  std::exception_ptr failure;
  auto share = [&]() noexcept {
    try {
      for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) body(i);
    } catch (...) {
      next.store(count);
      const std::lock_guard<std::mutex> lock(failure_lock);
      if (!failure) failure = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> workers;
    workers.reserve(use - 1);
    try {
      for (std::size_t t = 1; t < use; ++t) workers.emplace_back([&, flag = watched_flag()] {
          const CancellationScope scope(flag);
          share();
        });
    } catch (const std::system_error&) {
      // Fewer threads: the others, the calling thread at least, do the rest.
    }
    share();
  }
  if (failure) std::rethrow_exception(failure);
}

template <class Work, class Take>
void for_each_in_order(std::size_t count, int threads, std::size_t window, Work&& work,
                       Take&& take) {
  using Result = std::invoke_result_t<Work&, std::size_t>;
  if (threads <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) take(i, work(i));
    return;
  }
  window = std::max<std::size_t>(window, 1);
  std::vector<std::optional<Result>> slots(std::min(window, count));
  std::mutex lock;
  std::condition_variable room;
  std::size_t taken = 0;  // the results taken so far
  bool failed = false;
  for_each_index(count, threads, [&](std::size_t i) {
    {
      // Index taken is never made to wait (it is below taken + window), so
      // the thread that has it always finishes and frees the window.
      std::unique_lock<std::mutex> held(lock);
      room.wait(held, [&] { return failed || i < taken + window; });
      if (failed) return;
    }
    try {
      Result result = work(i);
      const std::lock_guard<std::mutex> held(lock);
      slots[i % slots.size()].emplace(std::move(result));
      while (taken < count && slots[taken % slots.size()]) {
        std::optional<Result>& slot = slots[taken % slots.size()];
        Result ready = std::move(*slot);
        slot.reset();
        take(taken, std::move(ready));
        ++taken;
      }
    } catch (...) {
      {
        const std::lock_guard<std::mutex> held(lock);
        failed = true;
      }
      room.notify_all();
      throw;
    }
    room.notify_all();
  });
}

}  // namespace tarnwick

#endif
