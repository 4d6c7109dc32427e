// Everything a run found, gathered for the report's end and the results
// document: the method and its settings, each data set (or condition) with
// its fit and cautions, and each comparison of two with its differences.
#ifndef TARNWICK_OUTPUT_RUN_RECORD_H
#define TARNWICK_OUTPUT_RUN_RECORD_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "methods/method.h"
#include "output/plot_file.h"
#include "input/table_reader.h"
#include "records/data_set.h"
#include "records/method_result.h"

namespace tarnwick {

struct SetRecord {
  std::string file;      // the data file as named on the command line
  std::string name;      // the condition's name, of a table
  float criterion_read;  // the criterion as read, before any replacement
  DataSet set;
  SetFit fit;
  // The spread of the set's own estimates: from its fit, or from the first
  // comparison it was part of.
  std::optional<SetSpread> spread;
  // Fields of the document's fit object from the set's own simulation.
  DocumentFields simulated;
  std::string plot_file;
  PlotStatus plot;
  std::vector<std::string> cautions;  // as the report printed them, in its order
};

// A comparison of two sets: second minus first.
struct PairRecord {
  int first;
  int second;
  Real differences[ESTIMATES];
  Comparison comparison;
};

// The table the conditions came from.
struct TableRecord {
  std::string file;
  long long rows;
  TableOptions columns;  // as read: the names the header spells, and the form
  std::optional<std::string> reference;
};

struct RunRecord {
  const FittingMethod* method;
  MethodHeading heading;
  std::int32_t seed;
  int replications;
  bool replications_default;
  std::vector<std::string> cautions;  // of the run as a whole
  std::optional<TableRecord> table;   // conditions from a table, not two files
  std::vector<SetRecord> sets;        // two data files, or a table's conditions
  std::vector<PairRecord> pairs;      // of two files, the one comparison
  int exit_status;
};

}  // namespace tarnwick

#endif
