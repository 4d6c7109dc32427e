// A team of threads started together for one job and joined together: the
// base of every threaded step of the program, which gives each the same two
// guarantees.
//
// A thread that cannot be started (the system's limit on processes or on
// memory reached) ends the starting without an error: the team is the
// threads that did start, possibly none, and the caller, which always works
// too, shares the job out among them.
//
// A member that throws (runs out of memory) does not end the program: its
// exception is kept, the job's stop is called so that the other members
// end their work, and join() raises it on the calling thread once every
// member has ended.
//
// Each member runs with the floating-point environment of the thread that
// made the team (x87 precision control and MXCSR) and with its locale (the
// decimal point that numbers are read and written with), both taken when
// the team is made.
#ifndef TARNWICK_PARALLEL_THREAD_TEAM_H
#define TARNWICK_PARALLEL_THREAD_TEAM_H

#include <atomic>
#include <cfenv>
#include <exception>
#include <functional>
#include <locale.h>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick {

class ThreadTeam {
 public:
  // Starts up to members threads, member k (1 .. members) running
  // body(k); the calling thread is member 0 and does its own share
  // itself.  stop, which must not throw and may be called from any
  // member, tells the members to end their work: a member's failure calls
  // it, and so does the destructor, before it joins.
  ThreadTeam(int members, std::function<void(int)> body, std::function<void()> stop = {});
  // Stops and joins any member still running; a member's exception that
  // join() has not raised is dropped (the caller's own is on its way).
  ~ThreadTeam();
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;

  // The members started: those numbered 1 .. started().
  int started() const { return started_; }
  // Whether a member has thrown.
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  // Waits for every member to end, then raises the first member's
  // exception, if one threw.  Once joined, the team does nothing more.
  void join();

 private:
  void run(int member) noexcept;
  void join_all() noexcept;

  const std::function<void(int)> body_;
  const std::function<void()> stop_;
  std::fenv_t environment_;
  locale_t locale_;  // the maker's, or LC_GLOBAL_LOCALE
  const std::atomic<bool>* cancel_flag_ = nullptr;  // the caller's (cancellation.h)
  std::mutex mutex_;
  std::exception_ptr failure_;  // guarded by mutex_
  std::atomic<bool> failed_{false};
  std::vector<std::thread> threads_;
  int started_ = 0;
};

}  // namespace tarnwick

#endif
