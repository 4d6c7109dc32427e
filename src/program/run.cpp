// The run: banner, seeding, the command line, both data sets, the
// replication count, the analysis and report of each set, the differences,
// and the bootstrap and its summary.
#include "program/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "methods/method.h"
#include "parallel/cores.h"
#include "input/data_set_reader.h"
#include "output/json_text.h"
#include "messages/messages.h"
#include "input/number_scan.h"
#include "program/options.h"
#include "output/output_file.h"
#include "output/plot_file.h"
#include "output/progress.h"
#include "output/report.h"
#include "output/results_document.h"
#include "output/run_record.h"
#include "messages/text.h"
#include "messages/version.h"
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

ExitStatus fail(const Console& console, const Fatal& fatal) {
  print_fatal(console.report, fatal);
  if (console.errors && (console.copy_fatal || fatal.error_tells_more))
    std::fputs(fatal.error.c_str(), console.errors);
  return ExitStatus::fatal;
}

// The method that --method names.
const FittingMethod& method_of(Method method) {
  switch (method) {
    case Method::ml:
      return ML_METHOD;
    case Method::bayes:
      return BAYES_METHOD;
    case Method::classic:
      break;
  }
  return CLASSIC_METHOD;
}

// The Bayesian method's model from the options: a rate given is fixed,
// else free; the dispersion free unless --overdispersion off.
BayesModel bayes_model_of(const Options& o) {
  BayesModel m;
  m.sigmoid = o.model.sigmoid;
  m.log_levels = o.weibull;
  m.fit_guess = !o.rate_given[0];
  m.guess = o.model.guess;
  m.fit_lapse = !o.rate_given[1];
  m.lapse = o.model.lapse;
  m.fit_eta = o.overdispersion;
  if (o.stimulus_range) {
    m.has_range = true;
    m.range_low = o.stimulus_range->first;
    m.range_high = o.stimulus_range->second;
  }
  return m;
}

// The replication count from the operands after the two file names, with
// its announcement or warning; a fatal error for a count that the method
// cannot run.
std::optional<Fatal> settle_replications(const std::vector<std::string>& operands,
                                         const FittingMethod& method, std::FILE* out,
                                         int* replications) {
  *replications = DEFAULT_REPLICATIONS;
  if (method.replication_rule == ReplicationRule::none) {
    *replications = 0;
    if (operands.size() >= 3)
      return fatal_error(format_text(
          "\nThe method %s has no bootstrap and takes no number of replications (\"%s\"): "
          "give none!\n",
          method.name, operands[2].c_str()));
    return std::nullopt;
  }
  if (operands.size() == 3) {
    const std::string& count = operands[2];
    if (!parse_count(count.c_str(), replications))
      return fatal_error(format_text(
          "\nNumber of bootstrap replications \"%s\" is not a whole number!\n", count.c_str()));
    if (*replications < 1)
      return fatal_error("\nNumber of bootstrap replications must be at least 1!\n");
  } else {
    print_default_replications(out, DEFAULT_REPLICATIONS);
  }
  if (*replications < ADVISED_REPLICATIONS) print_few_replications(out);
  if (*replications > method.most_replications) {
    if (method.replication_rule == ReplicationRule::classic_limit)
      return fatal_error(format_text(
          "\nNumber of bootstrap replications > %d.  Increase source code limit NBOOT.\n",
          method.most_replications));
    return fatal_error(
        format_text("\nNumber of bootstrap replications > %d, the most that --method %s runs!\n",
                    method.most_replications, method.name));
  }
  return std::nullopt;
}

// The cautions of a data set that the record lists: a criterion replaced,
// the method's cautions, and a plot-data file not written (said on
// standard error too).
void note_set_cautions(const Console& console, SetRecord* record) {
  if (!(record->set.criterion == record->criterion_read))
    record->cautions.push_back(CRITERION_REPLACED);
  for (const Caution c : record->fit.cautions) record->cautions.push_back(caution_text(c));
  if (record->plot != PlotStatus::written) {
    const std::string caution =
        format_text("%s \"%s\"", CAUTION_PLOT_FILE, record->plot_file.c_str());
    record->cautions.push_back(caution);
    if (console.copy_fatal) std::fprintf(console.errors, "tarnwick: %s!\n", caution.c_str());
  }
}

