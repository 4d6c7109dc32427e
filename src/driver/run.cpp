// The run: banner, seeding, both data sets, the replication count, the
// analysis and report of each set, the differences, and the bootstrap and
// its summary.
#include "driver/run.h"

#include <optional>

#include "analysis/set_analysis.h"
#include "bootstrap/bootstrap.h"
#include "bootstrap/uniform_random.h"
#include "driver/data_set_reader.h"
#include "driver/number_scan.h"
#include "driver/plot_file.h"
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

ExitStatus fail(std::FILE* out, const Fatal& fatal) {
  print_fatal(out, fatal);
  return ExitStatus::fatal;
}

// The replication count by the command-line table, with its announcement
// or warning; a fatal error for a count that cannot be run.
std::optional<Fatal> settle_replications(int argc, const char* const* argv, std::FILE* out,
                                         int* replications) {
  *replications = DEFAULT_REPLICATIONS;
  if (argc == 4)
    *replications = parse_count(argv[3]);
  else
    print_default_replications(out, DEFAULT_REPLICATIONS);
  if (*replications < ADVISED_REPLICATIONS) print_few_replications(out);
  if (*replications > NBOOT)
    return Fatal{format_text(
        "\nNumber of bootstrap replications > %d.  Increase source code limit NBOOT.\n", NBOOT)};
  if (*replications < 1) return Fatal{"\nNumber of bootstrap replications must be at least 1!\n"};
  return std::nullopt;
}

// The block of one data set: its results, its plot-data file and its notes.
PlotStatus report_set(std::FILE* out, int set_number, const DataSet& set,
                      const SetAnalysis& analysis) {
  print_fit_results(out, set_number, set, analysis);
  char plot_file_name[] = "fitted_curve1.txt";
  plot_file_name[12] = static_cast<char>('0' + set_number);
  const PlotStatus plot = write_plot_file(plot_file_name, analysis.curve);
  print_fit_notes(out, plot_file_name, plot, analysis.outcome);
  return plot;
}
}  // namespace

ExitStatus run_tarnwick(int argc, const char* const* argv, std::FILE* out) {
  print_banner(out);
  Drand48 uniform = drand48_seeded(SEED);

  if (argc < 2) return fail(out, Fatal{"Data file not given!\n"});
  if (auto fatal = read_data_set(argv[1], 1, &set1, out)) return fail(out, *fatal);
  if (argc < 3) return fail(out, Fatal{"\nOnly one data file given!\n"});
  if (auto fatal = read_data_set(argv[2], 2, &set2, out)) return fail(out, *fatal);
  int replications = 0;
  if (auto fatal = settle_replications(argc, argv, out, &replications)) return fail(out, *fatal);

  const SetAnalysis analysis1 = analyse_set(set1);
  const PlotStatus plot1 = report_set(out, 1, set1, analysis1);
  const SetAnalysis analysis2 = analyse_set(set2);
  const PlotStatus plot2 = report_set(out, 2, set2, analysis2);
  print_differences(out, differences(analysis1.estimates, analysis2.estimates));

  print_bootstrap_starting(out);
  for (const auto& [k, analysis] : {std::pair{1, &analysis1}, std::pair{2, &analysis2}})
    if (analysis->outcome.status == FitStatus::no_estimate)
      return fail(out, Fatal{format_text("\nNo bootstrap: data set %d has no fitted psychometric "
                                         "function to simulate from!\n",
                                         k)});
  print_bootstrapping(out);
  const BootstrapResult bootstrap =
      bootstrap_differences(set1, analysis1.outcome.line, set2, analysis2.outcome.line,
                            analysis1.outcome, replications, &uniform);
  if (bootstrap.status != BootstrapStatus::complete)
    return fail(out, Fatal{format_text(
                         "\nBootstrap abandoned: the refits of the simulated data kept failing "
                         "(%d replicates rejected)!\n"
                         "No standard deviations or confidence intervals can be given for "
                         "these data.\n",
                         bootstrap.rejected)});
  print_bootstrap_summary(out, replications, bootstrap.summary);
  return plot1 == PlotStatus::written && plot2 == PlotStatus::written ? ExitStatus::complete
                                                                      : ExitStatus::plot_failed;
}
