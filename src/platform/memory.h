// The C library's keeping of freed memory.  glibc's malloc serves a block
// from 128 kB up by a mapping of its own, given back to the system when it
// is freed, but raises that threshold to the size of the largest such block
// freed so far; blocks below it come from the arenas, one per thread up to
// eight per core, each of which keeps what is freed in it for the next
// request.  A run whose threads each allocate and free blocks of a megabyte
// (the Bayesian fits of a table, fitted at once) would then keep them all,
// its resident memory growing with its threads.
#ifndef TARNWICK_PLATFORM_MEMORY_H
#define TARNWICK_PLATFORM_MEMORY_H

namespace tarnwick {

// Fixes the threshold at 128 kB, so that every larger block is mapped for
// itself and given back when freed, and lets the threads share at most
// MALLOC_ARENAS arenas, so that fewer keep their free memory; called once,
// at the start of the program, before any thread is started.  Does nothing
// where the C library is not glibc.
constexpr int MALLOC_ARENAS = 8;
void limit_kept_memory();

}  // namespace tarnwick

#endif
