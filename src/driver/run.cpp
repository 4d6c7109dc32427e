// The run: banner, seeding, both data sets, the replication count, both
// fits with their report, the differences and the bootstrap summary.
#include "driver/run.h"

#include "bootstrap/bootstrap.h"
#include "bootstrap/uniform_random.h"
#include "driver/data_set.h"
#include "driver/number_scan.h"
#include "driver/report.h"

namespace {
constexpr std::int32_t SEED = 19961996;
constexpr int DEFAULT_REPLICATIONS = 1000;
// Fewer replications than this give approximate intervals.
constexpr int ADVISED_REPLICATIONS = 1000;

// The run's records, kept for the whole run.
DataSet set1;
DataSet set2;
}  // namespace

int run_tarnwick(int argc, const char* const* argv, std::FILE* out) {
  print_banner(out);
  seed_uniform(SEED);

  if (argc < 2) {
    std::fputs("Data file not given!\n", out);
    return EXIT_FATAL;
  }
  if (read_data_set(argv[1], 1, &set1, out) != READ_OK) return EXIT_FATAL;
  if (argc < 3) {
    std::fputs("\nOnly one data file given!\n", out);
    return EXIT_FATAL;
  }
  if (read_data_set(argv[2], 2, &set2, out) != READ_OK) return EXIT_FATAL;

  int replications = DEFAULT_REPLICATIONS;
  if (argc == 4) {
    replications = parse_count(argv[3]);
  } else {
    std::fprintf(out, "Default number of bootstrap replications set to %d.\n",
                 DEFAULT_REPLICATIONS);
  }
  if (replications < ADVISED_REPLICATIONS)
    std::fputs(
        "\nNumber of bootstrap replications is less than 1000!\n"
        "Result will be approximate.  If possible, use 1000 instead.\n",
        out);
  if (replications > NBOOT) {
    std::fprintf(out,
                 "\nNumber of bootstrap replications > %d.  Increase source code limit NBOOT.\n",
                 NBOOT);
    return EXIT_FATAL;
  }
  if (replications < 1) {
    std::fputs("\nNumber of bootstrap replications must be at least 1!\n", out);
    return EXIT_FATAL;
  }

  FitOutcome outcome1 = empty_fit_outcome();
  FitOutcome outcome2 = empty_fit_outcome();
  PrintedEstimates printed1{}, printed2{};
  int status = EXIT_COMPLETE;
  if (report_fit(1, set1, &outcome1, &printed1, out) != PLOT_WRITTEN) status = EXIT_PLOT_FAILED;
  if (report_fit(2, set2, &outcome2, &printed2, out) != PLOT_WRITTEN) status = EXIT_PLOT_FAILED;
  report_differences(printed1, printed2, out);

  std::fputs("\nBootstrap starting!\n", out);
  for (int k = 1; k <= 2; ++k) {
    if ((k == 1 ? outcome1 : outcome2).status == FIT_NO_ESTIMATE) {
      std::fprintf(out,
                   "\nNo bootstrap: data set %d has no fitted psychometric function to "
                   "simulate from!\n",
                   k);
      return EXIT_FATAL;
    }
  }
  const ProbitLine line1 = outcome1.line;
  const ProbitLine line2 = outcome2.line;
  float sd_threshold = 0, sd_inverse_gradient = 0, sd_gradient = 0;
  Interval interval_threshold{}, interval_inverse_gradient{}, interval_gradient{};
  int rejected = 0;
  if (bootstrap_differences(set1, set1.criterion, line1, &outcome1, replications, set2,
                            set2.criterion, line2, &sd_threshold, &interval_threshold,
                            &sd_inverse_gradient, &interval_inverse_gradient, &sd_gradient,
                            &interval_gradient, out, &rejected) != BOOTSTRAP_OK) {
    std::fprintf(out,
                 "\nBootstrap abandoned: the refits of the simulated data kept failing "
                 "(%d replicates rejected)!\n"
                 "No standard deviations or confidence intervals can be given for these "
                 "data.\n",
                 rejected);
    return EXIT_FATAL;
  }
  report_bootstrap_summary(replications, sd_threshold, interval_threshold, sd_gradient,
                           interval_gradient, sd_inverse_gradient, interval_inverse_gradient,
                           out);
  return status;
}
