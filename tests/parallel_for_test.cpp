// The parallel loop and its team of threads: every index run once on any
// number of threads, a worker's exception raised on the calling thread
// after every thread has ended, the calling thread doing all the work where
// no thread can be started, and the members running in the caller's
// floating-point environment.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "parallel/parallel_for.h"
#include "parallel/thread_team.h"
#include "parallel/watched_call.h"

using namespace tarnwick;

namespace {

// Counts the calls of a body running at a time, so that a test can see
// that none is left running when the loop returns.
struct Running {
  std::atomic<int> now{0};
  struct Guard {
    explicit Guard(Running& r) : running(r) { ++running.now; }
    ~Guard() { --running.now; }
    Running& running;
  };
};

// Waits up to ten seconds for flag to be set; whether it was.
bool wait_for(const std::atomic<bool>& flag) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!flag.load()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

TEST(ParallelFor, EveryIndexOnceOnAnyNumberOfThreads) {
  for (const int threads : {1, 2, 3, 8, 64}) {
    for (const int count : {0, 1, 2, 5, 1000}) {
      SCOPED_TRACE(std::to_string(count) + " indices on " + std::to_string(threads) + " threads");
      std::vector<std::atomic<int>> hits(static_cast<std::size_t>(count));
      std::atomic<int> wrong_member{0};
      const int members = parallel_for_threads(count, threads);
      EXPECT_EQ(members, std::max(1, std::min(count, threads)));
      parallel_for(count, threads, [&](int i, int member) {
        ++hits[static_cast<std::size_t>(i)];
        if (member < 0 || member >= members) ++wrong_member;
      });
      for (int i = 0; i < count; ++i) EXPECT_EQ(hits[static_cast<std::size_t>(i)], 1) << i;
      EXPECT_EQ(wrong_member, 0);
    }
  }
  // An index of a wider type, and a body that takes the index alone.
  std::vector<std::atomic<int>> hits(300);
  parallel_for(std::size_t{300}, 4, [&](std::size_t i) { ++hits[i]; });
  for (const std::atomic<int>& h : hits) EXPECT_EQ(h, 1);
}

// A worker throws as soon as it takes an index, while the calling thread
// holds its first index until then: the exception comes out of the loop on
// the calling thread, the same one, with no call of the body still
// running, and the indices stop being taken (the calling thread's others
// each take a millisecond, so that it cannot have run through them all).
TEST(ParallelFor, AWorkersExceptionIsRaisedOnTheCallingThread) {
  Running running;
  std::atomic<bool> thrown{false};
  std::atomic<int> calls{0};
  constexpr int COUNT = 2000;
  try {
    parallel_for(COUNT, 4, [&](int, int member) {
      const Running::Guard guard(running);
      ++calls;
      if (member != 0) {
        thrown = true;
        throw std::runtime_error("worker " + std::to_string(member));
      }
      if (!thrown) {
        ASSERT_TRUE(wait_for(thrown)) << "no worker took an index";
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("worker ", 0), 0u) << e.what();
  }
  EXPECT_EQ(running.now, 0);
  EXPECT_LT(calls, COUNT);
}

// The calling thread's own exception comes out as it is, once the workers
// have ended; the workers' indices meanwhile run as usual.
TEST(ParallelFor, TheCallingThreadsExceptionLeavesNoWorkerRunning) {
  Running running;
  std::atomic<bool> worker_ran{false};
  EXPECT_THROW(parallel_for(64, 4,
                            [&](int, int member) {
                              const Running::Guard guard(running);
                              if (member == 0) {
                                wait_for(worker_ran);
                                throw std::logic_error("caller");
                              }
                              worker_ran = true;
                              std::this_thread::sleep_for(std::chrono::milliseconds(2));
                            }),
               std::logic_error);
  EXPECT_EQ(running.now, 0);
}

// Sets the stack size of every new thread beyond the address space, so
// that no thread can be started (as under a limit on the processes or the
// memory), and restores it after.
class NoNewThreads {
 public:
  NoNewThreads() {
    pthread_attr_t attr;
    pthread_getattr_default_np(&saved_);
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, std::size_t{1} << 50);
    set_ = pthread_setattr_default_np(&attr) == 0;
    pthread_attr_destroy(&attr);
  }
  ~NoNewThreads() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }
  // Whether starting a thread fails now.
  bool in_force() const {
    if (!set_) return false;
    try {
      std::thread([] {}).join();
      return false;
    } catch (const std::system_error&) {
      return true;
    }
  }

 private:
  pthread_attr_t saved_;
  bool set_ = false;
};

TEST(ParallelFor, WithoutThreadsTheCallingThreadDoesEveryIndex) {
  std::vector<std::atomic<int>> hits(500);
  std::atomic<int> elsewhere{0};
  const std::thread::id caller = std::this_thread::get_id();
  {
    const NoNewThreads limit;
    if (!limit.in_force()) GTEST_SKIP() << "threads start even with a stack beyond memory";
    parallel_for(500, 8, [&](int i, int member) {
      ++hits[static_cast<std::size_t>(i)];
      if (member != 0 || std::this_thread::get_id() != caller) ++elsewhere;
    });
    const ThreadTeam team(3, [](int) {});
    EXPECT_EQ(team.started(), 0);
  }
  for (const std::atomic<int>& h : hits) EXPECT_EQ(h, 1);
  EXPECT_EQ(elsewhere, 0);
}

// A team of members that wait for their stop: one member's failure stops
// the rest, and join raises it.
TEST(ThreadTeam, AMembersFailureStopsTheOthersAndIsRaisedByJoin) {
  std::mutex mutex;
  std::condition_variable changed;
  bool stop = false;
  std::atomic<int> stopped_by_failure{0};
  auto stop_all = [&]() noexcept {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    changed.notify_all();
  };
  ThreadTeam team(
      4,
      [&](int member) {
        if (member == 3) throw std::range_error("member 3");
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stop; });
        ++stopped_by_failure;
      },
      stop_all);
  ASSERT_EQ(team.started(), 4);
  EXPECT_THROW(team.join(), std::range_error);
  EXPECT_TRUE(team.failed());
  EXPECT_EQ(stopped_by_failure, 3);
  EXPECT_NO_THROW(team.join());
}

