// The C library's keeping of freed memory (described in memory.h).
#include "platform/memory.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarnwick {

void limit_kept_memory() {
#if defined(__GLIBC__)
  // Setting the threshold (glibc's default value) turns its raising off.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_ARENA_MAX, MALLOC_ARENAS);
#endif
}

}  // namespace tarnwick
