// The joint posterior of conditions with shared parameters
// (bayes/bayes_shared.h) on the default model (the lapse rate free, eta 0
// or free): its quantiles on the default common grid against one twice as
// fine in each shared axis, with the width, the lapse rate and both shared;
// sharing a parameter between a condition and its own copy; and conditions
// whose priors leave the shared axis no common support.  The quantiles
// against a brute force are checked through the program (joint_run_test).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bayes/bayes_fit.h"
#include "bayes/bayes_problem.h"
#include "bayes/bayes_shared.h"
#include "reference_data.h"

using namespace tarnwick;

namespace {

const std::string REFERENCE = TARNWICK_REFERENCE_DIR;

struct Condition {
  BayesProblem problem;
  BayesFit fit;
};

Condition condition_of(const std::string& name, const BayesModel& model) {
  const CountsFile f = read_counts_file(REFERENCE + "/data/" + name + ".txt");
  Condition c;
  BayesSettings settings;
  settings.figure_views = false;
  c.fit = bayes_fit(f.levels, f.trials, f.positives, f.criterion, model, settings);
  EXPECT_EQ(prepare_bayes_problem(f.levels, f.trials, f.positives, f.criterion, model, c.problem),
            BayesStatus::ok);
  return c;
}

BayesModel afc2_model() {
  BayesModel model;
  model.guess = 0.5;
  model.eta_mixture = true;
  return model;
}

double largest_move(const BayesEstimate& a, const BayesEstimate& b) {
  const CredibleSummary &x = a.interval, &y = b.interval;
  const double width = x.upper95 - x.lower95;
  return std::max({std::abs(x.median - y.median), std::abs(x.lower95 - y.lower95),
                   std::abs(x.upper95 - y.upper95)}) /
         width;
}

TEST(BayesShared, QuantilesHoldOnAGridTwiceAsFine) {
  const Condition a = condition_of("afc2_observer_a", afc2_model());
  const Condition b = condition_of("afc2_observer_b", afc2_model());
  const BayesProblem* problems[2] = {&a.problem, &b.problem};
  const BayesFit* fits[2] = {&a.fit, &b.fit};
  for (const unsigned shared : {unsigned{BAYES_SHARED_WIDTH}, unsigned{BAYES_SHARED_LAPSE},
                                BAYES_SHARED_WIDTH | BAYES_SHARED_LAPSE}) {
    SCOPED_TRACE(shared);
    const BayesSharedFit coarse = bayes_shared_fit(problems, fits, shared, 1);
    const BayesSharedFit fine = bayes_shared_fit(problems, fits, shared, 2, 2 * SHARED_WIDTH_NODES,
                                                 2 * SHARED_RATE_NODES);
    ASSERT_TRUE(coarse.made);
    ASSERT_TRUE(fine.made);
    for (std::size_t c = 0; c < 2; ++c)
      EXPECT_LT(largest_move(coarse.threshold[c], fine.threshold[c]), 0.005) << "threshold " << c;
    if (shared & BAYES_SHARED_WIDTH) {
      EXPECT_LT(largest_move(coarse.width, fine.width), 0.01);
    }
    if (shared & BAYES_SHARED_LAPSE) {
      EXPECT_LT(largest_move(coarse.lapse, fine.lapse), 0.02);
    }
    // Each shared threshold lies within the condition's own 95 % interval.
    for (std::size_t c = 0; c < 2; ++c) {
      const double t = coarse.threshold[c].interval.median;
      EXPECT_GT(t, fits[c]->threshold.interval.lower95);
      EXPECT_LT(t, fits[c]->threshold.interval.upper95);
    }
  }
}

// A condition and its copy share their width: the shared posterior is
// pi(w) L(w)^2, narrower than the condition's own pi(w) L(w), and the two
// thresholds are the same to the bit.
TEST(BayesShared, AConditionAndItsCopy) {
  const Condition a = condition_of("afc2_observer_a", afc2_model());
  const BayesProblem* problems[2] = {&a.problem, &a.problem};
  const BayesFit* fits[2] = {&a.fit, &a.fit};
  const BayesSharedFit s = bayes_shared_fit(problems, fits, BAYES_SHARED_WIDTH, 1);
  ASSERT_TRUE(s.made);
  EXPECT_EQ(s.threshold[0].interval.median, s.threshold[1].interval.median);
  EXPECT_EQ(s.threshold[0].interval.upper95, s.threshold[1].interval.upper95);
  EXPECT_LT(s.width.interval.upper95 - s.width.interval.lower95,
            a.fit.width.interval.upper95 - a.fit.width.interval.lower95);
}

// Too few conditions, or a shared parameter that is fixed, give no joint
// posterior.
TEST(BayesShared, NothingToShare) {
  BayesModel fixed = afc2_model();
  fixed.fit_lapse = false;
  const Condition a = condition_of("afc2_observer_a", fixed);
  const BayesProblem* problems[2] = {&a.problem, &a.problem};
  const BayesFit* fits[2] = {&a.fit, &a.fit};
  EXPECT_FALSE(bayes_shared_fit(problems, fits, BAYES_SHARED_LAPSE, 1).made);
  EXPECT_FALSE(bayes_shared_fit(std::span(problems, 1), std::span(fits, 1), BAYES_SHARED_WIDTH, 1).made);
}

}  // namespace
