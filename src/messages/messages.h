// The words of the run's cautions and of the messages that end it, in one
// place: the report, standard error and the results document all take
// them from here.  The refusals of a reader's input (a data file, a table,
// an option's value) stand beside the checks that make them, in the
// readers and the command line.
#ifndef TARNWICK_MESSAGES_MESSAGES_H
#define TARNWICK_MESSAGES_MESSAGES_H

#include <string>
#include <vector>

#include "records/method_result.h"

namespace tarnwick {

// The cautions as the report words them after "CAUTION: ", and as the
// results document lists them.
constexpr char CAUTION_DEGENERATE[] = "possibly degenerate data set";
constexpr char CAUTION_INADEQUATE[] = "probit fit inadequate";
constexpr char CAUTION_PLOT_FILE[] = "could not write plot data file";
// The line of the echo that says a criterion outside (0, 1) was replaced.
constexpr char CRITERION_REPLACED[] = "assuming that criterion p = 0.5";
// The run's caution for fewer replications than advised.
constexpr char CAUTION_FEW_REPLICATIONS[] =
    "fewer than 1000 bootstrap replications: the result is approximate";

// A table given both forms: counts and single responses.
constexpr char TABLE_FORMS_CONFLICT[] =
    "\nA table holds either numbers of trials and positive responses or the response of each "
    "trial: give --trials and --positives, or --response, not both!\n";

// The words of a method's caution.
const char* caution_text(Caution caution);

// Why a method gave no estimates, in words.
std::string no_fit_text(const NoFit& no_fit);

// What to do about data without estimates; with bayes_offered, the Bayesian
// method is named where it answers such data.
std::string no_fit_advice(const NoFit& no_fit, bool bayes_offered);

// Why a pair of a table's conditions has no comparison: a set (as
// set_subject names it) without an estimate, or one that cannot be
// simulated from, or a bootstrap abandoned.
std::string no_comparison_text(const std::string& set);
std::string not_simulable_text(const std::string& set);
std::string abandoned_text(const Comparison& comparison);

// Why a comparison gives no threshold ratio.
std::string ratio_gap_text(RatioGap gap);

// What a caution names: data set K ("file"), or condition K ("name") of a
// table.
std::string set_subject(bool condition, int number, const std::string& name);

// The words of a piece of advice on its subject (a set, a comparison of a
// table, or the one comparison of two files: empty).
std::string advice_text(const Advice& advice, const std::string& subject);

// Why a threshold is not given: the function of the estimates does not
// cross the criterion (crossing is not Crossing::crosses), or no part of
// the posterior has a threshold (NO_THRESHOLD_POSTERIOR); and why a
// difference of thresholds is not given, naming the sets (first and
// second) that lack one at the estimate or, with posterior, in the whole
// posterior.
const char* crossing_text(Crossing crossing);
constexpr char NO_THRESHOLD_POSTERIOR[] = "no part of the posterior has a threshold";
std::string no_threshold_difference_text(const std::string& first, bool first_lacks,
                                         const std::string& second, bool second_lacks,
                                         bool posterior);

// The cautions on the input that the run itself finds.
std::string different_criteria_text(double criterion1, double criterion2);
std::string criterion_replaced_text(const std::string& file, double criterion_read);
std::string words_unread_text(const std::string& file, int level_count, int words);
std::string operands_ignored_text(const std::vector<std::string>& operands);
// The warning before a run of very many comparisons or with a very large
// results document (bytes 0 where it is not large), with the advice to
// compare each condition with one alone where the run compares all pairs.
std::string large_run_text(long long pairs, bool many_pairs, double document_bytes,
                           bool suggest_reference);

// The messages that end a run.
constexpr char DATA_FILE_NOT_GIVEN[] = "Data file not given!\n";
constexpr char ONLY_ONE_DATA_FILE[] = "\nOnly one data file given!\n";
constexpr char REPLICATIONS_BELOW_ONE[] = "\nNumber of bootstrap replications must be at least 1!\n";
std::string replications_not_taken_message(const char* method, const std::string& count);
std::string replications_not_whole_message(const std::string& count);
// Beyond the classic limit, in its own words; beyond another method's limit.
std::string classic_replications_limit_message(int most);
std::string replications_limit_message(int most, const char* method);
std::string table_operand_message(const std::string& operand);
std::string single_condition_message(const std::string& table, const std::string& condition);
// conditions: the names that exist, as a message lists them.
std::string no_reference_message(const std::string& table, const std::string& reference,
                                 const std::string& conditions);
std::string no_pairs_message(const std::string& table);
std::string no_fit_message(const char* fit_words, int set_number, const NoFit& no_fit);
std::string not_simulable_message(int set_number);
std::string abandoned_message(const Comparison& comparison);
// A run that its caller asked to stop (an interrupt in a binding).
constexpr char RUN_INTERRUPTED[] = "\nThe run was interrupted before it was complete: no results!\n";

}  // namespace tarnwick

#endif
