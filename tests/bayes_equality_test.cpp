// The Bayes factors of equal thresholds and widths (bayes/bayes_equality.h)
// against a brute-force quadrature of the two models' evidences in numpy
// (reference/bayes_equality_reference.py: plain regular grids over the
// threshold, the width and the lapse rate, nothing shared with the grid
// here), for two conditions that differ, a condition against itself, and a
// free lapse rate; the prior of the threshold that the priors imply
// against its closed form where m's prior is flat; and the factors' symmetry
// in the conditions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bayes/bayes_equality.h"
#include "bayes/bayes_fit.h"
#include "reference_data.h"

using namespace tarnwick;

namespace {

const std::string REFERENCE = TARNWICK_REFERENCE_DIR;

BayesFit fit_file(const std::string& name, bool fit_lapse) {
  const CountsFile f = read_counts_file(REFERENCE + "/data/" + name + ".txt");
  BayesModel model;
  model.guess = 0.5;
  model.fit_lapse = fit_lapse;
  model.lapse = 0.0;
  model.fit_eta = false;
  BayesSettings settings;
  settings.figure_views = false;
  return bayes_fit(f.levels, f.trials, f.positives, f.criterion, model, settings);
}

double reference(const std::string& case_name, const std::string& test) {
  for (const auto& row : read_csv(REFERENCE + "/bayes_equality_expected.csv"))
    if (row.at("case") == case_name && row.at("test") == test)
      return std::stod(row.at("log10_bayes_factor"));
  ADD_FAILURE() << "no reference row " << case_name << " " << test;
  return NAN;
}

TEST(BayesEquality, FactorsMatchTheBruteForceQuadrature) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
    bool fit_lapse;
    double tolerance;  // of log10 BF of the thresholds (of the widths': 0.005)
  };
  // Where the thresholds differ (log10 BF -2.2) the integrand lies in the
  // posteriors' outer 0.5 % tails, which the grid's marginals hold to some
  // 10 % (A's mass above -1.9: 0.00297 against the quadrature's 0.00331):
  // log10 BF to 0.04.  Where they agree, in the bulk, to 0.001.
  const Case cases[] = {
      {"a_b_fixed_lapse", "afc2_observer_a", "afc2_observer_b", false, 0.05},
      {"a_a_fixed_lapse", "afc2_observer_a", "afc2_observer_a", false, 0.005},
      {"a_b_free_lapse", "afc2_observer_a", "afc2_observer_b", true, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BayesFit a = fit_file(c.first, c.fit_lapse), b = fit_file(c.second, c.fit_lapse);
    ASSERT_EQ(a.status, BayesStatus::ok);
    ASSERT_EQ(b.status, BayesStatus::ok);
    const BayesFit* fits[2] = {&a, &b};
    for (const auto& [parameter, test] :
         {std::pair{EqualParameter::threshold, "thresholds"}, std::pair{EqualParameter::width, "widths"}}) {
      SCOPED_TRACE(test);
      const BayesEquality e = bayes_equality(fits, parameter);
      ASSERT_TRUE(e.made);
      EXPECT_NEAR(e.log10_bayes_factor, reference(c.name, test),
                  parameter == EqualParameter::threshold ? c.tolerance : 0.005);
      EXPECT_NEAR(e.probability_equal, 1.0 / (1.0 + std::pow(10.0, -e.log10_bayes_factor)), 1e-12);
      // The factor does not depend on the order of the conditions.
      const BayesFit* swapped[2] = {&b, &a};
      EXPECT_NEAR(bayes_equality(swapped, parameter).log10_bayes_factor, e.log10_bayes_factor, 1e-9);
    }
  }
}

// With fixed rates the threshold is m + w k, and where every shift w k
// keeps t - w k on the plateau of m's prior, the density of t is that of m
// there, 1 / (1.5 s) (the plateau of length s and two raised-cosine flanks
// of s / 2, each holding half its length).  Beyond the support of m shifted
// by every w k it is 0.
TEST(BayesEquality, ThresholdPriorIsTheMidpointsOnItsPlateau) {
  const BayesFit a = fit_file("afc2_observer_a", false);
  ASSERT_EQ(a.status, BayesStatus::ok);
  const double s = a.priors.spread;
  // For 2AFC at 0.75 k = 0: t = m.
  EXPECT_NEAR(threshold_prior_density(a, a.priors.low + 0.5 * s), 1.0 / (1.5 * s), 1e-4);
  EXPECT_EQ(threshold_prior_density(a, a.priors.midpoint_high + 0.01), 0.0);
  EXPECT_EQ(threshold_prior_density(a, a.priors.midpoint_low - 0.01), 0.0);
  // With a free lapse rate the density integrates to the share of the
  // prior in which the criterion is reached: for 2AFC at 0.75, lapse < 0.25,
  // of Beta(1, 10) on [0, 0.5]: (1 - 0.75^10) / (1 - 0.5^10).
  const BayesFit free = fit_file("afc2_observer_a", true);
  ASSERT_EQ(free.status, BayesStatus::ok);
  const double low = free.priors.midpoint_low - 3 * free.priors.width_high;
  const double high = free.priors.midpoint_high + 3 * free.priors.width_high;
  const int n = 4000;
  double integral = 0;
  for (int i = 0; i < n; ++i) integral += threshold_prior_density(free, low + (i + 0.5) * (high - low) / n);
  integral *= (high - low) / n;
  EXPECT_NEAR(integral, (1 - std::pow(0.75, 10)) / (1 - std::pow(0.5, 10)), 2e-3);
}

}  // namespace
