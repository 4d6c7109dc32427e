// Two rules of the classic bootstrap, each checked on its own terms: a
// refit is accepted exactly when it converges with a chi-squared of at most
// 10 times its number of levels, and each set is refitted at its own
// criterion, so that the bootstrap's threshold differences spread about the
// estimated difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bootstrap/replicate.h"
#include "bootstrap/uniform_random.h"
#include "input/data_set_reader.h"
#include "probit/probit_fit.h"
#include "program_runner.h"
#include "program_test.h"

using namespace tarnwick;

namespace {
using Json = nlohmann::json;

DataSet rising_set(int trials) {
  DataSet set{};
  set.resize(5);
  set.criterion = 0.5f;
  for (int i = 0; i < 5; ++i) {
    set.levels[i] = 0.2f + 0.4f * static_cast<float>(i);
    const double p = 0.5 * std::erfc(-(1.5 * set.levels[i] - 1.5) / std::sqrt(2.0));
    set.trials[i] = trials;
    set.positives[i] = static_cast<int>(std::lround(trials * p));
  }
  return set;
}

using ClassicBootstrapRules = ProgramTest;

// Simulated sets refitted one after another, as the bootstrap does: each
// refit's verdict against its own status and chi-squared.  With 10^8 trials
// per level the single-precision chi-squared of the refits lies on both
// sides of the bound (and often between 10 times the degrees of freedom
// and 10 times the levels); with few trials many refits do not converge.
TEST_F(ClassicBootstrapRules, RefitIsAcceptedExactlyWhenItConvergesWithinTheChiSquaredBound) {
  struct Case {
    const char* what;
    DataSet set;
    bool bound_met;  // refits on both sides of the bound, and between 10 df and it
  };
  DataSet few{};
  ASSERT_FALSE(read_data_set(fixture("bootstrap/few_accepted.txt").c_str(), 1, &few, nullptr));
  const Case cases[] = {
      {"10^8 trials per level", rising_set(100000000), true},
      {"few accepted", few, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DataSet& set = c.set;
    FitOutcome outcome = empty_fit_outcome();
    probit_fit(set, &outcome);
    ASSERT_NE(outcome.status, FitStatus::no_estimate);
    SharedWork work;
    prepare_shared_work(set, outcome.line, &work);
    Drand48 uniform = drand48_seeded(19961996);
    FitOutcome record = outcome;
    const double bound = 10.0 * set.level_count;
    const double df_bound = 10.0 * (set.level_count - 2);
    int unconverged = 0, above = 0, between = 0, accepted = 0;
    for (int k = 0; k < 2000; ++k) {
      const bool accept = simulate_and_refit(set, work, &uniform, &record);
      const bool converged = record.status == FitStatus::converged;
      const double chi_squared = record.chi_squared;
      EXPECT_EQ(accept, converged && chi_squared <= bound)
          << "refit " << k << ": chi-squared " << chi_squared;
      accepted += accept;
      unconverged += !converged;
      if (converged && chi_squared > bound) ++above;
      if (converged && chi_squared > df_bound && chi_squared <= bound) ++between;
    }
    EXPECT_GT(accepted, 0);
    if (c.bound_met) {
      EXPECT_GT(above, 0);
      EXPECT_GT(between, 0);
    } else {
      EXPECT_GT(unconverged, 0);
    }
  }
}

// The same data at the criteria 0.5 and 0.75: the thresholds differ by
// 0.674 / gradient, many standard deviations of the bootstrap, and the
// replicates, each refitted at its set's criterion, spread about that.
TEST_F(ClassicBootstrapRules, EachSetIsRefittedAtItsOwnCriterion) {
  const std::string levels =
      "1.0 100 7\n2.0 100 22\n3.0 100 45\n4.0 100 70\n5.0 100 88\n6.0 100 97\n";
  write_file(path("half.txt"), "6 0.5\n" + levels);
  write_file(path("three_quarters.txt"), "6 0.75\n" + levels);
  const ProgramResult r = run({"--json", "-", "half.txt", "three_quarters.txt", "1000"});
  ASSERT_EQ(r.exit_status, 0) << r.errors;
  const Json d = Json::parse(r.output);
  const double estimate = d["differences"]["threshold"].get<double>();
  const double gradient = d["data_sets"][0]["fit"]["gradient"].get<double>();
  EXPECT_NEAR(estimate, 0.6744897 / gradient, 1e-4);
  const Json& summary = d["bootstrap"]["threshold"];
  const double sd = summary["sd"].get<double>();
  ASSERT_GT(sd, 0);
  EXPECT_GT(estimate, 4 * sd);
  // The interval holds the estimate and not 0; the median of the
  // replicates lies within a standard deviation of the estimate.
  EXPECT_LT(summary["ci95"][0].get<double>(), estimate);
  EXPECT_GT(summary["ci95"][1].get<double>(), estimate);
  EXPECT_GT(summary["ci95"][0].get<double>(), 0);
  std::vector<double> replicates = d["bootstrap"]["replicates"]["threshold"];
  ASSERT_EQ(replicates.size(), 1000u);
  std::nth_element(replicates.begin(), replicates.begin() + 500, replicates.end());
  EXPECT_NEAR(replicates[500], estimate, sd);
}
}  // namespace
