// The registry of temporary files is a fixed table, so that the handler
// reads it with nothing but loads and async-signal-safe calls (unlinkat,
// signal, raise): a place is filled before it is marked in use, and marked
// free before it is reused.
#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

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

void install_signal_handlers() {
  struct sigaction action {};
  action.sa_handler = remove_temporaries_and_end;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal that the caller ignores (nohup, a background job) stays ignored.
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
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
