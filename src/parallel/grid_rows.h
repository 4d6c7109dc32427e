// The rows of a grid shared out among threads: row r on thread r mod n, the
// calling thread among them.  Each row's work writes only its own results,
// so that they are the same for any number of threads.
#ifndef TARNWICK_PARALLEL_GRID_ROWS_H
#define TARNWICK_PARALLEL_GRID_ROWS_H

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "parallel/cancellation.h"

namespace tarnwick {

// Grids of fewer nodes than this run on the calling thread alone: starting
// and joining threads would cost more than they save.
constexpr long ROWS_THREAD_MINIMUM = 40000;
// Beyond that, a thread for each this many nodes at most: a 2AFC grid of
// some 100,000 nodes gains up to four threads and loses beyond them, as the
// threads' start and join outweigh their share (bench/README.md).
constexpr long NODES_PER_THREAD = 25000;

// The threads worth using for a grid of nodes nodes, of those allowed.
inline int threads_for(long nodes, int threads) {
  if (nodes < ROWS_THREAD_MINIMUM) return 1;
  return static_cast<int>(std::max(1L, std::min<long>(threads, nodes / NODES_PER_THREAD)));
}

// A run asked to stop (cancellation.h) stops at the calling thread's next
// row: the other threads end theirs, and Cancelled is thrown once all have
// joined.
template <class Task>
void for_each_row(int rows, int threads, Task task) {
  const int n = std::max(1, std::min(threads, rows));
  std::atomic<bool> stop{false};
  auto run = [&](int first) {
    for (int row = first; row < rows; row += n) {
      if (first == 0 && cancel_requested()) stop.store(true, std::memory_order_relaxed);
      if (stop.load(std::memory_order_relaxed)) return;
      task(row);
    }
  };
  {
    std::vector<std::jthread> workers;
    workers.reserve(n - 1);
    for (int t = 1; t < n; ++t) workers.emplace_back(run, t);
    run(0);
  }
  if (stop.load(std::memory_order_relaxed)) throw Cancelled();
}

}  // namespace tarnwick

#endif
