// A counter of the calls of erfc, exp, log and lgamma_r that a program makes
// through the C library, preloaded into it:
//
//   LD_PRELOAD=build/release/bench/libcount_calls.so build/release/src/tarnwick ...
//
// prints the counts on standard error at the end of the run.  It finds the
// library's own functions with dlsym(RTLD_NEXT) and passes every call on.
#include <dlfcn.h>

#include <cstdio>

namespace {
unsigned long erfc_calls, exp_calls, log_calls, lgamma_calls;

template <class F>
F next(F* cache, const char* name) {
  if (!*cache) *cache = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
  return *cache;
}

double (*real_erfc)(double), (*real_exp)(double), (*real_log)(double);
double (*real_lgamma_r)(double, int*);

__attribute__((destructor)) void report() {
  std::fprintf(stderr, "calls: erfc %lu, exp %lu, log %lu, lgamma_r %lu\n", erfc_calls,
               exp_calls, log_calls, lgamma_calls);
}
}  // namespace

extern "C" {
double erfc(double x) {
  ++erfc_calls;
  return next(&real_erfc, "erfc")(x);
}
double exp(double x) {
  ++exp_calls;
  return next(&real_exp, "exp")(x);
}
double log(double x) {
  ++log_calls;
  return next(&real_log, "log")(x);
}
double lgamma_r(double x, int* sign) {
  ++lgamma_calls;
  return next(&real_lgamma_r, "lgamma_r")(x, sign);
}
}
