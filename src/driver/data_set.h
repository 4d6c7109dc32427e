// One data-set file: the results of one psychometric experiment.
#ifndef TARNWICK_DRIVER_DATA_SET_H
#define TARNWICK_DRIVER_DATA_SET_H

#include <array>
#include <cstdio>

#include "probit/probit_fit.h"

struct DataSet {
  int level_count;
  float criterion;  // a proportion in (0, 1) once read
  std::array<float, NLEVEL> levels;
  std::array<int, NLEVEL> trials;
  std::array<int, NLEVEL> positives;
};

enum ReadStatus {
  READ_OK = 0,
  READ_FATAL = 1,  // a message has been printed; the run ends with status 1
};

// Reads data set set_number (1 or 2) from the named file, echoing it to out.
int read_data_set(const char* file_name, int set_number, DataSet* set, std::FILE* out);

// The same from an open stream; file_name is used in the messages only.
int read_data_stream(std::FILE* in, const char* file_name, int set_number, DataSet* set,
                     std::FILE* out);

#endif
