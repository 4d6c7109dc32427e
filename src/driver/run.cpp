// The run: banner, seeding, the command line, both data sets, the
// replication count, the analysis and report of each set, the differences,
// and the bootstrap and its summary.
#include "driver/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "analysis/set_analysis.h"
#include "bootstrap/bootstrap.h"
#include "bootstrap/uniform_random.h"
#include "driver/data_set_reader.h"
#include "driver/number_scan.h"
#include "driver/options.h"
#include "driver/plot_file.h"
#include "driver/progress.h"
#include "driver/report.h"
#include "driver/results_document.h"
#include "driver/run_record.h"
#include "driver/text.h"
#include "records/limits.h"

namespace {
constexpr std::int32_t SEED = 19961996;
constexpr int DEFAULT_REPLICATIONS = 1000;
// Fewer replications than this give approximate intervals.
constexpr int ADVISED_REPLICATIONS = 1000;

// The run's records, kept for the whole run.
DataSet set1;
DataSet set2;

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

// The replication count from the operands after the two file names, with
// its announcement or warning; a fatal error for a count that cannot be
// run.
std::optional<Fatal> settle_replications(const std::vector<std::string>& operands,
                                         std::FILE* out, int* replications) {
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
  if (*replications > NBOOT)
    return fatal_error(format_text(
        "\nNumber of bootstrap replications > %d.  Increase source code limit NBOOT.\n", NBOOT));
  return std::nullopt;
}

// The block of one data set: its results, its plot-data file and its
// notes; the record gets the plot-data file and the cautions.
void report_set(const Console& console, int set_number, const DataSet& set,
                const SetAnalysis& analysis, SetRecord* record) {
  print_fit_results(console.report, set_number, set, analysis);
  record->plot_file = set_number == 1 ? "fitted_curve1.txt" : "fitted_curve2.txt";
  const char* plot_file_name = record->plot_file.c_str();
  record->plot = write_plot_file(plot_file_name, analysis.curve);
  print_fit_notes(console.report, plot_file_name, record->plot, analysis);

  if (!(set.criterion == record->criterion_read)) record->cautions.push_back(CRITERION_REPLACED);
  if (analysis.degeneracy != Degeneracy::none) record->cautions.push_back(CAUTION_DEGENERATE);
  if (analysis.outcome.status != FitStatus::converged)
    record->cautions.push_back(CAUTION_INADEQUATE);
  if (record->plot != PlotStatus::written) {
    const std::string caution =
        format_text("%s \"%s\"", CAUTION_PLOT_FILE, plot_file_name);
    record->cautions.push_back(caution);
    if (console.copy_fatal) std::fprintf(console.errors, "tarnwick: %s!\n", caution.c_str());
  }
}
}  // namespace

ExitStatus run_tarnwick(int argc, const char* const* argv, std::FILE* out, std::FILE* errors) {
  const ParsedCommandLine command_line = parse_command_line(argc, argv);
  const Options& options = command_line.options;
  if (options.help || options.version) {
    std::fputs(options.help ? usage_text() : "tarnwick 1.0\n", out);
    return ExitStatus::complete;
  }
  // With the document on standard output, the report goes nowhere.
  const Discard discard;
  const bool document_to_standard_output = options.json && *options.json == "-";
  std::FILE* const report = document_to_standard_output ? discard.file() : out;
  const Console console = console_of(report, out, errors, options.json.has_value());
  print_banner(report);
  Drand48 uniform = drand48_seeded(SEED);
  if (command_line.fatal) return fail(console, *command_line.fatal);
  std::optional<DocumentTarget> document;
  if (options.json)
    if (auto fatal = DocumentTarget::open(*options.json, &document)) return fail(console, *fatal);

  const std::vector<std::string>& files = options.operands;
  RunRecord record{};
  record.seed = SEED;
  if (files.empty()) return fail(console, fatal_error("Data file not given!\n"));
  record.sets[0].file = files[0];
  if (auto fatal = read_data_set(files[0].c_str(), 1, &set1, report, &record.sets[0].criterion_read))
    return fail(console, *fatal);
  if (files.size() < 2) return fail(console, fatal_error("\nOnly one data file given!\n"));
  record.sets[1].file = files[1];
  if (auto fatal = read_data_set(files[1].c_str(), 2, &set2, report, &record.sets[1].criterion_read))
    return fail(console, *fatal);
  int replications = 0;
  if (auto fatal = settle_replications(files, report, &replications)) return fail(console, *fatal);
  record.replications = replications;
  record.replications_default = files.size() != 3;
  if (replications < ADVISED_REPLICATIONS)
    record.cautions.push_back("fewer than 1000 bootstrap replications: the result is approximate");

  const SetAnalysis analysis1 = analyse_set(set1);
  record.sets[0].set = &set1;
  record.sets[0].analysis = &analysis1;
  report_set(console, 1, set1, analysis1, &record.sets[0]);
  const SetAnalysis analysis2 = analyse_set(set2);
  record.sets[1].set = &set2;
  record.sets[1].analysis = &analysis2;
  report_set(console, 2, set2, analysis2, &record.sets[1]);
  record.differences = differences(analysis1.estimates, analysis2.estimates);
  print_differences(report, record.differences);

  print_bootstrap_starting(report);
  for (const auto& [k, analysis] : {std::pair{1, &analysis1}, std::pair{2, &analysis2}})
    if (analysis->outcome.status == FitStatus::no_estimate)
      return fail(console, fatal_error(format_text("\nNo bootstrap: data set %d has no fitted "
                                                   "psychometric function to simulate from!\n",
                                                   k),
                                       files[static_cast<std::size_t>(k - 1)]));
  print_bootstrapping(report);
  std::fflush(report);
  BootstrapResult bootstrap;
  {
    const ProgressLine progress(errors, replications);
    bootstrap = bootstrap_differences(set1, analysis1.outcome.line, set2, analysis2.outcome.line,
                                      analysis1.outcome, replications, &uniform,
                                      progress.callback());
  }
  if (bootstrap.status != BootstrapStatus::complete)
    return fail(console, fatal_error(format_text(
                             "\nBootstrap abandoned: the refits of the simulated data kept "
                             "failing (%d replicates rejected)!\n"
                             "No standard deviations or confidence intervals can be given for "
                             "these data.\n",
                             bootstrap.rejected)));
  print_bootstrap_summary(report, replications, bootstrap.summary);
  const ExitStatus status =
      record.sets[0].plot == PlotStatus::written && record.sets[1].plot == PlotStatus::written
          ? ExitStatus::complete
          : ExitStatus::plot_failed;
  if (document) {
    record.bootstrap = &bootstrap;
    record.exit_status = static_cast<int>(status);
    if (auto fatal = document->commit(results_document(record))) return fail(console, *fatal);
  }
  return status;
}

int tarnwick_main(int argc, const char* const* argv) {
  ExitStatus status = run_tarnwick(argc, argv, stdout, stderr);
  // A report that could not be written (a full disk, a closed pipe) must
  // not end as a success.
  errno = 0;
  const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout);
  if (lost) {
    const int error = errno;
    std::fprintf(stderr, "tarnwick: could not write the report to standard output%s%s\n",
                 error ? ": " : "", error ? std::strerror(error) : "");
    if (status != ExitStatus::fatal) status = ExitStatus::report_lost;
  }
  return static_cast<int>(status);
}
