// One data set: the results of one psychometric experiment, as read from
// its file.
#ifndef TARNWICK_RECORDS_DATA_SET_H
#define TARNWICK_RECORDS_DATA_SET_H

#include <array>

#include "records/limits.h"

namespace tarnwick {

// Levels in file order; only the first level_count entries of each array
// are meaningful.  Once read, 1 <= level_count <= NLEVEL, every level is
// finite, trials >= 1 and 0 <= positives <= trials.
struct DataSet {
  int level_count;
  float criterion;  // criterion proportion, in (0, 1) once read
  std::array<float, NLEVEL> levels;
  std::array<int, NLEVEL> trials;
  std::array<int, NLEVEL> positives;
};

}  // namespace tarnwick

#endif
