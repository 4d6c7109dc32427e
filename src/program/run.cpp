// The run: the banner and the method's heading, the inputs (two data files
// or a table of conditions), the replication count, then the run's steps in
// order, each over the run's record: fit every set, simulate every set
// where the method's comparisons share that, compare every pair, and
// finish with the results document.
#include "program/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include <sys/stat.h>

#include "input/condition_order.h"
#include "input/data_set_reader.h"
#include "input/table_fields.h"
#include "input/number_scan.h"
#include "messages/messages.h"
#include "messages/text.h"
#include "messages/version.h"
#include "methods/method.h"
#include "output/json_text.h"
#include "output/output_file.h"
#include "output/plot_file.h"
#include "output/progress.h"
#include "output/report.h"
#include "output/results_document.h"
#include "output/run_record.h"
#include "parallel/cores.h"
#include "program/options.h"
#include "records/limits.h"

namespace tarnwick {

namespace {
constexpr std::int32_t SEED = 19961996;
constexpr int DEFAULT_REPLICATIONS = 1000;
// Fewer replications than this give approximate intervals.
constexpr int ADVISED_REPLICATIONS = 1000;

// Where the run's text goes.
struct Console {
  std::FILE* report;  // the text report
  std::FILE* errors;  // standard error, or null
  bool copy_fatal;    // fatal messages also to errors, the report being no terminal
};

// A stream that discards what is written to it: the report's place when
// the results document takes standard output.
class Discard {
 public:
  Discard() : file_(std::fopen("/dev/null", "w")) {
    if (!file_) file_ = std::tmpfile();
  }
  ~Discard() {
    if (file_) std::fclose(file_);
  }
  std::FILE* file() const { return file_; }

 private:
  std::FILE* file_;
};

// Fatal messages go to standard error as well when the report is not on a
// terminal, and whenever a results document is asked for.
Console console_of(std::FILE* report, std::FILE* out, std::FILE* errors, bool document) {
  const int descriptor = fileno(out);
  const bool terminal = descriptor >= 0 && isatty(descriptor);
  return Console{report, errors, errors && (document || !terminal)};
}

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

