// A team of threads for one job (described in thread_team.h).
#include "parallel/thread_team.h"

#include <new>
#include <system_error>
#include <utility>

#include "parallel/cancellation.h"

namespace tarnwick {

ThreadTeam::ThreadTeam(int members, std::function<void(int)> body, std::function<void()> stop)
    : body_(std::move(body)), stop_(std::move(stop)) {
  std::fegetenv(&environment_);
  locale_ = uselocale(static_cast<locale_t>(0));
  cancel_flag_ = watched_flag();
  if (members <= 0) return;
  try {
    threads_.reserve(static_cast<std::size_t>(members));
    for (int k = 1; k <= members; ++k) threads_.emplace_back([this, k] { run(k); });
  } catch (const std::system_error&) {
    // No thread to be had (EAGAIN): those started do the work.
  } catch (const std::bad_alloc&) {
    // No memory for the thread's stack or its state: likewise.
  }
  started_ = static_cast<int>(threads_.size());
}

ThreadTeam::~ThreadTeam() {
  if (threads_.empty()) return;
  if (stop_) stop_();
  join_all();
}

void ThreadTeam::run(int member) noexcept {
  std::fesetenv(&environment_);
  uselocale(locale_);
  // A member watches the caller's request that the run stop.
  const CancellationScope scope(cancel_flag_);
  try {
    body_(member);
  } catch (...) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
    failed_.store(true, std::memory_order_release);
    if (stop_) stop_();
  }
}

void ThreadTeam::join_all() noexcept {
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void ThreadTeam::join() {
  join_all();
  std::exception_ptr failure;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    failure = std::exchange(failure_, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tarnwick
