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

Console console_of(std::FILE* out, std::FILE* errors) {
  const int descriptor = fileno(out);
  return Console{out, errors, errors && !(descriptor >= 0 && isatty(descriptor))};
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

// The block of one data set: its results, its plot-data file and its notes.
PlotStatus report_set(const Console& console, int set_number, const DataSet& set,
                      const SetAnalysis& analysis) {
  print_fit_results(console.report, set_number, set, analysis);
  char plot_file_name[] = "fitted_curve1.txt";
  plot_file_name[12] = static_cast<char>('0' + set_number);
  const PlotStatus plot = write_plot_file(plot_file_name, analysis.curve);
  print_fit_notes(console.report, plot_file_name, plot, analysis);
  if (plot != PlotStatus::written && console.copy_fatal)
    std::fprintf(console.errors, "tarnwick: could not write plot data file \"%s\"!\n",
                 plot_file_name);
  return plot;
}
}  // namespace

ExitStatus run_tarnwick(int argc, const char* const* argv, std::FILE* out, std::FILE* errors) {
  const ParsedCommandLine command_line = parse_command_line(argc, argv);
  const Options& options = command_line.options;
  if (options.help || options.version) {
    std::fputs(options.help ? usage_text() : "tarnwick 1.0\n", out);
    return ExitStatus::complete;
  }
  const Console console = console_of(out, errors);
  print_banner(out);
  Drand48 uniform = drand48_seeded(SEED);
  if (command_line.fatal) return fail(console, *command_line.fatal);

  const std::vector<std::string>& files = options.operands;
  if (files.empty()) return fail(console, fatal_error("Data file not given!\n"));
  if (auto fatal = read_data_set(files[0].c_str(), 1, &set1, out)) return fail(console, *fatal);
  if (files.size() < 2) return fail(console, fatal_error("\nOnly one data file given!\n"));
  if (auto fatal = read_data_set(files[1].c_str(), 2, &set2, out)) return fail(console, *fatal);
  int replications = 0;
  if (auto fatal = settle_replications(files, out, &replications)) return fail(console, *fatal);

  const SetAnalysis analysis1 = analyse_set(set1);
  const PlotStatus plot1 = report_set(console, 1, set1, analysis1);
  const SetAnalysis analysis2 = analyse_set(set2);
  const PlotStatus plot2 = report_set(console, 2, set2, analysis2);
  print_differences(out, differences(analysis1.estimates, analysis2.estimates));

  print_bootstrap_starting(out);
  for (const auto& [k, analysis] : {std::pair{1, &analysis1}, std::pair{2, &analysis2}})
    if (analysis->outcome.status == FitStatus::no_estimate)
      return fail(console, fatal_error(format_text("\nNo bootstrap: data set %d has no fitted "
                                                   "psychometric function to simulate from!\n",
                                                   k),
                                       files[static_cast<std::size_t>(k - 1)]));
  print_bootstrapping(out);
  std::fflush(out);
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
  print_bootstrap_summary(out, replications, bootstrap.summary);
  return plot1 == PlotStatus::written && plot2 == PlotStatus::written ? ExitStatus::complete
                                                                      : ExitStatus::plot_failed;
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
