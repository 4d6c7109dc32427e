// Everything a run found, gathered for the results document: the settings,
// each data set with its analysis and cautions, the differences and the
// bootstrap.  The record refers to the run's own values; it owns none.
#ifndef TARNWICK_DRIVER_RUN_RECORD_H
#define TARNWICK_DRIVER_RUN_RECORD_H

#include <string>
#include <vector>

#include "analysis/ml_set_analysis.h"
#include "analysis/set_analysis.h"
#include "bootstrap/bootstrap.h"
#include "driver/options.h"
#include "driver/plot_file.h"
#include "bootstrap/ml_bootstrap.h"
#include "records/data_set.h"

struct SetRecord {
  std::string file;      // the data file as named on the command line
  float criterion_read;  // the criterion as read, before any replacement
  const DataSet* set;
  const SetAnalysis* analysis;       // the classic method's, or null
  const MlSetAnalysis* ml_analysis;  // the maximum-likelihood method's, or null
  std::string plot_file;
  PlotStatus plot;
  std::vector<std::string> cautions;  // as the report printed them, in its order
};

struct RunRecord {
  Method method;
  const MlModel* model;  // of the maximum-likelihood method
  std::int32_t seed;
  int replications;
  bool replications_default;
  std::vector<std::string> cautions;  // of the run as a whole
  SetRecord sets[2];
  Differences differences;                 // the classic method's
  double ml_differences[3];                // threshold, gradient, 1/gradient
  const BootstrapResult* bootstrap;        // the classic method's
  const MlBootstrapResult* ml_bootstrap;   // the maximum-likelihood method's
  int exit_status;
};

#endif