// A caution on what the numbers are worth: on standard error, whether or
// not it is a terminal; in the list of the document; and in the report of a
// method whose report prints it (the classic report's text is fixed).
void caution(const Console& console, const FittingMethod& method, const std::string& text,
             std::vector<std::string>* list) {
  if (console.errors) std::fprintf(console.errors, "tarnwick: %s\n", text.c_str());
  if (method.extended_report) std::fprintf(console.report, "\nCAUTION: %s!\n", text.c_str());
  if (list) list->push_back(text);
}

// The plot-data file of data set (or condition) set_number.
std::string plot_file_of(int set_number) {
  if (set_number <= 2) return PLOT_FILE_NAMES[set_number - 1];
  return format_text("fitted_curve%d.txt", set_number);
}

// The exit status of a complete run, with its document written.
ExitStatus finish(const Console& console, std::optional<DocumentTarget>& document,
                  RunRecord& record, const MethodSettings& settings) {
  ExitStatus status = ExitStatus::complete;
  for (const SetRecord& r : record.sets)
    if (r.plot != PlotStatus::written) status = ExitStatus::plot_failed;
  if (document) {
    record.exit_status = static_cast<int>(status);
    const DocumentValue tree = results_document(record);
    const JsonWriting how{settings.threads ? *settings.threads : available_cores()};
    if (auto fatal = document->commit(
            [&](const TextSink& sink) { return write_json(tree, sink, how); })) {
      if (!document->on_standard_output()) return fail(console, *fatal);
      // Lost on standard output, as a report is lost: status 3.
      if (console.errors) std::fputs(fatal->error.c_str(), console.errors);
      return ExitStatus::report_lost;
    }
  }
  return status;
}
// Reads the two data files into the record's two sets, with their cautions.
std::optional<Fatal> read_files(const std::vector<std::string>& files, const Console& console,
                                const FittingMethod& method, std::FILE* report,
                                RunRecord* record) {
  if (files.empty()) return fatal_error("Data file not given!\n");
  record->sets.resize(2);
  for (int k = 0; k < 2; ++k) {
    if (k == 1 && files.size() < 2) return fatal_error("\nOnly one data file given!\n");
    SetRecord& r = record->sets[static_cast<std::size_t>(k)];
    r.file = files[static_cast<std::size_t>(k)];
    int words_unread = 0;
    if (auto fatal = read_data_set(r.file.c_str(), k + 1, &r.set, report, &r.criterion_read,
                                   &words_unread))
      return fatal;
    // The echo has said that the criterion was replaced; standard error says
    // which file and what value.
    if (!(r.set.criterion == r.criterion_read) && console.errors)
      std::fprintf(console.errors, "tarnwick: %s\n",
                   criterion_replaced_text(r.file, static_cast<double>(r.criterion_read)).c_str());
    if (words_unread > 0)
      caution(console, method, words_unread_text(r.file, r.set.level_count, words_unread),
              &record->cautions);
  }
  record->pairs.resize(1);
  return std::nullopt;
}

// Reads the table's conditions into the record's sets, each at the
// criterion given, or at 0.5, or with a guess rate midway between it and 1.
std::optional<Fatal> read_conditions(const Options& options, std::FILE* report,
                                     RunRecord* record) {
  TableOptions asked = options.table_options;
  if (!options.criterion_given)
    asked.criterion = static_cast<float>(0.5 + 0.5 * options.model.guess);
  Table table;
  if (auto fatal = read_table(options.table->c_str(), asked, &table)) return fatal;
  if (table.conditions.size() < 2)
    return fatal_error(format_text("\nThe table \"%s\" has a single condition (\"%s\"): there "
                                   "is nothing to compare it with!\n",
                                   options.table->c_str(), table.conditions[0].name.c_str()));
  record->table = TableRecord{*options.table, table.rows, table.columns, options.reference};
  print_table_input(report, *options.table, table.rows, table.conditions.size());
  for (TableCondition& c : table.conditions) {
    SetRecord r;
    r.name = c.name;
    r.set = c.set;
    r.criterion_read = c.set.criterion;
    record->sets.push_back(std::move(r));
  }
  if (options.reference) {
    bool found = false;
    for (const SetRecord& r : record->sets) found = found || r.name == *options.reference;
    if (!found)
      return fatal_error(format_text("\nThe table \"%s\" has no condition \"%s\" to be the "
                                     "reference!\n",
                                     options.table->c_str(), options.reference->c_str()));
  }
  return std::nullopt;
}

