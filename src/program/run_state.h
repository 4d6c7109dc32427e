// The state of a run as its steps share it: where its text goes, its
// options, the method started for it, and the record that the report's end
// and the results document are written from; and the steps, each a
// function over it that gives the fatal error that ends the run, if any.
#ifndef TARNWICK_PROGRAM_RUN_STATE_H
#define TARNWICK_PROGRAM_RUN_STATE_H

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "messages/fatal.h"
#include "methods/method.h"
#include "output/output_file.h"
#include "output/run_record.h"
#include "program/options.h"
#include "program/run.h"

namespace tarnwick {

// Where the run's text goes.
struct Console {
  std::FILE* report;  // the text report
  std::FILE* errors;  // standard error, or null
  bool copy_fatal;    // fatal messages also to errors, the report being no terminal
  std::optional<Fatal>* ended = nullptr;  // receives the fatal error that ends the run
};

// What a run holds while it goes: where its text goes, its options, the
// method started for it, and the record that the report's end and the
// document are written from.
struct Run {
  Console console;
  const Options& options;
  RunSettings settings;
  std::unique_ptr<MethodRun> method;
  RunRecord record{};
  std::optional<DocumentTarget> document;
  // The pairs to compare, as the sets (first, second) of each, in order.
  // The record keeps each pair's comparison only for the document.
  std::vector<std::pair<int, int>> pairs;
  bool pair_not_compared = false;  // some pair has no comparison
  RunPlace place{};  // where the run reads its table and writes besides its report
  // Of a table of observers, what the groups of observers read of each
  // pair's comparison: the threshold difference's spread and median (a
  // posterior's), none for a pair not compared; some 60 bytes a pair.
  struct GroupInput {
    Spread spread;
    std::optional<Real> median;
  };
  std::vector<std::optional<GroupInput>> group_comparisons;

  const FittingMethod& kind() const { return *options.method; }
};

// A caution on what the numbers are worth: on standard error, whether or
// not it is a terminal; in the list of the document; and in the report of a
// method whose report prints it (the classic report's text is fixed).
void caution(const Run& run, const std::string& text, std::vector<std::string>* list);

// The plot-data file of data set (or condition) set_number.
std::string plot_file_of(int set_number);

// Reads the inputs of the run (two data files or a table of conditions) and
// settles its replication count, with the cautions on them (run_inputs.cpp).
std::optional<Fatal> read_inputs(Run& run);

// The steps after the inputs, in order (run_steps.cpp): fit every set; form
// the pairs and their differences; simulate every set where the method's
// comparisons share that; compare every pair.
std::optional<Fatal> fit_sets(Run& run);
std::optional<Fatal> make_pairs(Run& run);
std::optional<Fatal> simulate_sets(Run& run);
std::optional<Fatal> compare_pairs(Run& run);
std::optional<Fatal> model_jointly(Run& run);
// Of a table of observers, the group of the observers of each comparison
// of two conditions (run_groups.cpp).
std::optional<Fatal> group_observers(Run& run);

}  // namespace tarnwick

#endif
