// The model choices of the maximum-likelihood fit against R: a lapse rate
// fitted within bounds of the user's choice, a fitted guess rate (alone and
// with a fitted lapse rate), the equal-asymptote model and falling
// functions, each against reference/ml_model_choices.R's profile of glm fits
// with psyphy's two-asymptote links maximised by optimize; and the
// bootstrap's refit of the same data, which must find the same maximum.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "ml/ml_fit.h"
#include "reference_data.h"

using namespace tarnwick;

namespace {

const std::string REFERENCE = TARNWICK_REFERENCE_DIR;

// The model of a row: guess a rate, "fit" or "equal"; lapse a rate or
// "LO;HI", the bounds of a fitted one (of the common rate with "equal").
MlModel model_of(std::map<std::string, std::string>& row) {
  MlModel model;
  model.sigmoid = row["sigmoid"] == "probit" ? Sigmoid::probit : Sigmoid::logit;
  const std::string& guess = row["guess"];
  const std::string& lapse = row["lapse"];
  const std::size_t bounds = lapse.find(';');
  if (bounds != std::string::npos) {
    model.lapse_low = std::stod(lapse.substr(0, bounds));
    model.lapse_high = std::stod(lapse.substr(bounds + 1));
    model.fit_lapse = guess != "equal";
  } else {
    model.lapse = std::stod(lapse);
  }
  if (guess == "equal") {
    model.equal_asymptotes = true;
  } else if (guess == "fit") {
    model.fit_guess = true;
    model.guess_high = ML_GUESS_MAX;
  } else {
    model.guess = std::stod(guess);
  }
  return model;
}

// Agreement: the rates to 2e-8 (optimize's tolerance, 1e-12, reaches only
// the square root of the machine epsilon on a profile flat to second
// order, as Brent's search does here), the line and the threshold to 1e-6
// relative (what the rates' error moves them by), the log-likelihood, the
// deviance and the p-value to 1e-9, where an error of the rates enters to
// second order only.  A rate at a bound is the bound itself.
TEST(MlModelChoices, AgreesWithRForEveryCase) {
  auto rows = read_csv(REFERENCE + "/ml_model_choices.csv");
  ASSERT_EQ(rows.size(), 26u);
  for (auto& row : rows) {
    const std::string name = row["case"];
    SCOPED_TRACE(name);
    const CountsFile data = read_counts_file(REFERENCE + "/data/" + row["data"] + ".txt");
    const MlModel model = model_of(row);
    const double criterion = std::stod(row["criterion"]);
    const MlFit result = ml_fit(data.levels, data.trials, data.positives, model, criterion);
    ASSERT_EQ(result.status, MlStatus::converged);
    auto expect_near = [&](double value, const char* column, double relative, double absolute) {
      const double expected = std::stod(row[column]);
      EXPECT_NEAR(value, expected, relative * std::fabs(expected) + absolute) << column;
    };
    expect_near(result.intercept, "intercept", 1e-6, 0);
    expect_near(result.slope, "slope", 1e-6, 0);
    expect_near(result.threshold, "threshold", 1e-6, 0);
    expect_near(result.log_likelihood, "log_likelihood", 1e-9, 0);
    expect_near(result.deviance, "deviance", 0, 1e-8);
    expect_near(result.p_value, "p_value", 0, 1e-8);
    EXPECT_EQ(result.df, std::stoi(row["df"]));
    const double guess = std::stod(row["guess_estimate"]), lapse = std::stod(row["lapse_estimate"]);
    if (model.fit_lapse && (lapse == model.lapse_low || lapse == model.lapse_high)) {
      EXPECT_EQ(result.lapse, lapse) << "the bound itself";
    } else {
      EXPECT_NEAR(result.lapse, lapse, 2e-8);
    }
    if (model.fit_guess && guess == 0) {
      EXPECT_EQ(result.guess, 0.0) << "the bound itself";
    } else {
      EXPECT_NEAR(result.guess, guess, 2e-8);
    }
    if (model.equal_asymptotes) {
      EXPECT_EQ(result.guess, result.lapse);
    }
    // The falling cases: a negative slope, and the gradients carry its sign.
    if (name.find("falling") != std::string::npos) {
      EXPECT_LT(result.slope, 0);
      EXPECT_LT(result.inverse_gradient, 0);
    }

    // The bootstrap's refit of the data themselves, from the fit, finds the
    // same maximum.
    const MlRefitStart start = ml_refit_start(data.levels, data.trials, model, result);
    ASSERT_TRUE(start.usable);
    const MlRefit refit =
        ml_refit(data.levels, data.trials, data.positives, model, criterion, start);
    ASSERT_EQ(refit.status, MlStatus::converged);
    EXPECT_NEAR(refit.threshold, result.threshold, 1e-6 * std::fabs(result.threshold));
    EXPECT_NEAR(refit.deviance, result.deviance, 1e-8);
  }
}

// The rates' bounds are kept: a lapse rate that the default bounds stop at
// 0.06 goes on to its maximum within wider ones and is held at a raised
// lower bound; models whose bounds leave no room are refused.
TEST(MlModelChoices, BoundsHoldTheRatesAndModelsWithoutRoomAreRefused) {
  const CountsFile low_top = read_counts_file(REFERENCE + "/data/yesno_low_top.txt");
  MlModel model;
  model.fit_lapse = true;
  const MlFit held = ml_fit(low_top.levels, low_top.trials, low_top.positives, model, 0.5);
  ASSERT_EQ(held.status, MlStatus::converged);
  EXPECT_EQ(held.lapse, ML_LAPSE_MAX);
  model.lapse_high = 0.25;
  const MlFit free = ml_fit(low_top.levels, low_top.trials, low_top.positives, model, 0.5);
  ASSERT_EQ(free.status, MlStatus::converged);
  EXPECT_GT(free.lapse, ML_LAPSE_MAX);
  EXPECT_LT(free.lapse, 0.25);
  EXPECT_GT(free.log_likelihood, held.log_likelihood);
  model.lapse_low = 0.2;
  const MlFit raised = ml_fit(low_top.levels, low_top.trials, low_top.positives, model, 0.5);
  ASSERT_EQ(raised.status, MlStatus::converged);
  EXPECT_EQ(raised.lapse, 0.2);

  struct Refused {
    const char* name;
    MlModel model;
  };
  MlModel reversed;
  reversed.fit_lapse = true;
  reversed.lapse_low = 0.1;
  reversed.lapse_high = 0.05;
  MlModel no_room;
  no_room.fit_lapse = true;
  no_room.guess = 0.5;
  no_room.lapse_high = 0.5;
  MlModel guess_no_room;
  guess_no_room.fit_guess = true;
  guess_no_room.guess_high = ML_GUESS_MAX;
  guess_no_room.lapse = 0.5;
  MlModel equal_wide;
  equal_wide.equal_asymptotes = true;
  equal_wide.lapse_high = 0.5;
  MlModel guess_bias;
  guess_bias.fit_guess = true;
  guess_bias.guess_high = ML_GUESS_MAX;
  guess_bias.bias_reduction = MlBiasReduction::median;
  const Refused refused[] = {{"bounds reversed", reversed},
                             {"lapse bound meets the guess rate", no_room},
                             {"guess bound meets the lapse rate", guess_no_room},
                             {"equal asymptotes meeting at 1/2", equal_wide},
                             {"bias reduction with a fitted guess rate", guess_bias}};
  for (const Refused& r : refused)
    EXPECT_EQ(ml_fit(low_top.levels, low_top.trials, low_top.positives, r.model, 0.5).status,
              MlStatus::invalid_input)
        << r.name;
}

}  // namespace
