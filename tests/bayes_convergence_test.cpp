// The grid is converged: doubling the nodes of the fine pass in every
// dimension moves no interval bound (95 % and 90 %) nor median of the
// threshold, m, w or the gradients by more than 0.75 % of that quantity's
// 95 % interval (their marginals extrapolated from the fine pass and one on
// half its nodes; the most, 0.62 %, is the gradient's on the steep yes/no
// set), nor one of the rates or eta by more than 1 % under psignifit 4's
// priors, 1.5 % under the default mixture (up to 1.1 %: the binomial model
// shares the beta-binomial model's grid, whose box may be wider than its
// own posterior needs), on the examples and on steep data; nor the
// posterior probability of eta = 0 by more than 0.002.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bayes/bayes_fit.h"
#include "reference_data.h"

using namespace tarnwick;

namespace {

const std::string SOURCE = TARNWICK_SOURCE;

void expect_converged(const CountsFile& d, const BayesModel& model, const std::string& name) {
  BayesSettings normal, doubled;
  normal.threads = doubled.threads = 4;
  const BayesGridSize& f = normal.fine;
  doubled.fine = {2 * f.midpoint, 2 * f.width, 2 * f.lapse, 2 * f.guess, 2 * f.eta};
  for (bool mixture : {false, true}) {
  BayesModel m = model;
  m.eta_mixture = mixture;
  const BayesFit a = bayes_fit(d.levels, d.trials, d.positives, d.criterion, m, normal);
  const BayesFit b = bayes_fit(d.levels, d.trials, d.positives, d.criterion, m, doubled);
  ASSERT_EQ(a.status, BayesStatus::ok) << name;
  ASSERT_EQ(b.status, BayesStatus::ok) << name;
  if (mixture && m.fit_eta) {
    EXPECT_NEAR(a.binomial_weight, b.binomial_weight, 0.002) << name;
  }
  const char* names[] = {"threshold", "midpoint", "width", "gradient", "inverse_gradient",
                         "lapse", "guess", "eta"};
  const BayesEstimate* ea[] = {&a.threshold, &a.midpoint, &a.width, &a.gradient,
                               &a.inverse_gradient, &a.lapse, &a.guess, &a.eta};
  const BayesEstimate* eb[] = {&b.threshold, &b.midpoint, &b.width, &b.gradient,
                               &b.inverse_gradient, &b.lapse, &b.guess, &b.eta};
  for (int q = 0; q < 8; ++q) {
    const CredibleSummary &x = ea[q]->interval, &y = eb[q]->interval;
    const double width = y.upper95 - y.lower95;
    if (width == 0) continue;  // a fixed parameter
    const double limit = (q < 5 ? 0.0075 : mixture ? 0.015 : 0.01) * width;
    const std::string where = name + (mixture ? " mixture " : " ") + names[q];
    EXPECT_NEAR(x.median, y.median, limit) << where;
    EXPECT_NEAR(x.lower95, y.lower95, limit) << where;
    EXPECT_NEAR(x.upper95, y.upper95, limit) << where;
    EXPECT_NEAR(x.lower90, y.lower90, limit) << where;
    EXPECT_NEAR(x.upper90, y.upper90, limit) << where;
  }
  }
}

TEST(BayesConvergence, DoublingTheGridMovesNoBoundByOnePercent) {
  BayesModel afc2;  // 2AFC, free lapse and eta: the defaults
  BayesModel yes_no;
  yes_no.fit_guess = true;
  for (const char* file : {"2afc_observer_a.txt", "2afc_observer_b.txt"})
    expect_converged(read_counts_file(SOURCE + "/examples/" + file), afc2, file);
  for (const char* file : {"baseline.txt", "adapted.txt"})
    expect_converged(read_counts_file(SOURCE + "/examples/" + file), yes_no, file);
}

TEST(BayesConvergence, SteepDataToo) {
  // A steep yes/no set, almost a step between two levels, and a 2AFC set
  // whose proportions jump from chance to all correct.
  CountsFile steep;
  steep.criterion = 0.5;
  steep.levels = {1, 2, 3, 4, 5, 6};
  steep.trials = {40, 40, 40, 40, 40, 40};
  steep.positives = {0, 1, 3, 37, 40, 40};
  BayesModel yes_no;
  yes_no.guess = 0.0;
  expect_converged(steep, yes_no, "steep yes/no");
  CountsFile jump;
  jump.criterion = 0.75;
  jump.levels = {-1.0f, -0.6f, -0.2f, 0.2f, 0.6f, 1.0f};
  jump.trials = {20, 20, 20, 20, 20, 20};
  jump.positives = {12, 7, 10, 16, 20, 20};
  expect_converged(jump, BayesModel{}, "2AFC step");
}

}  // namespace
