// The console report: printers of the run's records, which only print, the
// same for every method.
#ifndef TARNWICK_OUTPUT_REPORT_H
#define TARNWICK_OUTPUT_REPORT_H

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "messages/fatal.h"
#include "output/plot_file.h"
#include "output/run_record.h"
#include "records/method_result.h"

namespace tarnwick {

// Clears a terminal (never a file or a pipe) and prints the banner.
void print_banner(std::FILE* out);

// The message of a fatal error.
void print_fatal(std::FILE* out, const Fatal& fatal);

// "Default number of bootstrap replications set to N."
void print_default_replications(std::FILE* out, int replications);

// The warning for fewer replications than advised.
void print_few_replications(std::FILE* out);

// The heading of a method's report ("Method: ..." and its settings); nothing
// for a method without a title.
void print_method_heading(std::FILE* out, const std::string& title,
                          const std::vector<std::pair<std::string, std::string>>& settings);

// The cautions and estimates of a data set or condition (the subject, as
// "DATA SET 1"), up to its plot-data file.
// The criterion's per cent is truncated to a whole number as the classic
// report has it, or with precise_criterion given to four digits (0.7 as 70).
void print_fit_results(std::FILE* out, const char* heading, const std::string& subject,
                       float criterion, bool precise_criterion, const SetFit& fit);

// The caution for a plot-data file that could not be written, and the
// notes that end a data set's block: the first says what the plot-data file
// holds, the points of the curve, none, or nothing written; the second
// gives the lack of fit.
void print_fit_notes(std::FILE* out, const char* plot_file_name, PlotStatus plot,
                     const SetFit& fit);

// The differences set 2 - set 1.  With precise (every method's report but
// the classic one, whose text is fixed), values below 0.01 get more digits.
// The threshold's is none where a set's function does not cross the
// criterion.
void print_differences(std::FILE* out, const Real (&differences)[ESTIMATES], bool precise,
                       const SetFit& first, const SetFit& second);

// "Bootstrap starting!" and "Now bootstrapping ...", the lines before and
// after the check that both sets can be simulated.
void print_bootstrap_starting(std::FILE* out);
void print_bootstrapping(std::FILE* out);

// The spread of the differences, in the rows threshold, gradient,
// 1/gradient, with the replicates it rests on and, where given, the
// bootstrap p-values of each set's lack of fit.
void print_comparison(std::FILE* out, const Comparison& comparison, bool precise,
                      const SetFit& first, const SetFit& second);

// The table read in place of two data files: its rows, conditions and
// observers, the columns used, the rows skipped or left out, and the order
// of the conditions, which sets the sign of every difference.
void print_table_input(std::FILE* out, const TableRecord& table, const std::vector<SetRecord>& sets);

// The heading of an observer's conditions, or of its comparisons.
void print_observer(std::FILE* out, const std::string& observer);

// The echo of a condition's data (subject as "condition 1 (\"a\")").
void print_condition_data(std::FILE* out, const std::string& subject, const DataSet& set);

// The block of a condition without an estimate: why, what to do, and its
// plot-data file (empty).
void print_no_estimate(std::FILE* out, const char* heading, const std::string& subject,
                       const std::string& why, const std::string& advice,
                       const char* plot_file_name, PlotStatus plot);

// A comparison of two conditions of a table, second minus first (of the
// observer, if any): the differences with their spread; or why there is
// none.
void print_pair(std::FILE* out, const std::string& first, const std::string& second,
                const std::string& observer, const Real (&differences)[ESTIMATES],
                const Comparison& comparison, bool precise, const SetFit& first_fit,
                const SetFit& second_fit);
void print_no_comparison(std::FILE* out, const std::string& first, const std::string& second,
                         const std::string& observer, const std::string& why);

// The ratio of a pair's thresholds, second / first, or with logarithm the
// difference of their logarithms, with its spread; or why there is none.
void print_ratio(std::FILE* out, const ThresholdRatio& ratio, bool logarithm);

// The spread of each condition's own estimates, where the method gives it.
// Credible intervals of a posterior, or confidence intervals.
// The intervals at the levels asked for (--ci, --interval), a row for each
// level and kind of each labelled quantity, under heading; nothing where
// none was asked for.  A bound not given is printed as "none".
void print_chosen_intervals(std::FILE* out, const char* heading,
                            const std::vector<std::pair<std::string, const ChosenIntervals*>>& rows,
                            bool precise);

// The thresholds at the criteria asked for (--criterion P1,P2,...) and,
// with slope, the slopes dP/dx there, of a set or of a pair's
// differences, each with its estimate, SD and 95 % and 90 % intervals,
// under heading; nothing where none were asked for.  A value not given is
// printed as "none".
void print_at_criteria(std::FILE* out, const std::string& heading,
                       const std::vector<AtCriterion>& rows, bool slope, bool credible);

void print_condition_spreads(std::FILE* out, const std::vector<SetRecord>& sets, bool credible,
                             bool precise);

// The posterior probability that the threshold difference lies within
// the region of practical equivalence [-W, W].
void print_equivalence(std::FILE* out, double half_width, double probability);

// One observer's joint model (observer empty: the run's sets): its shared
// and own estimates with their spread, and its tests that the conditions
// differ.
void print_joint(std::FILE* out, const std::string& observer, const std::vector<SetRecord>& sets,
                 const JointResult& joint, bool precise);

// The groups of observers, one block for each comparison of two
// conditions: the group's mean difference (the random-effects estimate and
// the plain mean, or the posterior of the hierarchical model's mean), the
// spread between observers, each observer's own difference (and where
// given its shrunken difference), and the observers left out with why.
void print_observer_groups(std::FILE* out, const std::vector<GroupRecord>& groups);

}  // namespace tarnwick

#endif
