// Everything a run found, gathered for the report's end and the results
// document: the method and its settings, each data set with its fit and
// cautions, the differences and the comparison.
#ifndef TARNWICK_DRIVER_RUN_RECORD_H
#define TARNWICK_DRIVER_RUN_RECORD_H

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/method.h"
#include "driver/plot_file.h"
#include "records/data_set.h"
#include "records/method_result.h"

struct SetRecord {
  std::string file;      // the data file as named on the command line
  float criterion_read;  // the criterion as read, before any replacement
  DataSet set;
  SetFit fit;
  std::string plot_file;
  PlotStatus plot;
  std::vector<std::string> cautions;  // as the report printed them, in its order
};

struct RunRecord {
  const FittingMethod* method;
  MethodHeading heading;
  std::int32_t seed;
  int replications;
  bool replications_default;
  std::vector<std::string> cautions;  // of the run as a whole
  SetRecord sets[2];
  Real differences[ESTIMATES];  // set 2 - set 1
  Comparison comparison;
  int exit_status;
};

#endif
