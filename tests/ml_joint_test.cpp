// The joint fit of an observer's conditions and the tests that they
// differ: the likelihood-ratio statistics and log-likelihoods of the
// probit and logit models against R's glm (reference/ml_joint_tests.R) to
// 1e-8; the joint model with nothing shared against each condition's own
// fit; a shared fitted lapse rate against the profile over the lapse rate
// of the conditions' own fits, found here by golden-section search; and
// the bootstrap p-value the same on any number of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bootstrap/joint_test.h"
#include "ml/joint_model.h"
#include "ml/ml_fit.h"
#include "reference_data.h"

using namespace tarnwick;

namespace {

const std::string REFERENCE = TARNWICK_REFERENCE_DIR;

struct Observer {
  std::vector<CountsFile> files;
  std::vector<MlJointCondition> conditions;
  MlJointPoint start;
};

MlFit own_fit(const CountsFile& f, const MlModel& model) {
  return ml_fit(f.levels, f.trials, f.positives, model, f.criterion);
}

Observer observer_of(const std::vector<std::string>& names, const MlModel& model) {
  Observer o;
  for (const std::string& name : names) o.files.push_back(read_counts_file(REFERENCE + "/data/" + name + ".txt"));
  for (const CountsFile& f : o.files) {
    o.conditions.push_back(MlJointCondition{f.levels, f.trials, f.positives, f.criterion});
    const MlFit fit = own_fit(f, model);
    o.start.threshold.push_back(fit.threshold);
    o.start.slope.push_back(fit.slope);
    o.start.lapse.push_back(fit.lapse);
  }
  return o;
}

const std::vector<std::string>& case_names(const std::string& name) {
  static const std::vector<std::string> budworm{"budworm_male", "budworm_female"};
  static const std::vector<std::string> four{"joint_a", "joint_b", "joint_c", "joint_d"};
  return name == "budworm" ? budworm : four;
}

TEST(MlJointTest, StatisticsAndLikelihoodsAgreeWithNestedGlmFits) {
  const auto rows = read_csv(REFERENCE + "/ml_joint_tests.csv");
  ASSERT_EQ(rows.size(), 8u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.at("case") + " " + row.at("link") + " " + row.at("test"));
    MlModel model;
    model.sigmoid = row.at("link") == "probit" ? Sigmoid::probit : Sigmoid::logit;
    const Observer o = observer_of(case_names(row.at("case")), model);
    const unsigned shared = row.at("shared") == "width" ? ML_SHARED_SLOPE : 0u;
    const unsigned tested = row.at("test") == "thresholds" ? ML_SHARED_THRESHOLD : ML_SHARED_SLOPE;
    const MlJointFit separate = ml_joint_fit(o.conditions, model, shared, o.start);
    ASSERT_TRUE(separate.converged);
    const MlEqualityTest test =
        ml_equality_test(o.conditions, model, shared, tested, separate, 0, 1, 0, 1);
    ASSERT_TRUE(test.usable);
    EXPECT_NEAR(test.statistic, std::stod(row.at("statistic")), 1e-8);
    EXPECT_EQ(test.df, std::stoi(row.at("df")));
    EXPECT_NEAR(separate.log_likelihood, std::stod(row.at("separate_log_likelihood")), 1e-8);
    EXPECT_NEAR(test.equal.log_likelihood, std::stod(row.at("equal_log_likelihood")), 1e-8);
    // The criteria: the separate model has df parameters more.
    EXPECT_NEAR(test.aic[0] - test.aic[1], -test.statistic + 2.0 * test.df, 1e-9);
  }
}

TEST(MlJointTest, NothingSharedIsEachConditionsOwnFit) {
  for (const bool fit_lapse : {false, true}) {
    SCOPED_TRACE(fit_lapse ? "lapse fitted" : "lapse 0");
    MlModel model;
    model.sigmoid = Sigmoid::logit;
    model.fit_lapse = fit_lapse;
    const Observer o = observer_of(case_names("four"), model);
    MlJointPoint nudged = o.start;  // a start away from the maximum
    for (double& t : nudged.threshold) t += 0.3;
    for (double& b : nudged.slope) b *= 0.8;
    const MlJointFit joint = ml_joint_fit(o.conditions, model, 0, nudged);
    ASSERT_TRUE(joint.converged);
    double sum = 0;
    for (std::size_t c = 0; c < o.files.size(); ++c) {
      const MlFit own = own_fit(o.files[c], model);
      sum += own.log_likelihood;
      EXPECT_NEAR(joint.point.threshold[c], own.threshold, 1e-6);
      EXPECT_NEAR(joint.point.slope[c], own.slope, 1e-6);
      EXPECT_NEAR(joint.point.lapse[c], own.lapse, 1e-6);
    }
    EXPECT_NEAR(joint.log_likelihood, sum, 1e-8);
    EXPECT_EQ(joint.parameters, fit_lapse ? 12 : 8);
  }
}

