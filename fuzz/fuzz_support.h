// What the fuzz targets share: a failed check aborts, so that the fuzzer
// keeps the input that broke it, and a target that writes files works in a
// fresh temporary directory of its own.
#ifndef TARNWICK_FUZZ_FUZZ_SUPPORT_H
#define TARNWICK_FUZZ_FUZZ_SUPPORT_H

#include <stdlib.h>

#include <cstdlib>
#include <string>

inline void require(bool condition) {
  if (!condition) std::abort();
}

// A new directory under $TMPDIR (or /tmp), its path; aborts when none can
// be made.
inline std::string make_fuzz_directory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarnwick-fuzz-XXXXXX";
  require(mkdtemp(pattern.data()) != nullptr);
  return pattern;
}

#endif
