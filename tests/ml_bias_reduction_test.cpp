// The bias-reduced fits, mean and median (--bias-reduction): against R's
// brglm2 (AS_mean, AS_median) and, where brglm2's iteration fails, an R
// solution of the same adjusted scores (reference/ml_bias_reduction.R), to
// 1e-8; the mean one against Firth's penalised likelihood for the logit,
// computed here on its own; the median one the same for any origin and unit
// of the levels; finite where the maximum of the likelihood is not, on
// every data set of a steep 2AFC design; the refit from a generating fit
// the same as the full fit; and what they still refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "bootstrap/philox.h"
#include "distributions/sigmoid.h"
#include "ml/ml_fit.h"
#include "reference_data.h"

using namespace tarnwick;

namespace {

const std::string REFERENCE = TARNWICK_REFERENCE_DIR;

MlModel reduced(Sigmoid sigmoid, double guess,
                MlBiasReduction reduction = MlBiasReduction::median) {
  MlModel model;
  model.sigmoid = sigmoid;
  model.guess = guess;
  model.bias_reduction = reduction;
  return model;
}

MlFit fit(const CountsFile& data, const MlModel& model) {
  return ml_fit(data.levels, data.trials, data.positives, model, data.criterion);
}

// R's brglm2 stops when the step is below 1e-11, and the R solution's
// Newton steps below 1e-13: the coefficients agree to some 1e-10.
TEST(MlBiasReduction, AgreesWithRForEveryCase) {
  auto rows = read_csv(REFERENCE + "/ml_bias_reduction.csv");
  ASSERT_EQ(rows.size(), 36u);
  int separated = 0;
  for (auto& row : rows) {
    const std::string name = row["case"];
    const CountsFile data = read_counts_file(REFERENCE + "/data/" + row["data"] + ".txt");
    const MlModel model =
        reduced(row["sigmoid"] == "probit" ? Sigmoid::probit : Sigmoid::logit,
                std::stod(row["guess"]),
                row["reduction"] == "mean" ? MlBiasReduction::mean : MlBiasReduction::median);
    const MlFit result = fit(data, model);
    ASSERT_EQ(result.status, MlStatus::converged) << name;
    for (const char* column : {"intercept", "slope"}) {
      const double expected = std::stod(row[column]);
      const double value = column[0] == 'i' ? result.intercept : result.slope;
      EXPECT_NEAR(value, expected, 1e-8 * std::fmax(1.0, std::fabs(expected))) << name << column;
    }
    EXPECT_LT(result.iterations, 40) << name;
    // The fields of the fit at the bias-reduced line: the threshold at the
    // criterion, and the deviance there, above the maximum's.
    const double z = sigmoid_quantile(model.sigmoid, (data.criterion - model.guess) /
                                                         (1.0 - model.guess));
    EXPECT_NEAR(result.threshold, (z - result.intercept) / result.slope,
                1e-12 * std::fmax(1.0, std::fabs(result.threshold)))
        << name;
    MlModel plain = model;
    plain.bias_reduction = MlBiasReduction::none;
    const MlFit maximum = fit(data, plain);
    if (row["data"].rfind("br_", 0) == 0 && maximum.status == MlStatus::no_finite_maximum) {
      ++separated;
      EXPECT_EQ(maximum.cause, MlCause::separation) << name;
    } else {
      ASSERT_EQ(maximum.status, MlStatus::converged) << name;
      EXPECT_GT(result.deviance, maximum.deviance) << name;
      // Mean bias reduction shrinks the slope towards 0.
      if (model.bias_reduction == MlBiasReduction::mean) {
        EXPECT_LT(std::fabs(result.slope), std::fabs(maximum.slope)) << name;
      }
    }
  }
  EXPECT_EQ(separated, 12) << "the three separated sets have no finite maximum";
}

// Firth's estimate for the logit without guess or lapse rate maximises the
// log-likelihood plus half the log of the determinant of the information
// (Jeffreys's prior), which is computed here apart from the fit, in long
// double: its gradient at the estimate vanishes.
TEST(MlBiasReduction, LogitIsTheMaximumOfTheJeffreysPenalisedLikelihood) {
  for (const char* name : {"br_yesno_separated", "br_yesno_one_between", "budworm_male"}) {
    const CountsFile data = read_counts_file(REFERENCE + "/data/" + name + ".txt");
    const MlFit result = fit(data, reduced(Sigmoid::logit, 0.0, MlBiasReduction::mean));
    ASSERT_EQ(result.status, MlStatus::converged) << name;
    auto penalised = [&](long double a, long double b) {
      long double value = 0, aa = 0, ab = 0, bb = 0;
      for (std::size_t i = 0; i < data.levels.size(); ++i) {
        const long double x = data.levels[i];
        const long double p = 1 / (1 + std::exp(-(a + b * x)));
        const int n = data.trials[i], y = data.positives[i];
        value += y * std::log(p) + (n - y) * std::log1p(-p);
        const long double w = n * p * (1 - p);
        aa += w;
        ab += w * x;
        bb += w * x * x;
      }
      return value + 0.5L * std::log(aa * bb - ab * ab);
    };
    const long double a = result.intercept, b = result.slope, h = 1e-6L;
    const long double da = (penalised(a + h, b) - penalised(a - h, b)) / (2 * h);
    const long double db = (penalised(a, b + h) - penalised(a, b - h)) / (2 * h);
    EXPECT_LT(std::fabs(static_cast<double>(da)), 1e-7) << name;
    EXPECT_LT(std::fabs(static_cast<double>(db)), 1e-7) << name;
    EXPECT_LT(penalised(a + 1e-3L, b), penalised(a, b)) << name;
    EXPECT_LT(penalised(a, b + 1e-3L), penalised(a, b)) << name;
  }
}

// The steep 2AFC design of the coverage simulation (bench/ml_coverage.cpp):
// 7 levels from -1.5 to 1.5, 20 trials each, P = 1/2 + 1/2 Phi(x / 0.3).
// The maximum of the likelihood is not finite in a third of its data sets;
// the bias-reduced estimate is finite in every one, and the refit from a
// generating fit (as the bootstrap refits) agrees with the full fit.
TEST(MlBiasReduction, EverySetOfASteepDesignHasAnEstimate) {
  CountsFile data;
  data.criterion = 0.75;
  for (int i = 0; i < 7; ++i) {
    data.levels.push_back(static_cast<float>(-1.5 + 0.5 * i));
    data.trials.push_back(20);
    data.positives.push_back(0);
  }
  const MlModel model = reduced(Sigmoid::probit, 0.5);
  MlModel plain = model;
  plain.bias_reduction = MlBiasReduction::none;
  const int sets = 2000;
  int without_maximum = 0;
  MlFit generating{};
  for (int k = 0; k < sets; ++k) {
    PhiloxStream stream(20260834, static_cast<std::uint64_t>(k));
    for (std::size_t i = 0; i < data.levels.size(); ++i) {
      const double p = 0.5 + 0.5 * sigmoid_cdf(Sigmoid::probit, data.levels[i] / 0.3);
      int y = 0;
      for (int t = 0; t < data.trials[i]; ++t) y += stream.next_uniform() < p;
      data.positives[i] = y;
    }
    without_maximum += fit(data, plain).status == MlStatus::no_finite_maximum;
    const MlFit result = fit(data, model);
    ASSERT_EQ(result.status, MlStatus::converged) << "set " << k;
    ASSERT_TRUE(std::isfinite(result.threshold) && result.slope > 0) << "set " << k;
    if (k == 0) {
      generating = result;
      continue;
    }
    const MlRefitStart start = ml_refit_start(data.levels, data.trials, model, generating);
    const MlRefit refit =
        ml_refit(data.levels, data.trials, data.positives, model, data.criterion, start);
    ASSERT_EQ(refit.status, MlStatus::converged) << "set " << k;
    EXPECT_NEAR(refit.threshold, result.threshold,
                1e-9 * std::fmax(1.0, std::fabs(result.threshold)))
        << "set " << k;
    EXPECT_NEAR(refit.gradient, result.gradient, 1e-9 * result.gradient) << "set " << k;
    EXPECT_NEAR(refit.deviance, result.deviance, 1e-9 * std::fmax(1.0, result.deviance))
        << "set " << k;
  }
  EXPECT_GT(without_maximum, sets / 5);
}

// Median bias reduction depends on the parametrisation; in the line about
// the mean level, the origin and the unit of the levels change nothing but
// the intercept and slope as a change of variable does.
TEST(MlBiasReduction, MedianDoesNotDependOnTheOriginOrUnitOfTheLevels) {
  for (const char* name : {"afc2_observer_a", "br_afc2_separated", "budworm_male"}) {
    const CountsFile data = read_counts_file(REFERENCE + "/data/" + name + ".txt");
    const double guess = name[0] == 'a' || name[3] == 'a' ? 0.5 : 0.0;
    const MlModel model = reduced(Sigmoid::probit, guess);
    const MlFit base = fit(data, model);
    ASSERT_EQ(base.status, MlStatus::converged) << name;
    CountsFile moved = data;
    for (double& level : moved.levels) level = 4.0 * level + 0.5;  // exact in float
    const MlFit other = fit(moved, model);
    ASSERT_EQ(other.status, MlStatus::converged) << name;
    EXPECT_NEAR(other.slope, base.slope / 4, 1e-9 * base.slope) << name;
    EXPECT_NEAR(other.threshold, 4 * base.threshold + 0.5,
                1e-9 * (4 * std::fabs(base.threshold) + 1))
        << name;
  }
}

// What the bias-reduced fit still refuses: a fitted lapse rate (the model
// is then no generalized linear model), and data that say nothing of a
// threshold (every level at chance, or at the top).
TEST(MlBiasReduction, RefusesAFittedLapseRateAndDataWithoutATrend) {
  CountsFile data;
  data.criterion = 0.75;
  data.levels = {1, 2, 3, 4};
  data.trials = {20, 20, 20, 20};
  data.positives = {5, 10, 15, 18};
  MlModel model = reduced(Sigmoid::probit, 0.0);
  model.fit_lapse = true;
  EXPECT_EQ(fit(data, model).status, MlStatus::invalid_input);
  model.bias_reduction = MlBiasReduction::mean;
  EXPECT_EQ(fit(data, model).status, MlStatus::invalid_input);
  model = reduced(Sigmoid::probit, 0.5);
  data.positives = {10, 8, 9, 10};
  EXPECT_EQ(fit(data, model).cause, MlCause::all_at_chance);
  data.positives = {20, 20, 20, 20};
  EXPECT_EQ(fit(data, model).cause, MlCause::all_at_top);
}

}  // namespace
