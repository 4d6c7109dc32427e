// The threaded steps' rules for their threads.
#include "parallel/thread_policy.h"

#include <algorithm>

namespace tarnwick {

// Needs no floor of 1: work that passes the test is at least 25000, so the quotient is at least 8.
int classic_bootstrap_threads(int levels1, int levels2, int replications, int threads) {
  const long long work = (static_cast<long long>(levels1) + levels2) * replications;
  if (threads <= 1 || work < PARALLEL_FROM) return 1;
  return static_cast<int>(std::min<long long>(threads, work / LEVELS_PER_THREAD));
}

// Work under 1000 divides to 0, which the floor raises to 1; 2500 gives 2.
int ml_bootstrap_threads(int levels, int replications, int threads) {
  const long long work = static_cast<long long>(levels) * replications;
  const long long useful = std::max(1LL, work / ML_LEVELS_PER_THREAD);
  return static_cast<int>(std::min<long long>(threads, useful));
}

// The division rounds down, so work from 280000 to 349999 still gets one thread; two start at
// 350000.
int grid_threads(long long work, int threads) {
  if (threads <= 1 || work < GRID_WORK_MINIMUM) return 1;
  return static_cast<int>(std::max(1LL, std::min<long long>(threads, work / GRID_WORK_PER_THREAD)));
}

}  // namespace tarnwick
