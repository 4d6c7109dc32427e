// The run: banner, seeding, the command line, both data sets, the
// replication count, the analysis and report of each set, the differences,
// and the bootstrap and its summary.
#include "driver/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <optional>

#include "analysis/ml_set_analysis.h"
#include "analysis/set_analysis.h"
#include "bootstrap/cores.h"
#include "bootstrap/bootstrap.h"
#include "bootstrap/uniform_random.h"
#include "driver/data_set_reader.h"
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
                                         Method method, std::FILE* out, int* replications) {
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
  if (method == Method::ml) {
    if (*replications > ML_MOST_REPLICATIONS)
      return fatal_error(format_text(
          "\nNumber of bootstrap replications > %d, the most that --method ml runs!\n",
          ML_MOST_REPLICATIONS));
  } else if (*replications > NBOOT) {
    return fatal_error(format_text(
        "\nNumber of bootstrap replications > %d.  Increase source code limit NBOOT.\n", NBOOT));
  }
  return std::nullopt;
}

// The messages of a maximum-likelihood fit that gives no threshold.
std::string no_fit_cause(const MlFit& fit, const MlModel& model, float criterion) {
  switch (fit.cause) {
    case MlCause::all_at_chance:
      return "every level is at or below the guess rate, so the likelihood has no finite "
             "maximum";
    case MlCause::all_at_top:
      return "every level has all its responses positive (above 1 - the lapse rate), so the "
             "likelihood has no finite maximum";
    case MlCause::separation:
      return "the levels are separated by a step, those on one side at or below the guess "
             "rate and those on the other at or above 1 - the lapse rate (all responses "
             "positive, with no lapse); one side may be empty, and only levels at the step "
             "itself lie in between, so the best fit is a step with no finite slope";
    case MlCause::no_trend:
      return "the data show no trend in the level (the same proportion at every level, or a "
             "single distinct level), so there is no threshold";
    case MlCause::criterion_outside:
      return format_text("the criterion %.4g is not strictly between the guess rate %.4g and "
                         "1 - the lapse rate, %.4g, so the function never reaches it",
                         static_cast<double>(criterion), model.guess, 1.0 - fit.lapse);
    case MlCause::none:
      break;
  }
  return fit.status == MlStatus::not_converged ? "the iteration did not converge"
                                               : "the data cannot be fitted";
}

// The threads for the maximum-likelihood bootstrap: as asked, or the cores
// this process may use, but no more than give each at least WORK_PER_THREAD
// levels to refit (some 0.5 ms of work, against some 50 us to start a
// thread), so that a small job does not pay for threads it cannot use.
int bootstrap_threads(const Options& options, int levels, int replications) {
  constexpr long long WORK_PER_THREAD = 1000;
  const int asked = options.threads ? *options.threads : available_cores();
  const long long work = static_cast<long long>(levels) * replications;
  const long long useful = std::max(1LL, work / WORK_PER_THREAD);
  return static_cast<int>(std::min<long long>(asked, useful));
}

// What the run has settled before the analysis.
struct Settled {
  const Options& options;
  const Console& console;
  std::FILE* report;
  std::FILE* errors;
  std::optional<DocumentTarget>* document;
  RunRecord* record;
  int replications;
};

