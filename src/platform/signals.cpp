// The registry of temporary files is a fixed table, so that the handler
// reads it with nothing but loads and async-signal-safe calls (unlinkat,
// signal, raise): a place is filled before it is marked in use, and marked
// free before it is reused.  The handler, having removed the files, gives
// the signal its default action and raises it again, so that the program
// ends as the signal would have ended it (its status, a core dump).
#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <vector>

namespace tarnwick {

namespace {
constexpr int PLACES = 8;

struct Place {
  std::atomic<bool> used{false};
  int directory = -1;
  char name[TEMPORARY_NAME_LIMIT] = {};
};

Place places[PLACES];
std::atomic_flag claimed[PLACES] = {};

extern "C" void remove_temporaries_and_end(int signal_number) {
  for (Place& place : places)
    if (place.used.load(std::memory_order_acquire)) unlinkat(place.directory, place.name, 0);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}
}  // namespace

namespace {
// The signals whose default action ends the process (with a core dump or
// without), of which a handler can be installed: SIGKILL cannot be
// caught, and SIGPIPE and SIGXFSZ are ignored.
std::vector<int> ending_signals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT,
                              SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,   SIGALRM,
                              SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGIO
  signals.push_back(SIGIO);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGEMT
  signals.push_back(SIGEMT);
#endif
#ifdef SIGLOST
  signals.push_back(SIGLOST);
#endif
  // The real-time signals, whose default action is to end the process.
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
  return signals;
}
}  // namespace

void install_signal_handlers() {
  const std::vector<int> signals = ending_signals();
  struct sigaction action {};
  action.sa_handler = remove_temporaries_and_end;
  sigemptyset(&action.sa_mask);
  for (const int s : signals) sigaddset(&action.sa_mask, s);
  for (const int s : signals) {
    // Only a signal that takes its default action is handled: one that the
    // caller ignores (nohup, a background job) stays ignored, and one that
    // already has a handler at the start (a sanitizer's runtime reporting
    // a fault) keeps it.
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) != 0 || (before.sa_flags & SA_SIGINFO) ||
        before.sa_handler != SIG_DFL)
      continue;
    sigaction(s, &action, nullptr);
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

int register_temporary(int directory, const char* name) {
  if (std::strlen(name) >= TEMPORARY_NAME_LIMIT) return -1;
  for (int k = 0; k < PLACES; ++k) {
    if (claimed[k].test_and_set(std::memory_order_acquire)) continue;
    places[k].directory = directory;
    std::strcpy(places[k].name, name);
    places[k].used.store(true, std::memory_order_release);
    return k;
  }
  return -1;
}

void unregister_temporary(int registration) {
  if (registration < 0 || registration >= PLACES) return;
  places[registration].used.store(false, std::memory_order_release);
  claimed[registration].clear(std::memory_order_release);
}

}  // namespace tarnwick
