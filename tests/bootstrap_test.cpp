// The parametric bootstrap of the differences, checked against a replicate
// loop written out again here from the generator and the fit alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "process_generator.h"
#include "bootstrap/binomial.h"
#include "bootstrap/bootstrap.h"
#include "numerics/percentile.h"
#include "bootstrap/uniform_random.h"
#include "input/data_set_reader.h"
#include "probit/normal.h"
#include "probit/probit_fit.h"
#include "program_runner.h"

using namespace tarnwick;

namespace {
constexpr std::int32_t SEED = 19961996;

DataSet read_set(const std::string& path) {
  DataSet set{};
  EXPECT_FALSE(read_data_set(path.c_str(), 1, &set, nullptr)) << path;
  return set;
}

FitOutcome fit(const DataSet& set) {
  FitOutcome outcome = empty_fit_outcome();
  probit_fit(set, &outcome);
  return outcome;
}

struct Results {
  BootstrapStatus status = BootstrapStatus::gave_up;
  int rejected = -1;
  float sd_threshold = -1, sd_inverse_gradient = -1, sd_gradient = -1;
  Interval threshold{-1, -1, -1, -1}, inverse_gradient{-1, -1, -1, -1},
      gradient{-1, -1, -1, -1};
};

// One call of bootstrap_differences, from the process generator's current
// state, with *shared as the record of the refits (updated to the record
// after the last refit).  Without a complete bootstrap the summary fields
// keep their -1.
Results bootstrap(const DataSet& set1, const ProbitLine& line1, FitOutcome* shared,
                  int replications, const DataSet& set2, const ProbitLine& line2) {
  const BootstrapResult b =
      bootstrap_differences(set1, line1, set2, line2, *shared, replications, process_uniform());
  *shared = b.record;
  Results r;
  r.status = b.status;
  r.rejected = b.rejected;
  if (b.status != BootstrapStatus::complete) return r;
  r.sd_threshold = b.summary.threshold.sd;
  r.threshold = b.summary.threshold.interval;
  r.sd_inverse_gradient = b.summary.inverse_gradient.sd;
  r.inverse_gradient = b.summary.inverse_gradient.interval;
  r.sd_gradient = b.summary.gradient.sd;
  r.gradient = b.summary.gradient.interval;
  return r;
}

bool same_bits(const Results& a, const Results& b) {
  return a.status == b.status && a.rejected == b.rejected &&
         std::memcmp(&a.sd_threshold, &b.sd_threshold, sizeof(float)) == 0 &&
         std::memcmp(&a.sd_inverse_gradient, &b.sd_inverse_gradient, sizeof(float)) == 0 &&
         std::memcmp(&a.sd_gradient, &b.sd_gradient, sizeof(float)) == 0 &&
         std::memcmp(&a.threshold, &b.threshold, sizeof(Interval)) == 0 &&
         std::memcmp(&a.inverse_gradient, &b.inverse_gradient, sizeof(Interval)) == 0 &&
         std::memcmp(&a.gradient, &b.gradient, sizeof(Interval)) == 0;
}

struct Differences {
  float threshold, inverse_gradient, gradient;
};

// The replicate loop written out from the description of the method: the
// fitted proportions of set 1, then of set 2; per replicate every level of
// set 1 drawn with binomial_variate in file order and refitted into the
// shared record, a rejected refit (status not 0, or chi-squared above 10
// times the level count) starting the replicate again; then set 2 the same
// way.  Counts the rejections by the set refitted and by their cause.
struct Replay {
  std::vector<Differences> accepted;
  int rejected_at_set1 = 0;
  int rejected_at_set2 = 0;
  int rejected_for_status = 0;
  int rejected_for_chi_squared = 0;
};

Replay replay(const DataSet& set1, const ProbitLine& line1, FitOutcome shared,
              int replications, const DataSet& set2, const ProbitLine& line2) {
  using ld = long double;
  float fitted1[NLEVEL], fitted2[NLEVEL];
  for (int i = 0; i < set1.level_count; ++i)
    fitted1[i] = normal_cdf(static_cast<float>(static_cast<ld>(line1.slope) * set1.levels[i] +
                                               line1.intercept));
  for (int j = 0; j < set2.level_count; ++j)
    fitted2[j] = normal_cdf(static_cast<float>(static_cast<ld>(line2.slope) * set2.levels[j] +
                                               line2.intercept));
  Replay result;
  const auto rejected = [&result, &shared](FitStatus status, int level_count) {
    if (status != FitStatus::converged) {
      ++result.rejected_for_status;
    } else if (shared.chi_squared > static_cast<float>(10 * level_count)) {
      ++result.rejected_for_chi_squared;
    } else {
      return false;
    }
    return true;
  };
  int positives[NLEVEL];
  while (static_cast<int>(result.accepted.size()) < replications) {
    for (int i = 0; i < set1.level_count; ++i)
      positives[i] = binomial_variate(fitted1[i], set1.trials[i]);
    const std::size_t n1 = static_cast<std::size_t>(set1.level_count);
    FitStatus status = probit_fit({set1.levels.data(), n1}, {set1.trials.data(), n1},
                                  {positives, n1}, set1.criterion, &shared);
    if (rejected(status, set1.level_count)) {
      ++result.rejected_at_set1;
      continue;
    }
    const float t1 = shared.threshold;
    const float u1 = shared.inverse_gradient;
    const float g1 = static_cast<float>(1.0L / u1);
    for (int j = 0; j < set2.level_count; ++j)
      positives[j] = binomial_variate(fitted2[j], set2.trials[j]);
    const std::size_t n2 = static_cast<std::size_t>(set2.level_count);
    status = probit_fit({set2.levels.data(), n2}, {set2.trials.data(), n2}, {positives, n2},
                        set2.criterion, &shared);
    if (rejected(status, set2.level_count)) {
      ++result.rejected_at_set2;
      continue;
    }
    result.accepted.push_back(Differences{
        static_cast<float>(static_cast<ld>(shared.threshold) - t1),
        static_cast<float>(static_cast<ld>(shared.inverse_gradient) - u1),
        static_cast<float>(1.0L / shared.inverse_gradient - g1)});
  }
  return result;
}

class Bootstrap : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline = read_set(example("baseline.txt"));
    adapted = read_set(example("adapted.txt"));
    small_a = read_set(fixture("bootstrap/small_a.txt"));
    small_b = read_set(fixture("bootstrap/small_b.txt"));
    criteria_a = read_set(fixture("bootstrap/criteria_a.txt"));
    criteria_b = read_set(fixture("bootstrap/criteria_b.txt"));
    large_a = read_set(fixture("bootstrap/large_a.txt"));
    large_b = read_set(fixture("bootstrap/large_b.txt"));
    huge = read_set(fixture("bootstrap/huge_trials.txt"));
  }
  DataSet baseline, adapted, small_a, small_b, criteria_a, criteria_b, large_a, large_b, huge;
};