ExitStatus run_classic(const Settled& s);
ExitStatus run_ml(const Settled& s);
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
  if (options.method == Method::ml) print_ml_method(report, options.model);
  std::optional<DocumentTarget> document;
  if (options.json)
    if (auto fatal = DocumentTarget::open(*options.json, &document)) return fail(console, *fatal);
  if (auto fatal = check_output_names(options.operands, options.json)) return fail(console, *fatal);

  const std::vector<std::string>& files = options.operands;
  RunRecord record{};
  record.method = options.method;
  record.model = &options.model;
  record.seed = options.seed ? *options.seed : SEED;
  if (files.empty()) return fail(console, fatal_error("Data file not given!\n"));
  record.sets[0].file = files[0];
  if (auto fatal = read_data_set(files[0].c_str(), 1, &set1, report, &record.sets[0].criterion_read))
    return fail(console, *fatal);
  if (files.size() < 2) return fail(console, fatal_error("\nOnly one data file given!\n"));
  record.sets[1].file = files[1];
  if (auto fatal = read_data_set(files[1].c_str(), 2, &set2, report, &record.sets[1].criterion_read))
    return fail(console, *fatal);
  int replications = 0;
  if (auto fatal = settle_replications(files, options.method, report, &replications))
    return fail(console, *fatal);
  record.replications = replications;
  record.replications_default = files.size() != 3;
  if (replications < ADVISED_REPLICATIONS)
    record.cautions.push_back("fewer than 1000 bootstrap replications: the result is approximate");
  record.sets[0].set = &set1;
  record.sets[1].set = &set2;

  const Settled settled{options, console, report, errors, &document, &record, replications};
  return options.method == Method::ml ? run_ml(settled) : run_classic(settled);
}

