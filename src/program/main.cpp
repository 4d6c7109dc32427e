// The program's entry point: the standard descriptors kept taken, so that
// none of the program's files is opened in place of a closed one; the
// signal handlers that keep a half-written file from staying behind; large
// blocks of memory given back to the system as soon as they are freed and
// fewer arenas of the C library's, so that a run on many threads does not
// keep freed memory for each of them; and the end of a run that runs out of memory, which unwinds (removing any
// temporary file) and ends with status 1.
#include <cstdio>
#include <new>

#include "program/run.h"
#include "platform/file_system.h"
#include "platform/memory.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  tarnwick::keep_standard_descriptors_taken();
  tarnwick::install_signal_handlers();
  tarnwick::limit_kept_memory();
  try {
    return tarnwick::tarnwick_main(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fputs("tarnwick: not enough memory for the run (a limit on the process's memory?): "
               "no results!\n",
               stderr);
    return static_cast<int>(tarnwick::ExitStatus::fatal);
  }
}
