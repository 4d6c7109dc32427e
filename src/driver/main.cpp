#include <cstdio>

#include "driver/run.h"

int main(int argc, char** argv) {
  const int status = run_tarnwick(argc, argv, stdout);
  std::fflush(stdout);
  return status;
}
