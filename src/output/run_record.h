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
#include "records/joint_result.h"
#include "records/method_result.h"
#include "records/observer_group.h"

namespace tarnwick {

struct SetRecord {
  std::string file;      // the data file as named on the command line
  std::string name;      // the condition's name, of a table
  std::string observer;  // the condition's observer, of a table with an observer column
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
  // Of a table's condition without an estimate: why, and what to do.
  std::optional<std::pair<std::string, std::string>> no_estimate;
  // Whether its comparisons can be made (an estimate, and a fit to
  // simulate from where the method simulates).
  bool comparable = true;
};

// A comparison of two sets: second minus first.
struct PairRecord {
  int first;
  int second;
  Real differences[ESTIMATES];
  Comparison comparison;
  // Of a table: why the pair has no comparison, if it has none.
  std::optional<std::string> no_comparison;
};

// One observer's conditions modelled together (of two data files, the two
// sets, with no observer).
struct JointRecord {
  std::string observer;
  JointResult result;
};

// The group of observers of one comparison of two conditions (second
// minus first), of a table with an observer column and at least
// GROUP_LEAST_OBSERVERS observers.
constexpr int GROUP_LEAST_OBSERVERS = 3;
struct GroupRecord {
  std::string first;
  std::string second;
  std::vector<std::string> observers;  // those in the group, in order
  // The observers left out, each with why.
  std::vector<std::pair<std::string, std::string>> left_out;
  // The group's estimates; none where fewer than GROUP_LEAST_OBSERVERS
  // observers are in it.
  std::optional<ObserverGroup> group;
};

// The table the conditions came from.
struct TableRecord {
  std::string file;
  long long rows;
  TableOptions columns;  // as read: the names the header spells, and the form
  std::optional<std::string> reference;
  long long blank_rows;        // rows skipped for having no values in the columns read
  long long first_blank_line;  // the first of them
  long long filtered_rows;     // rows left out by --where and --exclude
  std::vector<std::string> observers;  // in their order; empty without an observer column
  // Earlier runs' plot-data files beyond this run's conditions: removed,
  // and left as they were (not plot-data files).
  std::vector<std::string> removed_plot_files;
  std::vector<std::string> kept_plot_files;
};

// How the thresholds of a pair are compared besides their difference.
enum class ThresholdForm {
  difference,  // the difference alone
  ratio,       // and their ratio second / first
  log_ratio,   // and the difference of their natural logarithms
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
  std::vector<JointRecord> joints;    // each observer's joint model (--shared, --test-equal)
  std::vector<GroupRecord> groups;    // of a table of observers, each comparison's group
  ThresholdForm threshold_form = ThresholdForm::difference;
  int exit_status;
};

}  // namespace tarnwick

#endif
