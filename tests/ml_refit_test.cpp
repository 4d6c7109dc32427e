// The bootstrap's refit against the full fit: on data simulated from a fit,
// in every model, the same verdict and the same estimates to the fit's
// accuracy (with a fitted lapse rate, for data whose profile over the lapse
// rate has a single maximum, as these replicates' have); from a start
// without estimates, the full fit's results bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bootstrap/philox.h"
#include "ml/ml_curve.h"
#include "ml/ml_fit.h"

using namespace tarnwick;

namespace {

struct Data {
  std::vector<double> levels;
  std::vector<int> trials, positives;
};

// Bernoulli trials at the fitted proportions of fit.
Data simulate(const Data& data, const MlModel& model, const MlFit& fit, PhiloxStream* stream) {
  const MlModel fitted{model.sigmoid, model.guess, fit.lapse, false};
  Data out = data;
  for (std::size_t i = 0; i < data.levels.size(); ++i) {
    const double p = ml_proportion(fitted, fit, data.levels[i]);
    int y = 0;
    for (int t = 0; t < data.trials[i]; ++t) y += stream->next_uniform() < p;
    out.positives[i] = y;
  }
  return out;
}

void expect_relative(double value, double expected, double tolerance, const std::string& name) {
  EXPECT_NEAR(value, expected, tolerance * std::fabs(expected)) << name;
}

TEST(MlRefit, AgreesWithTheFullFitOnSimulatedData) {
  // A 2AFC observer (7 levels of 60 trials) and a yes/no run of 20 levels of
  // 25 trials with a level far above the others.
  Data afc = {{-2.6f, -2.4f, -2.2f, -2.0f, -1.8f, -1.6f, -1.4f},
              {60, 60, 60, 60, 60, 60, 60},
              {31, 35, 38, 47, 52, 58, 60}};
  Data yes_no;
  for (int i = 0; i < 20; ++i) {
    yes_no.levels.push_back(static_cast<float>(-1.9 + 0.2 * i));
    yes_no.trials.push_back(25);
    // Expected counts of P = Phi(1.5 x).
    const double z = 1.5 * yes_no.levels.back();
    const long expected = std::lround(12.5 * std::erfc(-z / std::sqrt(2.0)));
    yes_no.positives.push_back(static_cast<int>(expected));
  }
  yes_no.levels.push_back(1e6f);
  yes_no.trials.push_back(25);
  yes_no.positives.push_back(25);
  struct Case {
    const char* name;
    const Data* data;
    MlModel model;
    double criterion;
  };
  const Case cases[] = {
      {"2AFC probit", &afc, {Sigmoid::probit, 0.5, 0.0, false}, 0.75},
      {"2AFC logit, lapse 0.02", &afc, {Sigmoid::logit, 0.5, 0.02, false}, 0.75},
      {"2AFC probit, fitted lapse", &afc, {Sigmoid::probit, 0.5, 0.0, true}, 0.75},
      {"yes/no probit", &yes_no, {Sigmoid::probit, 0.0, 0.0, false}, 0.5},
      {"yes/no logit, fitted lapse", &yes_no, {Sigmoid::logit, 0.0, 0.0, true}, 0.5},
  };
  for (const Case& c : cases) {
    const MlFit initial =
        ml_fit(c.data->levels, c.data->trials, c.data->positives, c.model, c.criterion);
    ASSERT_EQ(initial.status, MlStatus::converged) << c.name;
    const MlRefitStart start = ml_refit_start(c.data->levels, c.data->trials, c.model, initial);
    int estimated = 0;
    for (int r = 0; r < 150; ++r) {
      const std::string name = std::string(c.name) + " replicate " + std::to_string(r);
      PhiloxStream stream(4242, static_cast<std::uint64_t>(r));
      const Data d = simulate(*c.data, c.model, initial, &stream);
      const MlFit full = ml_fit(d.levels, d.trials, d.positives, c.model, c.criterion);
      const MlRefit refit = ml_refit(d.levels, d.trials, d.positives, c.model, c.criterion, start);
      ASSERT_EQ(refit.status, full.status) << name;
      if (full.status != MlStatus::converged && full.status != MlStatus::no_threshold) {
        EXPECT_TRUE(std::isnan(refit.deviance)) << name;
        continue;
      }
      ++estimated;
      // Both within 1e-10 standard errors of the maximum; the standard
      // errors of these slopes are 10 to 40 % of them.
      expect_relative(refit.gradient, full.gradient, 1e-9, name + " gradient");
      if (full.status == MlStatus::converged) {
        EXPECT_NEAR(refit.threshold, full.threshold, 1e-9) << name;
      }
      EXPECT_NEAR(refit.deviance, full.deviance, 1e-9 * (1 + full.deviance)) << name;
    }
    EXPECT_GT(estimated, 100) << c.name;
  }
}

// A start without estimates: the refit is the full fit from its own
// starting lines, and so its results are the full fit's, bit for bit.
TEST(MlRefit, WithoutAUsableStartIsTheFullFit) {
  const std::vector<double> levels = {1, 2, 3, 4, 5};
  const std::vector<int> trials = {30, 30, 30, 30, 30};
  const std::vector<int> none = {0, 0, 0, 0, 0}, positives = {2, 9, 15, 24, 28};
  const MlModel models[] = {{Sigmoid::probit, 0.0, 0.0, false}, {Sigmoid::logit, 0.0, 0.0, true}};
  for (const MlModel& model : models) {
    const MlFit without = ml_fit(levels, trials, none, model, 0.5);
    ASSERT_EQ(without.status, MlStatus::no_finite_maximum);
    const MlRefitStart start = ml_refit_start(levels, trials, model, without);
    EXPECT_FALSE(start.usable);
    const MlFit full = ml_fit(levels, trials, positives, model, 0.5);
    const MlRefit refit = ml_refit(levels, trials, positives, model, 0.5, start);
    EXPECT_EQ(refit.status, full.status);
    EXPECT_EQ(refit.threshold, full.threshold);
    EXPECT_EQ(refit.gradient, full.gradient);
    EXPECT_EQ(refit.inverse_gradient, full.inverse_gradient);
    EXPECT_EQ(refit.deviance, full.deviance);
  }
}

TEST(MlRefit, RefusesWhatTheFullFitRefuses) {
  const std::vector<double> levels = {1, 2, 3};
  const std::vector<int> trials = {10, 10, 10}, over = {2, 11, 8}, positives = {2, 5, 8};
  const MlModel model{};
  const MlFit fit = ml_fit(levels, trials, positives, model, 0.5);
  const MlRefitStart start = ml_refit_start(levels, trials, model, fit);
  const MlRefit refit = ml_refit(levels, trials, over, model, 0.5, start);
  EXPECT_EQ(refit.status, MlStatus::invalid_input);
  EXPECT_TRUE(std::isnan(refit.threshold) && std::isnan(refit.deviance));
}

}  // namespace