// The same file twice: the point differences are exactly 0, but set 2 is
// simulated after set 1 from the continuing stream, so the bootstrap
// differences spread on both sides of 0.
TEST_F(Bootstrap, IdenticalSetsGiveZeroDifferencesThatTheBootstrapSpreads) {
  FitOutcome first = fit(baseline);
  const FitOutcome second = fit(baseline);
  EXPECT_EQ(second.threshold - first.threshold, 0.0f);
  EXPECT_EQ(second.inverse_gradient - first.inverse_gradient, 0.0f);

  seed_uniform(SEED);
  const Results r = bootstrap(baseline, first.line, &first, 1000, baseline, second.line);
  ASSERT_EQ(r.status, BootstrapStatus::complete);
  for (const Interval* i : {&r.threshold, &r.inverse_gradient, &r.gradient}) {
    EXPECT_LT(i->lower95, 0.0f);
    EXPECT_GT(i->upper95, 0.0f);
    EXPECT_LE(i->lower95, i->lower90);
    EXPECT_LE(i->upper90, i->upper95);
  }
  EXPECT_GT(r.sd_threshold, 0.0f);
  EXPECT_GT(r.sd_inverse_gradient, 0.0f);
  EXPECT_GT(r.sd_gradient, 0.0f);
}

TEST_F(Bootstrap, SameInputGivesIdenticalResults) {
  const FitOutcome outcome1 = fit(small_a), outcome2 = fit(small_b);
  Results runs[2];
  for (Results& r : runs) {
    FitOutcome shared = outcome1;
    seed_uniform(SEED);
    r = bootstrap(small_a, outcome1.line, &shared, 1000, small_b, outcome2.line);
  }
  ASSERT_EQ(runs[0].status, BootstrapStatus::complete);
  EXPECT_TRUE(same_bits(runs[0], runs[1]));
}

