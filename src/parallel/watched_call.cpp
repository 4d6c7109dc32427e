// A piece of work on a thread of its own, watched by the calling thread.
#include "parallel/watched_call.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace tarnwick {

void run_watched(const std::function<void()>& work, std::chrono::milliseconds poll,
                 const std::function<bool()>& should_stop, const std::function<void()>& stop,
                 bool* stopped) {
  *stopped = false;
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(mutex);
    done = true;
    finished.notify_all();
  });
  try {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex);
      if (finished.wait_for(lock, poll, [&] { return done; })) break;
      lock.unlock();
      if (!*stopped && should_stop()) {
        *stopped = true;
        stop();
      }
    }
  } catch (...) {
    // The watcher failed (its host's check threw): the work is stopped and
    // waited for, since a thread left running would end the process.
    if (!*stopped) {
      *stopped = true;
      stop();
    }
    worker.join();
    throw;
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tarnwick
