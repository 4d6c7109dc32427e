// The program's entry point.
#include "driver/run.h"

int main(int argc, char** argv) { return tarnwick_main(argc, argv); }
