// The run: the banner and the method's heading, the inputs (two data files
// or a table of conditions), the replication count, then the run's steps in
// order, each over the run's record: fit every set, simulate every set
// where the method's comparisons share that, compare every pair, and
// finish with the results document.
#include "program/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "input/data_set_reader.h"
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

// Reads the table's conditions into the record's sets, each at the
// criterion given, or at 0.5, or with a guess rate midway between it and 1.
std::optional<Fatal> read_conditions(Run& run) {
  const Options& options = run.options;
  TableOptions asked = options.table_options;
  if (!options.criterion_given)
    asked.criterion = static_cast<float>(0.5 + 0.5 * options.model.guess.value_or(0.0));
  Table table;
  if (auto fatal = read_table(options.table->c_str(), asked, &table)) return fatal;
  if (table.conditions.size() < 2)
    return fatal_error(single_condition_message(*options.table, table.conditions[0].name));
  RunRecord& record = run.record;
  record.table = TableRecord{*options.table, table.rows, table.columns, options.reference};
  print_table_input(run.console.report, *options.table, table.rows, table.conditions.size());
  for (TableCondition& c : table.conditions) {
    SetRecord r;
    r.name = c.name;
    r.set = c.set;
    r.criterion_read = c.set.criterion;
    record.sets.push_back(std::move(r));
  }
  if (options.reference) {
    bool found = false;
    for (const SetRecord& r : record.sets) found = found || r.name == *options.reference;
    if (!found) return fatal_error(no_reference_message(*options.table, *options.reference));
  }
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
  return format_text("CONDITION %d (%s)", static_cast<int>(k) + 1, record.sets[k].name.c_str());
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
  const bool condition = run.record.table.has_value();
  for (const Advice& a : r->fit.advice)
    caution(run, advice_text(a, set_subject(condition, number, condition ? r->name : r->file)),
            &r->cautions);
}

// Fits every set, each reported with its plot-data file as it is fitted.
std::optional<Fatal> fit_sets(Run& run) {
  RunRecord& record = run.record;
  const FittingMethod& method = run.kind();
  for (std::size_t k = 0; k < record.sets.size(); ++k) {
    SetRecord& r = record.sets[k];
    const int number = static_cast<int>(k) + 1;
    r.fit = run.method->fit(r.set, static_cast<int>(k));
    if (r.fit.no_fit)
      return fatal_error(no_fit_message(method.fit_words, number, *r.fit.no_fit), origin_of(r));
    r.spread = r.fit.spread;
    print_fit_results(run.console.report, method.results_heading, subject_of(record, k),
                      r.set.criterion, method.extended_report, r.fit);
    r.plot_file = plot_file_of(number);
    r.plot = write_plot_file(r.plot_file.c_str(), r.fit.curve);
    print_fit_notes(run.console.report, r.plot_file.c_str(), r.plot, r.fit);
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
  const std::optional<std::string>& reference = run.options.reference;
  if (!record.table) {
    record.pairs.push_back(PairRecord{0, 1, {}, {}});
  } else if (reference) {
    int r = 0;
    while (record.sets[static_cast<std::size_t>(r)].name != *reference) ++r;
    for (int k = 0; k < n; ++k)
      if (k != r) record.pairs.push_back(PairRecord{r, k, {}, {}});
  } else {
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) record.pairs.push_back(PairRecord{i, j, {}, {}});
  }
  for (PairRecord& pair : record.pairs)
    estimate_differences(record.sets[static_cast<std::size_t>(pair.first)].fit,
                         record.sets[static_cast<std::size_t>(pair.second)].fit, pair.differences);
  if (!record.table) print_differences(run.console.report, record.pairs[0].differences);
  return std::nullopt;
}

// The lines before the comparisons, and the check that every set can be
// simulated; then each set's own simulation, where the method has one.
std::optional<Fatal> simulate_sets(Run& run) {
  RunRecord& record = run.record;
  const bool bootstrap = run.kind().comparison == ComparisonKind::bootstrap;
  if (bootstrap) print_bootstrap_starting(run.console.report);
  for (std::size_t k = 0; k < record.sets.size(); ++k)
    if (!record.sets[k].fit.simulable)
      return fatal_error(not_simulable_message(static_cast<int>(k) + 1), origin_of(record.sets[k]));
  if (bootstrap) print_bootstrapping(run.console.report);
  std::fflush(run.console.report);
  for (std::size_t k = 0; k < record.sets.size(); ++k) {
    const ProgressLine progress(run.console.errors, run.settings.replications);
    record.sets[k].simulated = run.method->simulate(static_cast<int>(k), progress.callback());
  }
  return std::nullopt;
}

// Compares every pair, each reported as it is done; each set keeps the
// spread of the first comparison it was part of.
std::optional<Fatal> compare_pairs(Run& run) {
  RunRecord& record = run.record;
  for (PairRecord& pair : record.pairs) {
    SetRecord& first = record.sets[static_cast<std::size_t>(pair.first)];
    SetRecord& second = record.sets[static_cast<std::size_t>(pair.second)];
    PairResult result;
    {
      const ProgressLine progress(run.console.errors, run.settings.replications);
      result = run.method->compare(pair.first, pair.second, progress.callback());
    }
    pair.comparison = std::move(result.comparison);
    if (pair.comparison.status != Comparison::Status::complete)
      return fatal_error(abandoned_message(pair.comparison));
    SetRecord* both[2] = {&first, &second};
    for (int s = 0; s < 2; ++s)
      if (!both[s]->spread && result.sets[s]) both[s]->spread = std::move(result.sets[s]);
    if (record.table)
      print_pair(run.console.report, first.name, second.name, pair.differences, pair.comparison);
    else
      print_comparison(run.console.report, pair.comparison);
    for (const Advice& a : pair.comparison.advice)
      caution(run,
              advice_text(a, record.table ? format_text("the comparison \"%s\" - \"%s\"",
                                                        second.name.c_str(), first.name.c_str())
                                          : std::string()),
              &record.cautions);
  }
  if (record.table || run.kind().extended_report)
    print_condition_spreads(run.console.report, record.sets,
                            run.kind().comparison != ComparisonKind::bootstrap);
  return std::nullopt;
}

// The exit status of a complete run, with its document written.  The
// method's own records (a posterior's grid) are not needed to write the
// document: their memory is given back first.  (The maximum-likelihood
// bootstrap's replicates stay as long as the document's values that are
// read from them.)
ExitStatus finish(Run& run) {
  run.method->release();
  ExitStatus status = ExitStatus::complete;
  for (const SetRecord& r : run.record.sets)
    if (r.plot != PlotStatus::written) status = ExitStatus::plot_failed;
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
  run.settings.document = options.json.has_value();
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
