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
#include "program/run_state.h"
#include "records/limits.h"

namespace tarnwick {

namespace {
constexpr std::int32_t SEED = 19961996;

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
  if (console.ended) *console.ended = fatal;
  print_fatal(console.report, fatal);
  if (console.errors && (console.copy_fatal || fatal.error_tells_more))
    std::fputs(fatal.error.c_str(), console.errors);
  return ExitStatus::fatal;
}

// The plot-data files, written once the run is known to be complete; of a
// table, the files that an earlier run with more conditions left beyond
// this run's are removed where they are plot-data files (and named where
// they are not), so that none is taken for this run's.
void write_plot_files(Run& run) {
  if (!run.place.plot_files) return;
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
  if (run.pair_not_compared) status = ExitStatus::incomplete;
  for (const SetRecord& r : run.record.sets)
    if (r.no_estimate) status = ExitStatus::incomplete;
  if (run.document) {
    run.record.exit_status = static_cast<int>(status);
    const DocumentValue tree = results_document(run.record);
    const JsonWriting how{run.settings.threads};
    if (auto fatal = run.document->commit(
            [&](const TextSink& sink) { return write_json(tree, sink, how); })) {
      if (!run.document->on_standard_output()) return fail(run.console, *fatal);
      // Lost on standard output, as a report is lost: status 3.
      if (run.console.errors) std::fputs(fatal->error.c_str(), run.console.errors);
      return ExitStatus::report_lost;
    }
  }
  return status;
}

}  // namespace

ExitStatus run_command_line(const ParsedCommandLine& command_line, std::FILE* out,
                            std::FILE* errors, const RunPlace& place) {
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
  Run run{console_of(report, out, errors, options.json.has_value()), options, {}, nullptr, {}, {},
          {}, false, place, {}};
  run.console.ended = place.fatal;
  print_banner(report);
  if (command_line.fatal) return fail(run.console, *command_line.fatal);

  run.settings.seed = options.seed ? *options.seed : SEED;
  run.settings.threads = options.threads         ? *options.threads
                         : place.default_threads > 0 ? place.default_threads
                                                     : available_cores();
  run.settings.threshold_ratio = options.threshold_form != ThresholdForm::difference;
  run.record.threshold_form = options.threshold_form;
  run.settings.document = options.json.has_value() || place.document != nullptr;
  run.record.method = options.method;
  run.record.seed = run.settings.seed;
  run.record.heading = options.method->heading(options.model);
  print_method_heading(report, run.record.heading.title, run.record.heading.settings);
  if (place.document)
    run.document = DocumentTarget::to_text(place.document);
  else if (options.json)
    if (auto fatal = DocumentTarget::open(*options.json, &run.document))
      return fail(run.console, *fatal);
  if (place.plot_files)
    if (auto fatal = check_output_names(
            options.table ? std::vector<std::string>{*options.table} : options.operands,
            options.json))
      return fail(run.console, *fatal);

  if (auto fatal = read_inputs(run)) return fail(run.console, *fatal);
  run.settings.sets = static_cast<int>(run.record.sets.size());
  run.method = options.method->start(options.model, run.settings);
  using Step = std::optional<Fatal> (*)(Run&);
  for (const Step step :
       {fit_sets, make_pairs, simulate_sets, compare_pairs, model_jointly, group_observers})
    if (auto fatal = step(run)) return fail(run.console, *fatal);
  return finish(run);
}

ExitStatus run_tarnwick(int argc, const char* const* argv, std::FILE* out, std::FILE* errors) {
  return run_command_line(parse_command_line(argc, argv), out, errors, RunPlace{});
}

int tarnwick_main(int argc, const char* const* argv) {
  const ParsedCommandLine command_line = parse_command_line(argc, argv);
  ExitStatus status = run_command_line(command_line, stdout, stderr, RunPlace{});
  // A report that could not be written (a full disk, a closed pipe) must
  // not end as a success.
  errno = 0;
  const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout);
  // A document lost on standard output has been said, with its reason.
  if (lost && status != ExitStatus::report_lost) {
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