  const FittingMethod& kind() const { return *options.method; }
};

ExitStatus fail(const Console& console, const Fatal& fatal) {
  print_fatal(console.report, fatal);
  if (console.copy_fatal) std::fputs(fatal.error.c_str(), console.errors);
  return ExitStatus::fatal;
}

// A caution on what the numbers are worth: on standard error, whether or
// not it is a terminal; in the list of the document; and in the report of a
// method whose report prints it (the classic report's text is fixed).
void caution(const Run& run, const std::string& text, std::vector<std::string>* list) {
  const Console& console = run.console;
  if (console.errors) std::fprintf(console.errors, "tarnwick: %s\n", text.c_str());
  if (run.kind().extended_report) std::fprintf(console.report, "\nCAUTION: %s!\n", text.c_str());
  if (list) list->push_back(text);
}

// The replication count, from the operand that gives it (if any), with its
// announcement or warning; a fatal error for a count that the method
// cannot run.
std::optional<Fatal> settle_replications(const std::string* count, const FittingMethod& method,
                                         std::FILE* out, int* replications) {
  *replications = DEFAULT_REPLICATIONS;
  if (method.replication_rule == ReplicationRule::none) {
    *replications = 0;
    if (count) return fatal_error(replications_not_taken_message(method.name, *count));
    return std::nullopt;
  }
  if (count) {
    if (!parse_count(count->c_str(), replications))
      return fatal_error(replications_not_whole_message(*count));
    if (*replications < 1) return fatal_error(REPLICATIONS_BELOW_ONE);
  } else {
    print_default_replications(out, DEFAULT_REPLICATIONS);
  }
  if (*replications < ADVISED_REPLICATIONS) print_few_replications(out);
  if (*replications > method.most_replications)
    return fatal_error(method.replication_rule == ReplicationRule::classic_limit
                           ? classic_replications_limit_message(method.most_replications)
                           : replications_limit_message(method.most_replications, method.name));
  return std::nullopt;
}

// Reads the two data files into the record's two sets, with their cautions.
std::optional<Fatal> read_files(Run& run) {
  const std::vector<std::string>& files = run.options.operands;
  RunRecord& record = run.record;
  if (files.empty()) return fatal_error(DATA_FILE_NOT_GIVEN);
  record.sets.resize(2);
  for (int k = 0; k < 2; ++k) {
    if (k == 1 && files.size() < 2) return fatal_error(ONLY_ONE_DATA_FILE);
    SetRecord& r = record.sets[static_cast<std::size_t>(k)];
    r.file = files[static_cast<std::size_t>(k)];
    int words_unread = 0;
    if (auto fatal = read_data_set(r.file.c_str(), k + 1, &r.set, run.console.report,
                                   &r.criterion_read, &words_unread))
      return fatal;
    // The echo has said that the criterion was replaced; standard error says
    // which file and what value.
    if (!(r.set.criterion == r.criterion_read) && run.console.errors)
      std::fprintf(run.console.errors, "tarnwick: %s\n",
                   criterion_replaced_text(r.file, static_cast<double>(r.criterion_read)).c_str());
    if (words_unread > 0)
      caution(run, words_unread_text(r.file, r.set.level_count, words_unread), &record.cautions);
  }
  return std::nullopt;
}

// Reads the table's conditions into the record's sets, in the order of
// conditions (condition_order.h), each at the criterion given, or at 0.5,
// or with a guess rate midway between it and 1.
std::optional<Fatal> read_conditions(Run& run) {
  const Options& options = run.options;
  TableOptions asked = options.table_options;
  if (!options.criterion_given)
    asked.criterion = static_cast<float>(0.5 + 0.5 * options.model.guess.value_or(0.0));
  Table table;
  if (auto fatal = read_table(options.table->c_str(), asked, &table)) return fatal;
  if (auto fatal = order_conditions(*options.table, asked.order, &table.conditions)) return fatal;
  const bool observers = !table.columns.observer_column.empty();
  if (table.conditions.size() < 2 && !observers)
    return fatal_error(single_condition_message(*options.table, table.conditions[0].name));
  // The reference as the table's names are written.
  std::optional<std::string> reference;
  if (options.reference) reference = escaped_name(trim(*options.reference));
  if (reference) {
    bool found = false;
    for (const TableCondition& c : table.conditions) found = found || c.name == *reference;
    if (!found)
      return fatal_error(no_reference_message(*options.table, *options.reference,
                                              condition_names_text(table.conditions)));
  }
  RunRecord& record = run.record;
  record.table = TableRecord{*options.table, table.rows, table.columns, reference,
                             table.blank_rows, table.first_blank_line, table.filtered_rows,
                             {}, {}, {}};
  for (TableCondition& c : table.conditions) {
    if (observers && (record.table->observers.empty() || record.table->observers.back() != c.observer))
      record.table->observers.push_back(c.observer);
    SetRecord r;
    r.name = c.name;
    r.observer = c.observer;
    r.set = c.set;
    r.criterion_read = c.set.criterion;
    record.sets.push_back(std::move(r));
  }
  print_table_input(run.console.report, *record.table, record.sets);
  // The conditions counted, none of their plot-data files may be the table
  // or the document.
  return check_output_names({*options.table}, options.json,
                            static_cast<int>(record.sets.size()));
}

// The inputs of the run and its replication count, with the cautions on
// them.
std::optional<Fatal> read_inputs(Run& run) {
  const Options& options = run.options;
  const std::vector<std::string>& operands = options.operands;
  RunRecord& record = run.record;
  if (auto fatal = options.table ? read_conditions(run) : read_files(run)) return fatal;
  // The replication count follows the data files, or stands alone after a
  // table; beyond it, a table takes nothing, and data files' further
  // operands are ignored.
  if (options.table && operands.size() > 1) return fatal_error(table_operand_message(operands[1]));
  const std::size_t count_at = options.table ? 0 : 2;
  const bool counted = operands.size() == count_at + 1;
  if (auto fatal = settle_replications(counted ? &operands[count_at] : nullptr, run.kind(),
                                       run.console.report, &run.settings.replications))
    return fatal;
  record.replications = run.settings.replications;
  record.replications_default = !counted;
  if (run.kind().replication_rule != ReplicationRule::none &&
      run.settings.replications < ADVISED_REPLICATIONS)
    record.cautions.push_back(CAUTION_FEW_REPLICATIONS);
  if (!options.table && operands.size() > 3)
    caution(run, operands_ignored_text(operands), &record.cautions);
  for (std::size_t k = 1; k < record.sets.size(); ++k)
    if (record.sets[k].set.criterion != record.sets[0].set.criterion) {
      caution(run,
              different_criteria_text(static_cast<double>(record.sets[0].set.criterion),
                                      static_cast<double>(record.sets[k].set.criterion)),
              &record.cautions);
      break;
    }
  return std::nullopt;
}

// The plot-data file of data set (or condition) set_number.
std::string plot_file_of(int set_number) {
  if (set_number <= 2) return PLOT_FILE_NAMES[set_number - 1];
  return format_text("fitted_curve%d.txt", set_number);
}

// What the report calls data set (or condition) k.
std::string subject_of(const RunRecord& record, std::size_t k) {
  if (!record.table) return format_text("DATA SET %d", static_cast<int>(k) + 1);
  const SetRecord& r = record.sets[k];
  if (r.observer.empty())
    return format_text("CONDITION %d (%s)", static_cast<int>(k) + 1, r.name.c_str());
  return format_text("CONDITION %d (%s, OBSERVER %s)", static_cast<int>(k) + 1, r.name.c_str(),
                     r.observer.c_str());
}

// What a caution or a message calls set k: data set K ("file"), or
// condition K ("name") of a table, with its observer.
std::string set_name_of(const RunRecord& record, std::size_t k) {
  const SetRecord& r = record.sets[k];
  const int number = static_cast<int>(k) + 1;
  if (!record.table) return set_subject(false, number, r.file);
  std::string subject = set_subject(true, number, r.name);
  if (!r.observer.empty()) subject += " of observer \"" + r.observer + "\"";
  return subject;
}

// The file a set came from, or its condition's name, for a message.
const std::string& origin_of(const SetRecord& r) { return r.file.empty() ? r.name : r.file; }

// The cautions of a data set that the record lists: a criterion replaced,
// the method's cautions, a plot-data file not written (said on standard
// error too), and the method's advice on what the estimates are worth.
void note_set_cautions(const Run& run, int number, SetRecord* r) {
  if (!(r->set.criterion == r->criterion_read)) r->cautions.push_back(CRITERION_REPLACED);
  for (const Caution c : r->fit.cautions) r->cautions.push_back(caution_text(c));
  if (r->plot != PlotStatus::written) {
    const std::string text = format_text("%s \"%s\"", CAUTION_PLOT_FILE, r->plot_file.c_str());
    r->cautions.push_back(text);
    if (run.console.copy_fatal) std::fprintf(run.console.errors, "tarnwick: %s!\n", text.c_str());
  }
  for (const Advice& a : r->fit.advice)
    caution(run, advice_text(a, set_name_of(run.record, static_cast<std::size_t>(number - 1))),
            &r->cautions);
}

// Fits every set, each reported as it is fitted, with the plot-data file
// that the run will write once it is complete.  Of a table, a condition
// without an estimate is a result: its block says why and what to do.
std::optional<Fatal> fit_sets(Run& run) {
  RunRecord& record = run.record;
  const FittingMethod& method = run.kind();
  std::FILE* const out = run.console.report;
  for (std::size_t k = 0; k < record.sets.size(); ++k) {
    SetRecord& r = record.sets[k];
    const int number = static_cast<int>(k) + 1;
    if (record.table && !r.observer.empty() && (k == 0 || record.sets[k - 1].observer != r.observer))
      print_observer(out, r.observer);
    if (record.table) print_condition_data(out, set_name_of(record, k), r.set);
    r.fit = run.method->fit(r.set, static_cast<int>(k));
    r.plot_file = plot_file_of(number);
    if (r.fit.no_fit && !record.table)
      return fatal_error(no_fit_message(method.fit_words, number, *r.fit.no_fit), origin_of(r));
    if (r.fit.no_fit) {
      r.fit.curve.clear();
      r.fit.curve_band.clear();
      r.plot = check_plot_file(r.plot_file.c_str());
      r.comparable = false;
      r.no_estimate = std::pair{no_fit_text(*r.fit.no_fit),
                                no_fit_advice(*r.fit.no_fit, &method != find_method("bayes"))};
      for (const Caution c : r.fit.cautions) std::fprintf(out, "\nCAUTION: %s!\n", caution_text(c));
      print_no_estimate(out, method.results_heading, subject_of(record, k), r.no_estimate->first,
                        r.no_estimate->second, r.plot_file.c_str(), r.plot);
      const std::string text = format_text("%s: no %s: %s; what to do: %s",
                                           set_name_of(record, k).c_str(), method.fit_words,
                                           r.no_estimate->first.c_str(),
                                           r.no_estimate->second.c_str());
      // The block has said it: standard error and the document say it too.
      if (run.console.errors) std::fprintf(run.console.errors, "tarnwick: %s\n", text.c_str());
      r.cautions.push_back(text);
      if (r.plot != PlotStatus::written) note_set_cautions(run, number, &r);
      continue;
    }
    r.spread = r.fit.spread;
    print_fit_results(out, method.results_heading, subject_of(record, k), r.set.criterion,
                      method.extended_report, r.fit);
    r.plot = check_plot_file(r.plot_file.c_str());
    print_fit_notes(out, r.plot_file.c_str(), r.plot, r.fit);
    note_set_cautions(run, number, &r);
  }
  return std::nullopt;
}

// The comparisons of the run with their differences: of two files, set 2
// against set 1 (the differences printed before the bootstrap); of a table,
// every pair in the table's order (the later minus the earlier), or each
// condition against the reference.
std::optional<Fatal> make_pairs(Run& run) {
  RunRecord& record = run.record;
  const int n = static_cast<int>(record.sets.size());
  if (!record.table) {
    record.pairs.push_back(PairRecord{0, 1, {}, {}, {}});
  } else {
    // Within each observer's run of sets (the whole table without observers).
    for (int start = 0, end = 0; start < n; start = end) {
      const std::string& observer = record.sets[static_cast<std::size_t>(start)].observer;
      end = start;
      while (end < n && record.sets[static_cast<std::size_t>(end)].observer == observer) ++end;
      if (record.table->reference) {
        int r = start;
        while (r < end && record.sets[static_cast<std::size_t>(r)].name != *record.table->reference)
          ++r;
        if (r == end) {
          if (end - start > 1)
            caution(run,
                    format_text("observer \"%s\" has no condition \"%s\": its conditions are "
                                "not compared",
                                observer.c_str(), record.table->reference->c_str()),
                    &record.cautions);
          continue;
        }
        for (int k = start; k < end; ++k)
          if (k != r) record.pairs.push_back(PairRecord{r, k, {}, {}, {}});
      } else {
        for (int i = start; i < end; ++i)
          for (int j = i + 1; j < end; ++j) record.pairs.push_back(PairRecord{i, j, {}, {}, {}});
      }
    }
    if (record.pairs.empty()) {
      if (record.table->observers.empty())
        return fatal_error(single_condition_message(record.table->file, record.sets[0].name));
      return fatal_error(no_pairs_message(record.table->file));
    }
  }
  for (PairRecord& pair : record.pairs)
    estimate_differences(record.sets[static_cast<std::size_t>(pair.first)].fit,
                         record.sets[static_cast<std::size_t>(pair.second)].fit, pair.differences);
  if (!record.table)
    print_differences(run.console.report, record.pairs[0].differences,
                      run.kind().extended_report);
  return std::nullopt;
}

// The lines before the comparisons, and the check that every set can be
// simulated; then each set's own simulation, where the method has one.
std::optional<Fatal> simulate_sets(Run& run) {
  RunRecord& record = run.record;
  const bool bootstrap = run.kind().comparison == ComparisonKind::bootstrap;
  if (bootstrap) print_bootstrap_starting(run.console.report);
  for (std::size_t k = 0; k < record.sets.size(); ++k) {
    SetRecord& r = record.sets[k];
    if (r.fit.simulable || r.no_estimate) continue;
    // Of a table, the set's comparisons are not made; of two files, there
    // is no comparison to make.
    if (!record.table)
      return fatal_error(not_simulable_message(static_cast<int>(k) + 1), origin_of(r));
    r.comparable = false;
  }
  if (bootstrap) print_bootstrapping(run.console.report);
  std::fflush(run.console.report);
  for (std::size_t k = 0; k < record.sets.size(); ++k) {
    if (!record.sets[k].comparable) continue;
    const ProgressLine progress(run.console.errors, run.settings.replications);
    record.sets[k].simulated = run.method->simulate(static_cast<int>(k), progress.callback());
  }
  return std::nullopt;
}

// Compares every pair, each reported as it is done; each set keeps the
// spread of the first comparison it was part of.
std::optional<Fatal> compare_pairs(Run& run) {
  RunRecord& record = run.record;
  std::FILE* const out = run.console.report;
  const bool precise = run.kind().extended_report;
  for (std::size_t p = 0; p < record.pairs.size(); ++p) {
    PairRecord& pair = record.pairs[p];
    SetRecord& first = record.sets[static_cast<std::size_t>(pair.first)];
    SetRecord& second = record.sets[static_cast<std::size_t>(pair.second)];
    if (record.table && !first.observer.empty() &&
        (p == 0 || record.sets[static_cast<std::size_t>(record.pairs[p - 1].first)].observer !=
                       first.observer))
      print_observer(out, first.observer);
    // A pair with a set that has no estimate, or none to simulate from, is
    // not compared.
    for (const int s : {pair.first, pair.second}) {
      const SetRecord& r = record.sets[static_cast<std::size_t>(s)];
      if (!pair.no_comparison && !r.comparable)
        pair.no_comparison = r.no_estimate
                                 ? no_comparison_text(set_name_of(record, static_cast<std::size_t>(s)))
                                 : not_simulable_text(set_name_of(record, static_cast<std::size_t>(s)));
    }
    PairResult result;
    if (!pair.no_comparison) {
      const ProgressLine progress(run.console.errors, run.settings.replications);
      result = run.method->compare(pair.first, pair.second, progress.callback());
      pair.comparison = std::move(result.comparison);
      if (pair.comparison.status != Comparison::Status::complete) {
        if (!record.table) return fatal_error(abandoned_message(pair.comparison));
        pair.no_comparison = abandoned_text(pair.comparison);
      }
    }
    if (pair.no_comparison) {
      print_no_comparison(out, first.name, second.name, first.observer, *pair.no_comparison);
      continue;
    }
    SetRecord* both[2] = {&first, &second};
    for (int s = 0; s < 2; ++s)
      if (!both[s]->spread && result.sets[s]) both[s]->spread = std::move(result.sets[s]);
    if (record.table)
      print_pair(out, first.name, second.name, first.observer, pair.differences,
                 pair.comparison, precise);
    else
      print_comparison(out, pair.comparison, precise);
    if (pair.comparison.ratio)
      print_ratio(out, *pair.comparison.ratio, record.threshold_form == ThresholdForm::log_ratio);
    for (const Advice& a : pair.comparison.advice)
      caution(run,
              advice_text(a, record.table
                                 ? format_text("the comparison \"%s\" - \"%s\"%s%s",
                                               second.name.c_str(), first.name.c_str(),
                                               first.observer.empty() ? "" : " of observer ",
                                               first.observer.c_str())
                                 : std::string()),
              &record.cautions);
  }
  if (record.table || run.kind().extended_report)
    print_condition_spreads(out, record.sets, run.kind().comparison != ComparisonKind::bootstrap,
                            precise);
  return std::nullopt;
}

// The plot-data files, written once the run is known to be complete; of a
// table, the files that an earlier run with more conditions left beyond
// this run's are removed where they are plot-data files (and named where
// they are not), so that none is taken for this run's.
void write_plot_files(Run& run) {
  RunRecord& record = run.record;
  std::vector<std::string> failed;
  for (SetRecord& r : record.sets) {
    if (r.plot != PlotStatus::written) continue;
    r.plot = write_plot_file(r.plot_file.c_str(), r.fit.curve);
    if (r.plot != PlotStatus::written) {
      // The block said the file would hold the curve: the end of the report
      // says it does not.
      const std::string text = format_text("%s \"%s\"", CAUTION_PLOT_FILE, r.plot_file.c_str());
      r.cautions.push_back(text);
      std::fprintf(run.console.report, "\nCAUTION: %s!\n", text.c_str());
      if (run.console.copy_fatal) std::fprintf(run.console.errors, "tarnwick: %s!\n", text.c_str());
    }
  }
  if (!record.table) return;
  TableRecord& t = *record.table;
  for (int number = static_cast<int>(record.sets.size()) + 1;; ++number) {
    const std::string name = plot_file_of(number);
    struct stat status {};
    if (lstat(name.c_str(), &status) != 0) break;
    // Never the table or the document, whatever they hold.
    std::error_code error;
    const bool input_or_document =
        std::filesystem::equivalent(name, t.file, error) ||
        (run.options.json && std::filesystem::equivalent(name, *run.options.json, error));
    if (!input_or_document && is_plot_file(name.c_str()) && remove_plot_file(name.c_str()))
      t.removed_plot_files.push_back(name);
    else
      t.kept_plot_files.push_back(name);
  }
  const auto list = [](const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
      text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
  };
  if (!t.removed_plot_files.empty())
    std::fprintf(run.console.report,
                 "\nNote: %s, plot-data file%s of an earlier run with more conditions, %s "
                 "removed.\n",
                 list(t.removed_plot_files).c_str(), t.removed_plot_files.size() == 1 ? "" : "s",
                 t.removed_plot_files.size() == 1 ? "was" : "were");
  if (!t.kept_plot_files.empty())
    caution(run,
            t.kept_plot_files.size() == 1
                ? format_text("%s, beyond this run's conditions, is not this run's and was left "
                              "as it was (it is not a plot-data file, or could not be removed)",
                              list(t.kept_plot_files).c_str())
                : format_text("%s, beyond this run's conditions, are not this run's and were "
                              "left as they were (they are not plot-data files, or could not "
                              "be removed)",
                              list(t.kept_plot_files).c_str()),
            &record.cautions);
}

// The exit status of a complete run, with its document written.  The
// method's own records (a posterior's grid) are not needed to write the
// document: their memory is given back first.  (The maximum-likelihood
// bootstrap's replicates stay as long as the document's values that are
// read from them.)
ExitStatus finish(Run& run) {
  run.method->release();
  write_plot_files(run);
  ExitStatus status = ExitStatus::complete;
  for (const SetRecord& r : run.record.sets)
    if (r.plot != PlotStatus::written) status = ExitStatus::plot_failed;
  // Missing results weigh more than a missing plot-data file.
  for (const PairRecord& pair : run.record.pairs)
    if (pair.no_comparison) status = ExitStatus::incomplete;
  for (const SetRecord& r : run.record.sets)
    if (r.no_estimate) status = ExitStatus::incomplete;
  if (run.document) {
    run.record.exit_status = static_cast<int>(status);
    const DocumentValue tree = results_document(run.record);
    const JsonWriting how{run.settings.threads};
    if (auto fatal = run.document->commit(
            [&](const TextSink& sink) { return write_json(tree, sink, how); }))
      return fail(run.console, *fatal);
  }
  return status;
}

ExitStatus run_parsed(const ParsedCommandLine& command_line, std::FILE* out, std::FILE* errors) {
  const Options& options = command_line.options;
  if (options.help || options.version) {
    if (options.help)
      std::fputs(usage_text(), out);
    else
      std::fprintf(out, "%s %s\n", PROGRAM_NAME, PROGRAM_VERSION);
    return ExitStatus::complete;
  }
  // With the document on standard output, the report goes nowhere.
  const Discard discard;
  const bool document_to_standard_output = options.json && *options.json == "-";
  std::FILE* const report = document_to_standard_output ? discard.file() : out;
  Run run{console_of(report, out, errors, options.json.has_value()), options, {}, nullptr, {}, {}};
  print_banner(report);
  if (command_line.fatal) return fail(run.console, *command_line.fatal);

  run.settings.seed = options.seed ? *options.seed : SEED;
  run.settings.threads = options.threads ? *options.threads : available_cores();
  run.settings.threshold_ratio = options.threshold_form != ThresholdForm::difference;
  run.record.threshold_form = options.threshold_form;
  run.record.method = options.method;
  run.record.seed = run.settings.seed;
  run.record.heading = options.method->heading(options.model);
  print_method_heading(report, run.record.heading.title, run.record.heading.settings);
  if (options.json)
    if (auto fatal = DocumentTarget::open(*options.json, &run.document))
      return fail(run.console, *fatal);
  if (auto fatal = check_output_names(
          options.table ? std::vector<std::string>{*options.table} : options.operands,
          options.json))
    return fail(run.console, *fatal);

  if (auto fatal = read_inputs(run)) return fail(run.console, *fatal);
  run.method = options.method->start(options.model, run.settings);
  using Step = std::optional<Fatal> (*)(Run&);
  for (const Step step : {fit_sets, make_pairs, simulate_sets, compare_pairs})
    if (auto fatal = step(run)) return fail(run.console, *fatal);
  return finish(run);
}
}  // namespace

ExitStatus run_tarnwick(int argc, const char* const* argv, std::FILE* out, std::FILE* errors) {
  return run_parsed(parse_command_line(argc, argv), out, errors);
}

int tarnwick_main(int argc, const char* const* argv) {
  const ParsedCommandLine command_line = parse_command_line(argc, argv);
  ExitStatus status = run_parsed(command_line, stdout, stderr);
  // A report that could not be written (a full disk, a closed pipe) must
  // not end as a success.
  errno = 0;
  const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout);
  if (lost) {
    const int error = errno;
    // With --json - standard output holds the document in place of the report.
    const std::optional<std::string>& json = command_line.options.json;
    std::fprintf(stderr, "tarnwick: could not write the %s to standard output%s%s\n",
                 json && *json == "-" ? "results document" : "report", error ? ": " : "",
                 error ? std::strerror(error) : "");
    if (status != ExitStatus::fatal) status = ExitStatus::report_lost;
  }
  return static_cast<int>(status);
}

}  // namespace tarnwick
