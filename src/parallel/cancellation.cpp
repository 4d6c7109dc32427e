// The flag that a thread watches, per thread.
#include "parallel/cancellation.h"

namespace tarnwick {

namespace {
thread_local const std::atomic<bool>* watched = nullptr;
}  // namespace

bool cancel_requested() { return watched && watched->load(std::memory_order_relaxed); }

void throw_if_cancelled() {
  if (cancel_requested()) throw Cancelled();
}

CancellationScope::CancellationScope(const std::atomic<bool>* flag) : outer_(watched) {
  watched = flag;
}

CancellationScope::~CancellationScope() { watched = outer_; }

}  // namespace tarnwick