// The bootstrap's draws and refits in the order of the method, over the
// first replicates one call at a time (each call with one replication
// continues the stream and the shared record of the one before), and as
// whole summaries; and the rejections, at either set, counted alike.  The
// pairs: the examples; a fixture pair whose refits are rejected at either
// set; sets at the criteria 0.5 and 0.75, each to be refitted at its own;
// sets of 400 trials per level, drawn by BTPE at their middle levels; and a
// set of a billion trials per level against itself, whose refits'
// chi-squared, formed in single precision from sums of huge weights, often
// exceeds ten times the level count (some 2400 rejections in 1000
// replicates, each for its chi-squared).
TEST_F(Bootstrap, ReplicatesFollowTheOrderOfDrawsOfTheMethod) {
  struct Pair {
    const char* name;
    const DataSet* set1;
    const DataSet* set2;
  };
  const Pair pairs[] = {{"examples", &baseline, &adapted},
                        {"fixture pair", &small_a, &small_b},
                        {"different criteria", &criteria_a, &criteria_b},
                        {"400 trials per level", &large_a, &large_b},
                        {"a billion trials per level", &huge, &huge}};
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    if (pair.set1 == &criteria_a) {
      ASSERT_NE(pair.set1->criterion, pair.set2->criterion);
    }
    const FitOutcome outcome1 = fit(*pair.set1), outcome2 = fit(*pair.set2);
    ASSERT_EQ(outcome1.status, FitStatus::converged);
    ASSERT_EQ(outcome2.status, FitStatus::converged);

    constexpr int FIRST = 150;
    seed_uniform(SEED);
    const Replay expected =
        replay(*pair.set1, outcome1.line, outcome1, FIRST, *pair.set2, outcome2.line);
    seed_uniform(SEED);
    FitOutcome shared = outcome1;
    int rejected = 0;
    for (int k = 0; k < FIRST; ++k) {
      const Results r = bootstrap(*pair.set1, outcome1.line, &shared, 1, *pair.set2,
                                  outcome2.line);
      ASSERT_EQ(r.status, BootstrapStatus::complete);
      rejected += r.rejected;
      // With one replication every point is that replicate's difference and
      // every standard deviation is 0.
      const Differences& d = expected.accepted[k];
      const std::pair<const Interval*, float> rows[] = {
          {&r.threshold, d.threshold}, {&r.inverse_gradient, d.inverse_gradient},
          {&r.gradient, d.gradient}};
      for (const auto& [interval, difference] : rows) {
        EXPECT_EQ(interval->lower95, difference) << "replicate " << k;
        EXPECT_EQ(interval->upper95, difference) << "replicate " << k;
        EXPECT_EQ(interval->lower90, difference) << "replicate " << k;
        EXPECT_EQ(interval->upper90, difference) << "replicate " << k;
      }
      EXPECT_EQ(r.sd_threshold, 0.0f);
      EXPECT_EQ(r.sd_inverse_gradient, 0.0f);
      EXPECT_EQ(r.sd_gradient, 0.0f);
    }
    EXPECT_EQ(rejected, expected.rejected_at_set1 + expected.rejected_at_set2);
    if (pair.set1 == &small_a) {
      // The fixture pair is chosen so that both kinds of rejection occur
      // among the first replicates.
      EXPECT_GT(expected.rejected_at_set1, 0);
      EXPECT_GT(expected.rejected_at_set2, 0);
    }

    // The whole run of 1000 replicates against the summary of the replayed
    // differences.
    seed_uniform(SEED);
    Replay all = replay(*pair.set1, outcome1.line, outcome1, 1000, *pair.set2, outcome2.line);
    std::vector<float> threshold, inverse_gradient, gradient;
    for (const Differences& d : all.accepted) {
      threshold.push_back(d.threshold);
      inverse_gradient.push_back(d.inverse_gradient);
      gradient.push_back(d.gradient);
    }
    Results want;
    want.status = BootstrapStatus::complete;
    want.rejected = all.rejected_at_set1 + all.rejected_at_set2;
    want.sd_threshold = percentile_summary(1000, threshold.data(), &want.threshold);
    want.sd_inverse_gradient =
        percentile_summary(1000, inverse_gradient.data(), &want.inverse_gradient);
    want.sd_gradient = percentile_summary(1000, gradient.data(), &want.gradient);
    seed_uniform(SEED);
    shared = outcome1;
    const Results got =
        bootstrap(*pair.set1, outcome1.line, &shared, 1000, *pair.set2, outcome2.line);
    EXPECT_TRUE(same_bits(got, want))
        << "threshold sd " << got.sd_threshold << " vs " << want.sd_threshold << ", rejected "
        << got.rejected << " vs " << want.rejected;
    if (pair.set1 == &huge) {
      EXPECT_GT(all.rejected_for_chi_squared, 2000);
    }
  }
}

