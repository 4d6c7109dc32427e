// The run: banner, seeding, the command line, both data sets, the
// replication count, the analysis and report of each set, the differences,
// and the bootstrap and its summary.
#include "driver/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "analysis/method.h"
#include "driver/data_set_reader.h"
#include "driver/json_text.h"
#include "driver/messages.h"
#include "driver/number_scan.h"
#include "driver/options.h"
#include "driver/output_file.h"
#include "driver/plot_file.h"
#include "driver/progress.h"
#include "driver/report.h"
#include "driver/results_document.h"
#include "driver/run_record.h"
#include "driver/text.h"
#include "driver/version.h"
#include "records/limits.h"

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
  if (console.copy_fatal) std::fputs(fatal.error.c_str(), console.errors);
  return ExitStatus::fatal;
}

// The method that --method names.
const FittingMethod& method_of(Method method) {
  return method == Method::ml ? ML_METHOD : CLASSIC_METHOD;
}

// The replication count from the operands after the two file names, with
// its announcement or warning; a fatal error for a count that the method
// cannot run.
std::optional<Fatal> settle_replications(const std::vector<std::string>& operands,
                                         const FittingMethod& method, std::FILE* out,
                                         int* replications) {
  *replications = DEFAULT_REPLICATIONS;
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
  if (method.advice_in_report) std::fprintf(console.report, "\nCAUTION: %s!\n", text.c_str());
  if (list) list->push_back(text);
}

const char* plot_file_of(int set_number) {
  return PLOT_FILE_NAMES[set_number - 1];
}

// The exit status of a complete run, with its document written.
ExitStatus finish(const Console& console, std::optional<DocumentTarget>& document,
                  RunRecord& record) {
  const ExitStatus status =
      record.sets[0].plot == PlotStatus::written && record.sets[1].plot == PlotStatus::written
          ? ExitStatus::complete
          : ExitStatus::plot_failed;
  if (document) {
    record.exit_status = static_cast<int>(status);
    if (auto fatal = document->commit(json_text(results_document(record))))
      return fail(console, *fatal);
  }
  return status;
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
  MethodSettings settings{options.model, options.seed ? *options.seed : SEED, 0, options.threads};
  // The run's records, kept for the whole run.
  RunRecord record{};
  record.method = &method;
  record.seed = settings.seed;
  record.heading = method.heading(settings);
  print_method_heading(report, record.heading.title, record.heading.settings);
  std::optional<DocumentTarget> document;
  if (options.json)
    if (auto fatal = DocumentTarget::open(*options.json, &document)) return fail(console, *fatal);
  if (auto fatal = check_output_names(options.operands, options.json)) return fail(console, *fatal);

  const std::vector<std::string>& files = options.operands;
  if (files.empty()) return fail(console, fatal_error("Data file not given!\n"));
  for (int k = 0; k < 2; ++k) {
    if (k == 1 && files.size() < 2)
      return fail(console, fatal_error("\nOnly one data file given!\n"));
    SetRecord& r = record.sets[k];
    r.file = files[static_cast<std::size_t>(k)];
    int words_unread = 0;
    if (auto fatal = read_data_set(r.file.c_str(), k + 1, &r.set, report, &r.criterion_read,
                                   &words_unread))
      return fail(console, *fatal);
    // The echo has said that the criterion was replaced; standard error says
    // which file and what value.
    if (!(r.set.criterion == r.criterion_read) && errors)
      std::fprintf(errors, "tarnwick: %s\n",
                   criterion_replaced_text(r.file, static_cast<double>(r.criterion_read)).c_str());
    if (words_unread > 0)
      caution(console, method, words_unread_text(r.file, r.set.level_count, words_unread),
              &record.cautions);
  }
  if (auto fatal = settle_replications(files, method, report, &settings.replications))
    return fail(console, *fatal);
  record.replications = settings.replications;
  record.replications_default = files.size() != 3;
  if (settings.replications < ADVISED_REPLICATIONS)
    record.cautions.push_back(CAUTION_FEW_REPLICATIONS);
  if (files.size() > 3) caution(console, method, operands_ignored_text(files), &record.cautions);
  if (record.sets[0].set.criterion != record.sets[1].set.criterion)
    caution(console, method,
            different_criteria_text(static_cast<double>(record.sets[0].set.criterion),
                                    static_cast<double>(record.sets[1].set.criterion)),
            &record.cautions);

  for (int k = 0; k < 2; ++k) {
    SetRecord& r = record.sets[k];
    r.fit = method.fit(r.set, settings);
    if (r.fit.no_fit)
      return fail(console, fatal_error(no_fit_message(method.fit_words, k + 1, *r.fit.no_fit),
                                       r.file));
    print_fit_results(report, k + 1, r.set.criterion, r.fit);
    r.plot_file = plot_file_of(k + 1);
    r.plot = write_plot_file(r.plot_file.c_str(), r.fit.curve);
    print_fit_notes(report, r.plot_file.c_str(), r.plot, r.fit);
    note_set_cautions(console, &r);
    for (const Advice& a : r.fit.advice)
      caution(console, method, advice_text(a, k + 1, r.file), &r.cautions);
  }
  estimate_differences(record.sets[0].fit, record.sets[1].fit, record.differences);
  print_differences(report, record.differences);

  print_bootstrap_starting(report);
  for (int k = 0; k < 2; ++k)
    if (!record.sets[k].fit.simulable)
      return fail(console, fatal_error(not_simulable_message(k + 1), record.sets[k].file));
  print_bootstrapping(report);
  std::fflush(report);
  {
    const ProgressLine progress(errors, settings.replications);
    record.comparison = method.compare(record.sets[0].set, record.sets[1].set,
                                       &record.sets[0].fit, &record.sets[1].fit, settings,
                                       progress.callback());
  }
  if (record.comparison.status != Comparison::Status::complete)
    return fail(console, fatal_error(abandoned_message(record.comparison)));
  print_comparison(report, record.comparison);
  for (const Advice& a : record.comparison.advice)
    caution(console, method, advice_text(a, 0, ""), &record.cautions);
  return finish(console, document, record);
}

int tarnwick_main(int argc, const char* const* argv) {
  ExitStatus status = run_tarnwick(argc, argv, stdout, stderr);
  // A report that could not be written (a full disk, a closed pipe) must
  // not end as a success.
  errno = 0;
  const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout);
  if (lost) {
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
