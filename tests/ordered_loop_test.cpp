// The ordered loop of a run's pieces of work on threads: the results taken
// in index order however the threads finish them, no more results waiting
// than the window, a failure raised on the calling thread with no index
// begun after it, and a request to stop that ends the loop with Cancelled.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

#include "parallel/cancellation.h"
#include "parallel/ordered_loop.h"

namespace {
using tarnwick::for_each_in_order;

TEST(ForEachInOrder, ResultsTakenInOrderWithAtMostTheWindowWaiting) {
  for (const int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    constexpr std::size_t COUNT = 400, WINDOW = 5;
    std::vector<std::size_t> taken;
    std::atomic<std::size_t> worked{0};
    std::size_t most_ahead = 0;
    for_each_in_order(
        COUNT, threads, WINDOW,
        [&](std::size_t i) {
          // Early indices slowest, so that later ones finish first.
          if (i % 50 < 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
          ++worked;
          return i * i;
        },
        [&](std::size_t i, std::size_t square) {
          EXPECT_EQ(square, i * i);
          taken.push_back(i);
          // Results finished but not yet taken: those worked beyond this one.
          most_ahead = std::max(most_ahead, worked.load() - taken.size());
        });
    ASSERT_EQ(taken.size(), COUNT);
    for (std::size_t i = 0; i < COUNT; ++i) EXPECT_EQ(taken[i], i);
    EXPECT_LT(most_ahead, WINDOW);
  }
}

TEST(ForEachInOrder, AFailureIsRaisedOnTheCallingThreadAndEndsTheLoop) {
  for (const bool in_take : {false, true}) {
    SCOPED_TRACE(in_take ? "take" : "work");
    std::atomic<std::size_t> begun{0};
    std::size_t last_taken = 0;
    auto loop = [&] {
      for_each_in_order(
          100000, 6, 24,
          [&](std::size_t i) {
            ++begun;
            if (!in_take && i == 50) throw std::runtime_error("work");
            return i;
          },
          [&](std::size_t i, std::size_t) {
            last_taken = i;
            if (in_take && i == 50) throw std::runtime_error("take");
          });
    };
    EXPECT_THROW(loop(), std::runtime_error);
    // The indices begun stop within the window of the failure.
    EXPECT_LT(begun.load(), 50u + 24u + 6u);
    EXPECT_LE(last_taken, 50u);
  }
}

// A request to stop, made while the loop runs (its results' takes set it),
// ends it with Cancelled, the threads waiting for the window included, on
// one thread and on many.
TEST(ForEachInOrder, ARequestToStopEndsTheLoopWithCancelled) {
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    std::atomic<bool> flag{false};
    const tarnwick::CancellationScope scope(&flag);
    std::size_t taken = 0;
    auto loop = [&] {
      for_each_in_order(
          100000, threads, 8,
          [&](std::size_t i) {
            std::this_thread::sleep_for(std::chrono::microseconds(i % 7 == 0 ? 300 : 20));
            return i;
          },
          [&](std::size_t, std::size_t) {
            if (++taken == 100) flag = true;
          });
    };
    EXPECT_THROW(loop(), tarnwick::Cancelled);
    EXPECT_GE(taken, 100u);
    EXPECT_LT(taken, 100u + 8u + 4u);
  }
}

// The work of an index sees the run's request to stop on whichever thread
// runs it: indices 1, 2 and 3 wait for the request (five seconds at most),
// which index 0 makes once all three are waiting, and end at once; no
// result is taken after it.
TEST(ForEachInOrder, TheWorkOnEveryThreadSeesTheRequestToStop) {
  std::atomic<bool> flag{false};
  const tarnwick::CancellationScope scope(&flag);
  std::atomic<int> waiting{0}, unseen{0};
  std::size_t taken = 0;
  auto wait_until = [](auto done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
  };
  auto loop = [&] {
    for_each_in_order(
        1000, 4, 64,
        [&](std::size_t i) {
          if (i == 0) {
            wait_until([&] { return waiting.load() == 3; });
            flag = true;
          } else {
            ++waiting;
            if (!wait_until([] { return tarnwick::cancel_requested(); })) ++unseen;
          }
          return i;
        },
        [&](std::size_t, std::size_t) { ++taken; });
  };
  EXPECT_THROW(loop(), tarnwick::Cancelled);
  EXPECT_EQ(waiting.load(), 3);
  EXPECT_EQ(unseen.load(), 0);
  EXPECT_EQ(taken, 0u);
}

}  // namespace