namespace {
// The exit status of a complete run, with its document written.
ExitStatus finish(const Settled& s) {
  RunRecord& record = *s.record;
  const ExitStatus status =
      record.sets[0].plot == PlotStatus::written && record.sets[1].plot == PlotStatus::written
          ? ExitStatus::complete
          : ExitStatus::plot_failed;
  if (*s.document) {
    record.exit_status = static_cast<int>(status);
    if (auto fatal = (*s.document)->commit(results_document(record)))
      return fail(s.console, *fatal);
  }
  return status;
}

// The cautions of a data set that the record lists, besides those of the
// fit: a criterion replaced, and a plot-data file not written (said on
// standard error too).
void note_set_cautions(const Console& console, const DataSet& set, SetRecord* record,
                       Degeneracy degeneracy, bool inadequate) {
  if (!(set.criterion == record->criterion_read)) record->cautions.push_back(CRITERION_REPLACED);
  if (degeneracy != Degeneracy::none) record->cautions.push_back(CAUTION_DEGENERATE);
  if (inadequate) record->cautions.push_back(CAUTION_INADEQUATE);
  if (record->plot != PlotStatus::written) {
    const std::string caution =
        format_text("%s \"%s\"", CAUTION_PLOT_FILE, record->plot_file.c_str());
    record->cautions.push_back(caution);
    if (console.copy_fatal) std::fprintf(console.errors, "tarnwick: %s!\n", caution.c_str());
  }
}

const char* plot_file_of(int set_number) {
  return PLOT_FILE_NAMES[set_number - 1];
}

ExitStatus run_classic(const Settled& s) {
  RunRecord& record = *s.record;
  std::FILE* const report = s.report;
  Drand48 uniform = drand48_seeded(record.seed);
  SetAnalysis analyses[2];
  const DataSet* sets[2] = {&set1, &set2};
  for (int k = 0; k < 2; ++k) {
    SetRecord& r = record.sets[k];
    analyses[k] = analyse_set(*sets[k]);
    r.analysis = &analyses[k];
    print_fit_results(report, k + 1, *sets[k], analyses[k]);
    r.plot_file = plot_file_of(k + 1);
    r.plot = write_plot_file(r.plot_file.c_str(), analyses[k].curve);
    print_fit_notes(report, r.plot_file.c_str(), r.plot, analyses[k]);
    note_set_cautions(s.console, *sets[k], &r, analyses[k].degeneracy,
                      analyses[k].outcome.status != FitStatus::converged);
  }
  record.differences = differences(analyses[0].estimates, analyses[1].estimates);
  print_differences(report, record.differences);

  print_bootstrap_starting(report);
  for (int k = 0; k < 2; ++k)
    if (analyses[k].outcome.status == FitStatus::no_estimate)
      return fail(s.console, fatal_error(format_text("\nNo bootstrap: data set %d has no fitted "
                                                     "psychometric function to simulate from!\n",
                                                     k + 1),
                                         record.sets[k].file));
  print_bootstrapping(report);
  std::fflush(report);
  BootstrapResult bootstrap;
  {
    const ProgressLine progress(s.errors, s.replications);
    bootstrap = bootstrap_differences(set1, analyses[0].outcome.line, set2,
                                      analyses[1].outcome.line, analyses[0].outcome,
                                      s.replications, &uniform, progress.callback(),
                                      s.options.threads ? *s.options.threads : available_cores());
  }
  if (bootstrap.status != BootstrapStatus::complete)
    return fail(s.console, fatal_error(format_text(
                               "\nBootstrap abandoned: the refits of the simulated data kept "
                               "failing (%d replicates rejected)!\n"
                               "No standard deviations or confidence intervals can be given for "
                               "these data.\n",
                               bootstrap.rejected)));
  print_bootstrap_summary(report, s.replications, bootstrap.summary);
  record.bootstrap = &bootstrap;
  return finish(s);
}

ExitStatus run_ml(const Settled& s) {
  RunRecord& record = *s.record;
  std::FILE* const report = s.report;
  const MlModel& model = s.options.model;
  MlSetAnalysis analyses[2];
  const DataSet* sets[2] = {&set1, &set2};
  for (int k = 0; k < 2; ++k) {
    SetRecord& r = record.sets[k];
    analyses[k] = analyse_set_ml(*sets[k], model);
    r.ml_analysis = &analyses[k];
    const MlFit& fit = analyses[k].fit;
    if (fit.status != MlStatus::converged)
      return fail(s.console,
                  fatal_error(format_text("\nNo maximum-likelihood fit of data set %d: %s!\n",
                                          k + 1,
                                          no_fit_cause(fit, model, sets[k]->criterion).c_str()),
                              r.file));
    print_ml_fit_results(report, k + 1, *sets[k], analyses[k], model);
    r.plot_file = plot_file_of(k + 1);
    r.plot = write_plot_file(r.plot_file.c_str(), analyses[k].curve);
    print_ml_fit_notes(report, r.plot_file.c_str(), r.plot, analyses[k]);
    note_set_cautions(s.console, *sets[k], &r, analyses[k].degeneracy, false);
  }
  const MlFit& fit1 = analyses[0].fit;
  const MlFit& fit2 = analyses[1].fit;
  record.ml_differences[0] = fit2.threshold - fit1.threshold;
  record.ml_differences[1] = fit2.gradient - fit1.gradient;
  record.ml_differences[2] = fit2.inverse_gradient - fit1.inverse_gradient;
  print_ml_differences(report, record.ml_differences[0], record.ml_differences[1],
                       record.ml_differences[2]);

  print_bootstrap_starting(report);
  print_bootstrapping(report);
  std::fflush(report);
  auto span_of = [](const DataSet& set) {
    const std::size_t n = static_cast<std::size_t>(set.level_count);
    return std::pair{std::span<const float>(set.levels.data(), n),
                     std::span<const int>(set.trials.data(), n)};
  };
  const auto [levels1, trials1] = span_of(set1);
  const auto [levels2, trials2] = span_of(set2);
  const MlBootstrapSet boot1{levels1, trials1, set1.criterion, fit1};
  const MlBootstrapSet boot2{levels2, trials2, set2.criterion, fit2};
  const int threads =
      bootstrap_threads(s.options, set1.level_count + set2.level_count, s.replications);
  MlBootstrapResult bootstrap;
  {
    const ProgressLine progress(s.errors, s.replications);
    bootstrap = ml_bootstrap(boot1, boot2, model, s.replications,
                             static_cast<std::uint64_t>(record.seed), threads,
                             progress.callback());
  }
  if (bootstrap.no_estimate == bootstrap.replications)
    return fail(s.console,
                fatal_error(format_text(
                    "\nBootstrap abandoned: none of the %d replicates had a finite estimate "
                    "in both refits!\n"
                    "No standard deviations or confidence intervals can be given for these "
                    "data.\n",
                    bootstrap.replications)));
  print_ml_bootstrap_summary(report, bootstrap);
  record.ml_bootstrap = &bootstrap;
  return finish(s);
}
}  // namespace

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