TEST(ThreadTeam, MembersRunInTheCallersFloatingPointEnvironment) {
  const int saved = std::fegetround();
  ASSERT_EQ(std::fesetround(FE_DOWNWARD), 0);
  std::vector<int> rounding(3, -1);
  {
    ThreadTeam team(3, [&](int member) {
      rounding[static_cast<std::size_t>(member - 1)] = std::fegetround();
    });
    team.join();
  }
  std::fesetround(saved);
  for (const int r : rounding) EXPECT_EQ(r, FE_DOWNWARD);
}

// The watched work runs until the watcher's third look asks it to stop:
// stop is called once, the watcher is not asked again, and the work's own
// exception comes out on the calling thread.
TEST(WatchedCall, StopsOnTheWatchersRequestAndRaisesTheWorksFailure) {
  std::atomic<bool> stop_flag{false};
  int looks = 0, stops = 0;
  bool stopped = false;
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id worker;
  run_watched(
      [&] {
        worker = std::this_thread::get_id();
        while (!stop_flag.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      std::chrono::milliseconds(1),
      [&] {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        return ++looks == 3;
      },
      [&] {
        ++stops;
        stop_flag.store(true);
      },
      &stopped);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(looks, 3);
  EXPECT_EQ(stops, 1);
  EXPECT_NE(worker, caller);

  EXPECT_THROW(run_watched([] { throw std::runtime_error("failed"); },
                           std::chrono::milliseconds(1), [] { return false; }, [] {}, &stopped),
               std::runtime_error);
  EXPECT_FALSE(stopped);

  // A watcher that throws stops the work and waits for it before raising.
  std::atomic<bool> ended{false};
  stop_flag.store(false);
  EXPECT_THROW(run_watched(
                   [&] {
                     while (!stop_flag.load())
                       std::this_thread::sleep_for(std::chrono::milliseconds(1));
                     ended.store(true);
                   },
                   std::chrono::milliseconds(1), []() -> bool { throw std::logic_error("host"); },
                   [&] { stop_flag.store(true); }, &stopped),
               std::logic_error);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(ended.load());
}

}  // namespace
