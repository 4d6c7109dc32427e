// The program's entry point.
#include <cstdio>

#include "driver/run.h"

int main(int argc, char** argv) {
  const ExitStatus status = run_tarnwick(argc, argv, stdout);
  std::fflush(stdout);
  return static_cast<int>(status);
}