// Data that support no fit: a fitted line at probit -10 everywhere gives
// simulated sets without a positive response, whose refits have no
// estimate.  The bootstrap gives up after 1000 rejections, whether the
// failing set is the first (nothing accepted) or the second (set 1 accepted
// every time, no replicate complete), and writes no summary.
TEST_F(Bootstrap, GivesUpWhenTheRefitsKeepFailing) {
  DataSet hopeless = small_a;
  const ProbitLine nothing{-10.0f, 0.0f};
  const FitOutcome good = fit(small_a);
  for (const bool hopeless_first : {true, false}) {
    SCOPED_TRACE(hopeless_first ? "set 1 supports no fit" : "set 2 supports no fit");
    seed_uniform(SEED);
    FitOutcome shared = good;
    const Results r = hopeless_first
                          ? bootstrap(hopeless, nothing, &shared, 1000, small_b, fit(small_b).line)
                          : bootstrap(small_a, good.line, &shared, 1000, hopeless, nothing);
    EXPECT_EQ(r.status, BootstrapStatus::gave_up);
    EXPECT_EQ(r.rejected, 1000);
    EXPECT_EQ(r.sd_threshold, -1.0f);
    EXPECT_EQ(r.threshold.lower95, -1.0f);
    EXPECT_EQ(r.sd_gradient, -1.0f);
  }
}
// Levels near 2000 with up to 95 trials: the single-precision sums make most
// refits fail, about 400 for every one accepted.  The bootstrap carries on
// while more than one refit in 1000 is accepted, where a bound of 1000 plus
// 10 per accepted replicate would have given up, and it draws exactly what
// the replay of the method draws.
TEST_F(Bootstrap, CompletesWhileMoreThanOneRefitIn1000IsAccepted) {
  const DataSet few = read_set(fixture("bootstrap/few_accepted.txt"));
  // The initial fit itself is inadequate, but it has a line to simulate from.
  const FitOutcome outcome = fit(few);
  ASSERT_NE(outcome.status, FitStatus::no_estimate);
  constexpr int REPLICATIONS = 5;
  seed_uniform(SEED);
  const Replay expected = replay(few, outcome.line, outcome, REPLICATIONS, few, outcome.line);
  seed_uniform(SEED);
  FitOutcome shared = outcome;
  const Results r = bootstrap(few, outcome.line, &shared, REPLICATIONS, few, outcome.line);
  EXPECT_EQ(r.status, BootstrapStatus::complete);
  EXPECT_EQ(r.rejected, expected.rejected_at_set1 + expected.rejected_at_set2);
  EXPECT_GT(r.rejected, 1000 + 10 * REPLICATIONS);
  EXPECT_LT(r.rejected, 1000 * (REPLICATIONS + 1));
}

}  // namespace