TEST(MlJointTest, SharedLapseIsTheMaximumOfTheProfileOverTheLapse) {
  MlModel model;
  model.sigmoid = Sigmoid::probit;
  model.fit_lapse = true;
  const Observer o = observer_of({"yesno_lapse", "yesno_clean"}, model);
  const MlJointFit joint = ml_joint_fit(o.conditions, model, ML_SHARED_LAPSE, o.start);
  ASSERT_TRUE(joint.converged);
  EXPECT_EQ(joint.point.lapse[0], joint.point.lapse[1]);
  // The profile: each condition fitted alone at a fixed lapse rate.
  auto profile = [&](double l) {
    MlModel fixed = model;
    fixed.fit_lapse = false;
    fixed.lapse = l;
    double sum = 0;
    for (const CountsFile& f : o.files) sum += own_fit(f, fixed).log_likelihood;
    return sum;
  };
  double lo = 0.0, hi = ML_LAPSE_MAX;
  const double r = (std::sqrt(5.0) - 1) / 2;
  for (int k = 0; k < 80; ++k) {
    const double a = hi - r * (hi - lo), b = lo + r * (hi - lo);
    if (profile(a) < profile(b)) lo = a; else hi = b;
  }
  const double best = 0.5 * (lo + hi);
  const double at_best = std::fmax(profile(best), std::fmax(profile(0.0), profile(ML_LAPSE_MAX)));
  EXPECT_NEAR(joint.log_likelihood, at_best, 1e-7);
  if (best > 1e-6 && best < ML_LAPSE_MAX - 1e-6) {
    EXPECT_NEAR(joint.point.lapse[0], best, 1e-5);
  }
}

TEST(MlJointTest, BootstrapPValueIsTheSameOnAnyThreadsAndWithinItsRange) {
  MlModel model;
  model.sigmoid = Sigmoid::probit;
  const Observer o = observer_of(case_names("four"), model);
  const MlJointFit separate = ml_joint_fit(o.conditions, model, ML_SHARED_SLOPE, o.start);
  ASSERT_TRUE(separate.converged);
  const MlEqualityTest one =
      ml_equality_test(o.conditions, model, ML_SHARED_SLOPE, ML_SHARED_THRESHOLD, separate, 400, 7, 3, 1);
  const MlEqualityTest three =
      ml_equality_test(o.conditions, model, ML_SHARED_SLOPE, ML_SHARED_THRESHOLD, separate, 400, 7, 3, 3);
  EXPECT_EQ(one.bootstrap_p, three.bootstrap_p);
  EXPECT_EQ(one.dropped, three.dropped);
  EXPECT_GE(one.bootstrap_p, 1.0 / 401);
  EXPECT_LE(one.bootstrap_p, 1.0);
  // On data this regular the asymptotic law holds roughly: the two
  // p-values within a few standard errors of the simulation's.
  EXPECT_NEAR(one.bootstrap_p, one.asymptotic_p, 4 * std::sqrt(0.25 / 400) + 0.02);
  // Another seed gives other replicates.
  const MlEqualityTest other =
      ml_equality_test(o.conditions, model, ML_SHARED_SLOPE, ML_SHARED_THRESHOLD, separate, 400, 8, 3, 1);
  EXPECT_NE(one.bootstrap_p, other.bootstrap_p);
}

TEST(MlJointTest, SharedSlopeNarrowsNoIntervalWhereTheSlopesAgree) {
  // The joint bootstrap: the same on any number of threads, every replicate
  // of regular data fitted, a shared slope's summaries the same for every
  // condition.
  MlModel model;
  model.sigmoid = Sigmoid::probit;
  const Observer o = observer_of(case_names("budworm"), model);
  const MlJointFit fit = ml_joint_fit(o.conditions, model, ML_SHARED_SLOPE, o.start);
  ASSERT_TRUE(fit.converged);
  const MlJointSpread a = ml_joint_spread(o.conditions, model, ML_SHARED_SLOPE, fit, 300, 5, 9, 1);
  const MlJointSpread b = ml_joint_spread(o.conditions, model, ML_SHARED_SLOPE, fit, 300, 5, 9, 3);
  EXPECT_EQ(a.dropped, 0);
  ASSERT_EQ(a.slope.size(), 2u);
  EXPECT_EQ(a.slope[0].lower95, a.slope[1].lower95);
  EXPECT_EQ(a.threshold[1].upper95, b.threshold[1].upper95);
  EXPECT_LT(a.threshold[0].lower95, fit.point.threshold[0]);
  EXPECT_GT(a.threshold[0].upper95, fit.point.threshold[0]);
}

}  // namespace