// The comparisons of the run: of two files, set 2 against set 1; of a
// table, every pair in the table's order (the later minus the earlier), or
// each condition against the reference.
std::vector<PairRecord> pairs_of(const RunRecord& record,
                                 const std::optional<std::string>& reference) {
  std::vector<PairRecord> pairs;
  const int n = static_cast<int>(record.sets.size());
  if (!record.table) return {PairRecord{0, 1, {}, {}}};
  if (reference) {
    int r = 0;
    while (record.sets[static_cast<std::size_t>(r)].name != *reference) ++r;
    for (int k = 0; k < n; ++k)
      if (k != r) pairs.push_back(PairRecord{r, k, {}, {}});
    return pairs;
  }
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) pairs.push_back(PairRecord{i, j, {}, {}});
  return pairs;
}

// What the report calls data set (or condition) k.
std::string subject_of(const RunRecord& record, std::size_t k) {
  if (!record.table) return format_text("DATA SET %d", static_cast<int>(k) + 1);
  return format_text("CONDITION %d (%s)", static_cast<int>(k) + 1, record.sets[k].name.c_str());
}
}  // namespace

ExitStatus run_tarnwick(int argc, const char* const* argv, std::FILE* out, std::FILE* errors) {
  const ParsedCommandLine command_line = parse_command_line(argc, argv);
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
  const Console console = console_of(report, out, errors, options.json.has_value());
  print_banner(report);
  if (command_line.fatal) return fail(console, *command_line.fatal);

  const FittingMethod& method = method_of(options.method);
  MethodSettings settings{options.model, bayes_model_of(options),
                          options.seed ? *options.seed : SEED, 0, options.threads};
  // The run's records, kept for the whole run.
  RunRecord record{};
  record.method = &method;
  record.seed = settings.seed;
  record.heading = method.heading(settings);
  print_method_heading(report, record.heading.title, record.heading.settings);
  std::optional<DocumentTarget> document;
  if (options.json)
    if (auto fatal = DocumentTarget::open(*options.json, &document)) return fail(console, *fatal);
  if (auto fatal = check_output_names(
          options.table ? std::vector<std::string>{*options.table} : options.operands,
          options.json))
    return fail(console, *fatal);

  const std::vector<std::string>& operands = options.operands;
  if (options.table) {
    if (auto fatal = read_conditions(options, report, &record))
      return fail(console, *fatal);
    // The conditions counted, none of their plot-data files may be the
    // table or the document.
    if (auto fatal = check_output_names({*options.table}, options.json,
                                        static_cast<int>(record.sets.size())))
      return fail(console, *fatal);
  } else {
    if (auto fatal = read_files(operands, console, method, report, &record))
      return fail(console, *fatal);
  }
  // The replication count follows the data files, or stands alone after a
  // table.
  if (options.table && operands.size() > 1)
    return fail(console, fatal_error(format_text(
                             "\nWith --table only a replication count follows the options; "
                             "\"%s\" is one argument too many!\n",
                             operands[1].c_str())));
  std::vector<std::string> counted = operands;
  if (options.table) counted.insert(counted.begin(), 2, std::string());
  if (auto fatal = settle_replications(counted, method, report, &settings.replications))
    return fail(console, *fatal);
  record.replications = settings.replications;
  record.replications_default = counted.size() != 3;
  if (method.replication_rule != ReplicationRule::none &&
      settings.replications < ADVISED_REPLICATIONS)
    record.cautions.push_back(CAUTION_FEW_REPLICATIONS);
  if (counted.size() > 3) caution(console, method, operands_ignored_text(counted), &record.cautions);
  for (std::size_t k = 1; k < record.sets.size(); ++k)
    if (record.sets[k].set.criterion != record.sets[0].set.criterion) {
      caution(console, method,
              different_criteria_text(static_cast<double>(record.sets[0].set.criterion),
                                      static_cast<double>(record.sets[k].set.criterion)),
              &record.cautions);
      break;
    }

  for (std::size_t k = 0; k < record.sets.size(); ++k) {
    SetRecord& r = record.sets[k];
    const int number = static_cast<int>(k) + 1;
    r.fit = method.fit(r.set, settings);
    r.fit.number = static_cast<int>(k);
    if (r.fit.no_fit)
      return fail(console,
                  fatal_error(no_fit_message(method.fit_words, number, *r.fit.no_fit),
                              r.file.empty() ? r.name : r.file));
    print_fit_results(report, method.results_heading, subject_of(record, k), r.set.criterion,
                      method.extended_report, r.fit);
    r.plot_file = plot_file_of(number);
    r.plot = write_plot_file(r.plot_file.c_str(), r.fit.curve);
    print_fit_notes(report, r.plot_file.c_str(), r.plot, r.fit);
    note_set_cautions(console, &r);
    for (const Advice& a : r.fit.advice)
      caution(console, method,
              advice_text(a, record.table ? set_subject(true, number, r.name)
                                          : set_subject(false, number, r.file)),
              &r.cautions);
  }
  record.pairs = pairs_of(record, options.reference);
  if (!record.table) {
    estimate_differences(record.sets[0].fit, record.sets[1].fit, record.pairs[0].differences);
    print_differences(report, record.pairs[0].differences);
  }

  const bool bootstrap = method.comparison == ComparisonKind::bootstrap;
  if (bootstrap) print_bootstrap_starting(report);
  for (std::size_t k = 0; k < record.sets.size(); ++k)
    if (!record.sets[k].fit.simulable)
      return fail(console, fatal_error(not_simulable_message(static_cast<int>(k) + 1),
                                       record.sets[k].file.empty() ? record.sets[k].name
                                                                   : record.sets[k].file));
  if (bootstrap) print_bootstrapping(report);
  std::fflush(report);
  for (PairRecord& pair : record.pairs) {
    SetRecord& first = record.sets[static_cast<std::size_t>(pair.first)];
    SetRecord& second = record.sets[static_cast<std::size_t>(pair.second)];
    estimate_differences(first.fit, second.fit, pair.differences);
    // Each set keeps the spread of the first comparison it was part of.
    SetRecord* both[2] = {&first, &second};
    std::optional<Spread> kept[2][ESTIMATES];
    DocumentFields kept_replicates[2];
    for (int s = 0; s < 2; ++s) {
      std::copy(both[s]->fit.spread, both[s]->fit.spread + ESTIMATES, kept[s]);
      kept_replicates[s] = both[s]->fit.replicates;
    }
    {
      const ProgressLine progress(errors, settings.replications);
      pair.comparison =
          method.compare(first.set, second.set, &first.fit, &second.fit, settings,
                         progress.callback());
    }
    for (int s = 0; s < 2; ++s)
      if (kept[s][THRESHOLD]) {
        std::copy(kept[s], kept[s] + ESTIMATES, both[s]->fit.spread);
        both[s]->fit.replicates = std::move(kept_replicates[s]);
      }
    if (pair.comparison.status != Comparison::Status::complete)
      return fail(console, fatal_error(abandoned_message(pair.comparison)));
    if (record.table)
      print_pair(report, first.name, second.name, pair.differences, pair.comparison);
    else
      print_comparison(report, pair.comparison);
    for (const Advice& a : pair.comparison.advice)
      caution(console, method,
              advice_text(a, record.table ? format_text("the comparison \"%s\" - \"%s\"",
                                                        second.name.c_str(), first.name.c_str())
                                          : std::string()),
              &record.cautions);
  }
  if (record.table || method.extended_report) print_condition_spreads(report, record.sets, !bootstrap);
  // The methods' own records (a posterior's grid) are not needed to write
  // the document: their memory is given back first.  The maximum-likelihood
  // bootstrap's replicates stay as long as the document's values that are
  // read from them.
  for (SetRecord& r : record.sets) r.fit.own.reset();
  return finish(console, document, record, settings);
}

int tarnwick_main(int argc, const char* const* argv) {
  ExitStatus status = run_tarnwick(argc, argv, stdout, stderr);
  // A report that could not be written (a full disk, a closed pipe) must
  // not end as a success.
  errno = 0;
  const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout);
  // A document lost on standard output has been said, with its reason.
  if (lost && status != ExitStatus::report_lost) {
    const int error = errno;
    // With --json - standard output holds the document in place of the report.
    const std::optional<std::string> json = parse_command_line(argc, argv).options.json;
    std::fprintf(stderr, "tarnwick: could not write the %s to standard output%s%s\n",
                 json && *json == "-" ? "results document" : "report", error ? ": " : "",
                 error ? std::strerror(error) : "");
    if (status != ExitStatus::fatal) status = ExitStatus::report_lost;
  }
  return static_cast<int>(status);
}

}  // namespace tarnwick
