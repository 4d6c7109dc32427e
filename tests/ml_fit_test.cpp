// The maximum-likelihood fit: against R (glm, psyphy's links, optim) on
// published and realistic data sets; at its estimate against a
// log-likelihood evaluated here in long double from erfcl and expl (score
// near zero, information positive definite, the sign of the score at a
// bound of the lapse rate); on data simulated from known parameters; and on
// the data sets that have no finite maximum.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "ml/ml_fit.h"
#include "process_generator.h"
#include "bootstrap/philox.h"
#include "reference_data.h"

using namespace tarnwick;

namespace {

const std::string REFERENCE = TARNWICK_REFERENCE_DIR;

MlFit fit(const CountsFile& data, const MlModel& model, double criterion) {
  return ml_fit(data.levels, data.trials, data.positives, model, criterion);
}

// ---------------------------------------------------------------------------
// The log-likelihood in long double, independent of the library.

long double cdf_l(Sigmoid sigmoid, long double z) {
  if (sigmoid == Sigmoid::probit) return 0.5L * std::erfc(-z / std::sqrt(2.0L));
  return 1.0L / (1.0L + std::exp(-z));
}

// Parameters: the line z = c + b (level - mean level) and the lapse rate.
struct Parameters {
  long double c, b, l;
};

long double mean_level(const CountsFile& data) {
  long double sum = 0;
  for (double x : data.levels) sum += x;
  return sum / data.levels.size();
}

long double log_likelihood_l(const CountsFile& data, Sigmoid sigmoid, long double g,
                             const Parameters& p, long double center) {
  const long double s = 1 - g - p.l;
  long double sum = 0;
  for (std::size_t i = 0; i < data.levels.size(); ++i) {
    const long double z = p.c + p.b * (data.levels[i] - center);
    const int y = data.positives[i], n = data.trials[i];
    if (y > 0) sum += y * std::log(g + s * cdf_l(sigmoid, z));
    if (n - y > 0) sum += (n - y) * std::log(p.l + s * cdf_l(sigmoid, -z));
  }
  return sum;
}

// At the estimate of a converged fit: the Newton step of the long double
// log-likelihood, by central differences, in units of the standard errors
// (each at most 1e-6), the information positive definite, and at a bound of
// a fitted lapse rate the score in l pointing out of [0, ML_LAPSE_MAX].  The
// line is written about center for the differences: the mean level, or
// where a level lies far from the others, the mean of the near ones.
void expect_maximum(const CountsFile& data, const MlModel& model, const MlFit& result,
                    const std::string& name, long double center) {
  ASSERT_EQ(result.status, MlStatus::converged) << name;
  const Parameters at{result.intercept + result.slope * center, result.slope, result.lapse};
  const bool lapse_free =
      model.fit_lapse && result.lapse > 0 && result.lapse < ML_LAPSE_MAX;
  const int k = lapse_free ? 3 : 2;
  const std::array<long double, 3> scale = {1e-4L, 1e-4L * std::max(1.0L, std::fabs(at.b)),
                                            1e-6L};
  auto value = [&](std::array<long double, 3> d) {
    return log_likelihood_l(data, model.sigmoid, model.guess,
                            {at.c + d[0], at.b + d[1], at.l + d[2]}, center);
  };
  auto unit = [&](int j, long double h) {
    std::array<long double, 3> d = {0, 0, 0};
    d[j] = h * scale[j];
    return d;
  };
  auto plus = [](std::array<long double, 3> u, std::array<long double, 3> v) {
    return std::array<long double, 3>{u[0] + v[0], u[1] + v[1], u[2] + v[2]};
  };
  long double gradient[3], hessian[3][3];
  for (int j = 0; j < k; ++j) {
    const long double h = 1e-2L;  // the gradient with a smaller step than the Hessian
    gradient[j] = (value(unit(j, h)) - value(unit(j, -h))) / (2 * h * scale[j]);
    for (int m = 0; m < k; ++m) {
      hessian[j][m] = (value(plus(unit(j, 1), unit(m, 1))) - value(plus(unit(j, 1), unit(m, -1))) -
                       value(plus(unit(j, -1), unit(m, 1))) + value(plus(unit(j, -1), unit(m, -1)))) /
                      (4 * scale[j] * scale[m]);
    }
  }
  // The information -H, its inverse by Gauss-Jordan elimination (positive
  // pivots: positive definite).
  long double info[3][6] = {};
  for (int j = 0; j < k; ++j) {
    for (int m = 0; m < k; ++m) info[j][m] = -hessian[j][m];
    info[j][k + j] = 1;
  }
  for (int j = 0; j < k; ++j) {
    ASSERT_GT(info[j][j], 0) << name << ": information not positive definite";
    const long double pivot = info[j][j];
    for (int m = 0; m < 2 * k; ++m) info[j][m] /= pivot;
    for (int r = 0; r < k; ++r) {
      if (r == j) continue;
      const long double factor = info[r][j];
      for (int m = 0; m < 2 * k; ++m) info[r][m] -= factor * info[j][m];
    }
  }
  for (int j = 0; j < k; ++j) {
    long double step = 0;
    for (int m = 0; m < k; ++m) step += info[j][k + m] * gradient[m];
    const long double standard_error = std::sqrt(info[j][k + j]);
    EXPECT_LT(std::fabs(step) / standard_error, 1e-6L) << name << ", parameter " << j;
  }
  if (model.fit_lapse && !lapse_free) {
    // One-sided: the log-likelihood falls as l moves into the interval.
    const long double h = 1e-7L;
    if (result.lapse == 0)
      EXPECT_LT(value({0, 0, h}), value({0, 0, 0})) << name;
    else
      EXPECT_LT(value({0, 0, -h}), value({0, 0, 0})) << name;
  }
}

void expect_maximum(const CountsFile& data, const MlModel& model, const MlFit& result,
                    const std::string& name) {
  expect_maximum(data, model, result, name, mean_level(data));
}

// ---------------------------------------------------------------------------
// Against R.

MlModel model_of(std::map<std::string, std::string>& row) {
  MlModel model;
  model.sigmoid = row["sigmoid"] == "probit" ? Sigmoid::probit : Sigmoid::logit;
  model.guess = std::stod(row["guess"]);
  model.fit_lapse = row["lapse"] == "fit";
  if (!model.fit_lapse) model.lapse = std::stod(row["lapse"]);
  return model;
}

// Relative agreement of 1e-7: R's glm stops its Fisher scoring on the
// relative change of the deviance, so that at its probit estimates (and
// those of the non-canonical psyphy links) the score is still about 1e-8 and
// the coefficients differ from the maximum by up to 7e-9 relative; the logit
// estimates and the fitted lapse rates (made exact by the root of the
// profile score) agree to about 1e-13.
TEST(MlFitReference, AgreesWithRForEveryCase) {
  auto rows = read_csv(REFERENCE + "/ml_expected.csv");
  ASSERT_EQ(rows.size(), 28u);
  for (auto& row : rows) {
    const std::string name = row["case"];
    const CountsFile data = read_counts_file(REFERENCE + "/data/" + row["data"] + ".txt");
    const MlModel model = model_of(row);
    const double criterion = std::stod(row["criterion"]);
    ASSERT_EQ(criterion, data.criterion) << name;
    const MlFit result = fit(data, model, criterion);
    ASSERT_EQ(result.status, MlStatus::converged) << name;
    EXPECT_EQ(result.cause, MlCause::none) << name;
    auto expect_close = [&](double value, const char* column) {
      const double expected = std::stod(row[column]);
      EXPECT_NEAR(value, expected, 1e-7 * std::fabs(expected)) << name << ": " << column;
    };
    expect_close(result.intercept, "intercept");
    expect_close(result.slope, "slope");
    expect_close(result.gradient, "slope");
    expect_close(1.0 / result.inverse_gradient, "slope");
    expect_close(result.threshold, "threshold");
    expect_close(result.log_likelihood, "log_likelihood");
    expect_close(result.deviance, "deviance");
    expect_close(result.p_value, "p_value");
    EXPECT_EQ(result.df, std::stoi(row["df"])) << name;
    const double lapse = std::stod(row["lapse_estimate"]);
    if (model.fit_lapse && (lapse == 0 || lapse == ML_LAPSE_MAX))
      EXPECT_EQ(result.lapse, lapse) << name << ": the bound itself";
    else
      expect_close(result.lapse, "lapse_estimate");
    // Few iterations from the least-squares start.
    EXPECT_LE(result.iterations, model.fit_lapse ? 40 : 6) << name;
  }
}

TEST(MlFitReference, EveryEstimateIsAMaximumOfTheLikelihood) {
  auto rows = read_csv(REFERENCE + "/ml_expected.csv");
  for (auto& row : rows) {
    const CountsFile data = read_counts_file(REFERENCE + "/data/" + row["data"] + ".txt");
    const MlModel model = model_of(row);
    expect_maximum(data, model, fit(data, model, data.criterion), row["case"]);
  }
}

TEST(MlFitReference, ClassicFailureCaseHasGlmsThreshold) {
  // 0, 0, 13, 13, 19, 19 positives of 20 at 0, 0.5, ..., 2.5: R's glm probit
  // threshold at 0.5 is 1.1759.
  const CountsFile data = read_counts_file(REFERENCE + "/data/classic_failure.txt");
  const MlFit result = fit(data, MlModel{}, 0.5);
  ASSERT_EQ(result.status, MlStatus::converged);
  EXPECT_NEAR(result.threshold, 1.1759, 5e-5);
}

// ---------------------------------------------------------------------------
// Data from known parameters: expected counts of 10^6 trials per level,
// rounded to whole positives, come back to the parameters.

struct Truth {
  const char* name;
  MlModel model;  // with lapse the true lapse rate
  double a, b;
};

CountsFile expected_counts(const Truth& truth, int levels, double low, double high) {
  CountsFile data;
  const MlModel& m = truth.model;
  for (int i = 0; i < levels; ++i) {
    const float x = static_cast<float>(low + (high - low) * i / (levels - 1));
    const long double p =
        m.guess + (1 - m.guess - m.lapse) * cdf_l(m.sigmoid, truth.a + truth.b * x);
    data.levels.push_back(x);
    data.trials.push_back(1000000);
    data.positives.push_back(static_cast<int>(std::lround(1000000 * static_cast<double>(p))));
  }
  return data;
}

TEST(MlFitSimulated, ExpectedCountsGiveBackTheParameters) {
  const Truth truths[] = {
      {"probit", {Sigmoid::probit, 0.0, 0.0, false}, -0.5, 1.2},
      {"logit", {Sigmoid::logit, 0.0, 0.0, false}, 2.0, -1.7},
      {"probit 2AFC", {Sigmoid::probit, 0.5, 0.0, false}, 1.0, 0.8},
      {"logit 3AFC", {Sigmoid::logit, 1.0 / 3.0, 0.0, false}, -3.0, 2.5},
      {"probit 2AFC lapse 0.02", {Sigmoid::probit, 0.5, 0.02, false}, 0.3, 1.1},
      {"logit lapse 0.04", {Sigmoid::logit, 0.0, 0.04, false}, -0.2, 1.9},
      {"probit fitted lapse 0.03", {Sigmoid::probit, 0.0, 0.03, true}, -0.5, 1.2},
      {"logit 2AFC fitted lapse 0.045", {Sigmoid::logit, 0.5, 0.045, true}, 1.5, 2.1},
      {"probit 4AFC fitted lapse 0.01", {Sigmoid::probit, 0.25, 0.01, true}, 0.0, 1.0},
  };
  for (const Truth& truth : truths) {
    // Levels from z = -3 to z = +3 of the true line: beyond, the rounding of
    // the few responses of the rarer kind moves the estimates by more.
    const double x0 = (-3.0 - truth.a) / truth.b, x1 = (3.0 - truth.a) / truth.b;
    const CountsFile data = expected_counts(truth, 15, std::min(x0, x1), std::max(x0, x1));
    MlModel model = truth.model;
    if (model.fit_lapse) model.lapse = 0;  // not used
    const double criterion = model.guess + 0.5 * (1 - model.guess - truth.model.lapse);
    const MlFit result = fit(data, model, criterion);
    ASSERT_EQ(result.status, MlStatus::converged) << truth.name;
    EXPECT_NEAR(result.intercept, truth.a, 1e-5 * std::max(1.0, std::fabs(truth.a)))
        << truth.name;
    EXPECT_NEAR(result.slope, truth.b, 1e-5 * std::fabs(truth.b)) << truth.name;
    EXPECT_NEAR(result.lapse, truth.model.lapse, 1e-6) << truth.name;
    // The criterion halfway between the asymptotes: the threshold is -a/b.
    EXPECT_NEAR(result.threshold, -truth.a / truth.b, 1e-5) << truth.name;
    // Rounding to whole counts leaves a deviance far below its df.
    EXPECT_LT(result.deviance, 0.01) << truth.name;
    expect_maximum(data, model, result, truth.name);
  }
}

// Random binomial data sets of few trials, as a bootstrap draws them, in
// every model: each fit ends with estimates or a cause, a fitted lapse rate
// within its interval, and every converged estimate a maximum.
TEST(MlFitSimulated, EveryRandomDataSetEndsWithAVerdict) {
  const MlModel models[] = {
      {Sigmoid::probit, 0.0, 0.0, false}, {Sigmoid::logit, 0.5, 0.0, false},
      {Sigmoid::probit, 0.5, 0.0, true},  {Sigmoid::logit, 0.0, 0.0, true},
      {Sigmoid::probit, 0.5, 0.03, false},
  };
  int converged = 0, without_maximum = 0;
  for (std::size_t m = 0; m < std::size(models); ++m) {
    const MlModel& model = models[m];
    for (int replicate = 0; replicate < 200; ++replicate) {
      PhiloxStream stream(2011, replicate + 1000 * m);
      CountsFile data;
      for (int i = 0; i < 6; ++i) {
        const float x = static_cast<float>(-1.0 + 0.4 * i);
        const double p = model.guess + (1 - model.guess - 0.02) *
                                           static_cast<double>(cdf_l(model.sigmoid, 2.5 * x));
        int y = 0;
        for (int t = 0; t < 20; ++t) y += stream.next_uniform() < p;
        data.levels.push_back(x);
        data.trials.push_back(20);
        data.positives.push_back(y);
      }
      const MlFit result = fit(data, model, model.guess + 0.5 * (1 - model.guess));
      const std::string name = "model " + std::to_string(m) + " replicate " +
                               std::to_string(replicate);
      ASSERT_TRUE(result.status == MlStatus::converged ||
                  result.status == MlStatus::no_finite_maximum ||
                  result.status == MlStatus::no_threshold)
          << name;
      if (result.status == MlStatus::no_finite_maximum) {
        EXPECT_NE(result.cause, MlCause::none) << name;
        EXPECT_TRUE(std::isnan(result.slope)) << name;
        ++without_maximum;
      }
      if (result.status != MlStatus::converged) continue;
      ++converged;
      EXPECT_GE(result.lapse, 0.0) << name;
      EXPECT_LE(result.lapse, ML_LAPSE_MAX) << name;
      expect_maximum(data, model, result, name);
    }
  }
  // Both outcomes occur: in 2AFC data of 20 trials, levels below chance under
  // levels of all correct responses are common.
  EXPECT_GT(converged, 800);
  EXPECT_GT(without_maximum, 20);
}

// ---------------------------------------------------------------------------
// No finite maximum, no threshold, bad input.

struct CauseCase {
  const char* name;
  std::vector<double> levels;
  std::vector<int> trials;
  std::vector<int> positives;
  MlModel model;
  double criterion;
  MlStatus status;
  MlCause cause;
};

TEST(MlFitCauses, EachDataSetWithoutAnEstimateGetsItsCause) {
  const MlModel yes_no{};
  const MlModel afc2{Sigmoid::probit, 0.5, 0.0, false};
  const MlModel lapse5{Sigmoid::logit, 0.0, 0.05, false};
  const MlModel fitted{Sigmoid::probit, 0.0, 0.0, true};
  const MlModel afc2_fitted{Sigmoid::logit, 0.5, 0.0, true};
  using S = MlStatus;
  using C = MlCause;
  const std::vector<double> four = {1, 2, 3, 4};
  const std::vector<int> twenty = {20, 20, 20, 20};
  const CauseCase cases[] = {
      {"no positive response", four, twenty, {0, 0, 0, 0}, yes_no, 0.5, S::no_finite_maximum,
       C::all_at_chance},
      {"2AFC at or below chance", four, twenty, {10, 8, 9, 10}, afc2, 0.75, S::no_finite_maximum,
       C::all_at_chance},
      {"every trial positive", four, twenty, {20, 20, 20, 20}, fitted, 0.5,
       S::no_finite_maximum, C::all_at_top},
      {"at or above 1 - lapse", four, twenty, {19, 20, 19, 20}, lapse5, 0.5,
       S::no_finite_maximum, C::all_at_top},
      {"complete separation", four, twenty, {0, 0, 20, 20}, yes_no, 0.5, S::no_finite_maximum,
       C::separation},
      {"quasi-complete separation", four, twenty, {0, 7, 20, 20}, yes_no, 0.5,
       S::no_finite_maximum, C::separation},
      {"falling separation", four, twenty, {20, 20, 3, 0}, yes_no, 0.5, S::no_finite_maximum,
       C::separation},
      {"separation in unsorted levels", {3, 1, 4, 2}, twenty, {20, 0, 20, 0}, yes_no, 0.5,
       S::no_finite_maximum, C::separation},
      {"2AFC chance then all correct", four, twenty, {10, 9, 20, 20}, afc2, 0.75,
       S::no_finite_maximum, C::separation},
      {"separation above 1 - lapse", four, twenty, {0, 0, 19, 20}, lapse5, 0.5,
       S::no_finite_maximum, C::separation},
      {"separation with a fitted lapse", four, twenty, {0, 0, 20, 20}, fitted, 0.5,
       S::no_finite_maximum, C::separation},
      // Separated only once the lapse rate is 0.05: the step with P = 0.95
      // at the top fits every level's proportion exactly.
      {"separation at a lapse rate inside the interval", four, twenty, {0, 0, 19, 19}, fitted,
       0.5, S::no_finite_maximum, C::separation},
      {"2AFC separation with a fitted lapse", four, twenty, {10, 9, 20, 19}, afc2_fitted, 0.75,
       S::no_finite_maximum, C::separation},
      // Found by the fit, not by the pattern of the counts: the levels below
      // the top are pooled below chance, so the supremum is the step at the
      // top level.
      {"2AFC rising to a step at the top level", {-1.0f, -0.6f, -0.2f, 0.2f, 0.6f, 1.0f},
       {20, 20, 20, 20, 20, 20}, {12, 7, 10, 16, 20, 20}, afc2, 0.75, S::no_finite_maximum,
       C::separation},
      {"the same in shuffled order", {0.2f, -1.0f, 1.0f, -0.2f, 0.6f, -0.6f},
       {20, 20, 20, 20, 20, 20}, {16, 12, 20, 10, 20, 7}, afc2, 0.75, S::no_finite_maximum,
       C::separation},
      {"2AFC pooled below chance", {1, 2, 3}, {100, 100, 100}, {40, 55, 40}, afc2, 0.75,
       S::no_finite_maximum, C::all_at_chance},
      {"a single level", {2, 2, 2}, {20, 30, 20}, {5, 9, 13}, yes_no, 0.5, S::no_finite_maximum,
       C::no_trend},
      {"2AFC equal proportions below chance", four, {20, 40, 20, 60}, {5, 10, 5, 15},
       afc2_fitted, 0.75, S::no_finite_maximum, C::all_at_chance},
      {"equal proportions above chance", four, {20, 40, 20, 60}, {15, 30, 15, 45}, afc2, 0.75,
       S::no_threshold, C::no_trend},
      {"criterion below the guess rate", four, twenty, {11, 13, 17, 19}, afc2, 0.4,
       S::no_threshold, C::criterion_outside},
      {"criterion above 1 - lapse", four, twenty, {1, 8, 14, 18}, lapse5, 0.96,
       S::no_threshold, C::criterion_outside},
  };
  for (const CauseCase& c : cases) {
    const MlFit result = ml_fit(c.levels, c.trials, c.positives, c.model, c.criterion);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.cause, c.cause) << c.name;
    if (result.status == MlStatus::no_finite_maximum) {
      EXPECT_TRUE(std::isnan(result.intercept) && std::isnan(result.slope) &&
                  std::isnan(result.threshold) && std::isnan(result.deviance))
          << c.name;
    }
    if (result.status == MlStatus::no_threshold) {
      EXPECT_TRUE(std::isnan(result.threshold)) << c.name;
      EXPECT_TRUE(std::isfinite(result.intercept) && std::isfinite(result.deviance)) << c.name;
    }
  }
}

TEST(MlFitCauses, EqualProportionsGiveTheLevelLine) {
  // 3 of 4 positive everywhere, 2AFC: P = 0.75 = 1/2 + 1/2 F(a) with b = 0,
  // so F(a) = 1/2 and a = 0; the deviance of the exact fit is 0.
  const std::vector<double> levels = {1, 2, 3, 4};
  const std::vector<int> trials = {20, 40, 20, 60}, positives = {15, 30, 15, 45};
  const MlFit result =
      ml_fit(levels, trials, positives, {Sigmoid::probit, 0.5, 0.0, false}, 0.75);
  EXPECT_EQ(result.slope, 0.0);
  EXPECT_NEAR(result.intercept, 0.0, 1e-15);
  EXPECT_NEAR(result.deviance, 0.0, 1e-12);
  EXPECT_TRUE(std::isnan(result.inverse_gradient));
}

TEST(MlFitCauses, InputOutOfRangeIsRefused) {
  const std::vector<double> levels = {1, 2, 3}, nan_level = {1, NAN, 3};
  const std::vector<int> trials = {10, 10, 10}, positives = {2, 5, 8};
  const std::vector<int> zero_trials = {10, 0, 10}, over = {2, 11, 8}, negative = {2, -1, 8};
  const MlModel ok{};
  struct Bad {
    const char* name;
    std::span<const double> levels;
    std::span<const int> trials, positives;
    MlModel model;
    double criterion;
  };
  const Bad bad[] = {
      {"no levels", {}, {}, {}, ok, 0.5},
      {"unequal sizes", levels, std::span<const int>(trials).first(2), positives, ok, 0.5},
      {"level not finite", nan_level, trials, positives, ok, 0.5},
      {"no trials", levels, zero_trials, positives, ok, 0.5},
      {"positives above trials", levels, trials, over, ok, 0.5},
      {"negative positives", levels, trials, negative, ok, 0.5},
      {"guess rate 1", levels, trials, positives, {Sigmoid::probit, 1.0, 0.0, false}, 0.5},
      {"negative guess rate", levels, trials, positives, {Sigmoid::probit, -0.1, 0.0, false}, 0.5},
      {"negative lapse rate", levels, trials, positives, {Sigmoid::probit, 0.0, -0.01, false}, 0.5},
      {"no room above the guess rate", levels, trials, positives,
       {Sigmoid::probit, 0.5, 0.5, false}, 0.5},
      {"no room for a fitted lapse", levels, trials, positives, {Sigmoid::logit, 0.95, 0.0, true},
       0.97},
      {"criterion not a number", levels, trials, positives, ok, NAN},
  };
  for (const Bad& b : bad) {
    const MlFit result = ml_fit(b.levels, b.trials, b.positives, b.model, b.criterion);
    EXPECT_EQ(result.status, MlStatus::invalid_input) << b.name;
    EXPECT_TRUE(std::isnan(result.slope)) << b.name;
  }
}

TEST(MlFitCauses, OrderOfTheLinesDoesNotMatter) {
  CountsFile data = read_counts_file(REFERENCE + "/data/menarche.txt");
  const MlModel model{Sigmoid::logit, 0.0, 0.0, true};
  const MlFit forward = fit(data, model, 0.5);
  std::reverse(data.levels.begin(), data.levels.end());
  std::reverse(data.trials.begin(), data.trials.end());
  std::reverse(data.positives.begin(), data.positives.end());
  const MlFit backward = fit(data, model, 0.5);
  ASSERT_EQ(backward.status, MlStatus::converged);
  EXPECT_NEAR(backward.slope, forward.slope, 1e-12 * std::fabs(forward.slope));
  EXPECT_NEAR(backward.threshold, forward.threshold, 1e-12 * std::fabs(forward.threshold));
  EXPECT_NEAR(backward.lapse, forward.lapse, 1e-12);
}

// ---------------------------------------------------------------------------
// One level far from the others: the fit must not depend on where the levels
// lie or on their scale.

// Levels 1 to 5 with 3, 11, 19, 31, 35 of 40 ("five_levels") or levels 1
// and 2 with 10 and 500 of 1000 ("two_levels"), and a level of all positive
// responses at far.
CountsFile far_level_data(const std::string& name, float far) {
  CountsFile data;
  data.criterion = 0.5;
  if (name == "five_levels") {
    data.levels = {1, 2, 3, 4, 5, far};
    data.trials = {40, 40, 40, 40, 40, 40};
    data.positives = {3, 11, 19, 31, 35, 40};
  } else {
    data.levels = {1, 2, far};
    data.trials = {1000, 1000, 1000};
    data.positives = {10, 500, 1000};
  }
  return data;
}

// The mean of the near levels.
long double near_center(const std::string& name) { return name == "five_levels" ? 3 : 1.5; }

// Against R: at the maximum the far level's F is 1 in double precision, so
// the maximum is that of the near levels, which glm finds (see
// ml_far_levels.R; glm itself fails on the whole data set as the far level
// moves out).  As many iterations as without the far level.
TEST(MlFitFarLevels, AgreesWithRWhereverTheFarLevelLies) {
  auto rows = read_csv(REFERENCE + "/ml_far_levels.csv");
  ASSERT_EQ(rows.size(), 16u);
  for (auto& row : rows) {
    const std::string name = row["data"] + " " + row["sigmoid"] + " far level " + row["far"];
    const CountsFile data = far_level_data(row["data"], std::stof(row["far"]));
    MlModel model;
    model.sigmoid = row["sigmoid"] == "probit" ? Sigmoid::probit : Sigmoid::logit;
    const MlFit result = fit(data, model, data.criterion);
    ASSERT_EQ(result.status, MlStatus::converged) << name;
    auto expect_close = [&](double value, const char* column) {
      const double expected = std::stod(row[column]);
      EXPECT_NEAR(value, expected, 1e-10 * std::fabs(expected)) << name << ": " << column;
    };
    expect_close(result.intercept, "intercept");
    expect_close(result.slope, "slope");
    expect_close(result.threshold, "threshold");
    expect_close(result.log_likelihood, "log_likelihood");
    EXPECT_NEAR(result.deviance, std::stod(row["deviance"]), 1e-10) << name;
    EXPECT_LE(result.iterations, 4) << name;
    expect_maximum(data, model, result, name, near_center(row["data"]));
  }
}

// Every model on the far-level data: a maximum, checked in long double, and
// few iterations, also for a fitted lapse rate, whose profile at l = 0 must
// count the far level's log(1 - l).
TEST(MlFitFarLevels, EveryModelConvergesWhereverTheFarLevelLies) {
  const MlModel models[] = {
      {Sigmoid::probit, 0.0, 0.0, false}, {Sigmoid::logit, 0.0, 0.02, false},
      {Sigmoid::probit, 0.0, 0.0, true},  {Sigmoid::logit, 0.0, 0.0, true},
      {Sigmoid::probit, 0.25, 0.0, true},
  };
  for (const char* set : {"five_levels", "two_levels"}) {
    for (const float far : {1e4f, 1e5f, 1e6f, 1e9f}) {
      for (const MlModel& model : models) {
        // Two levels under a guess rate: the lower one at chance, so that
        // the step is the supremum.
        if (model.guess > 0 && std::string(set) == "two_levels") continue;
        const std::string name = std::string(set) + " far level " + std::to_string(far) +
                                 (model.sigmoid == Sigmoid::probit ? " probit" : " logit") +
                                 " guess " + std::to_string(model.guess) +
                                 (model.fit_lapse ? " fitted lapse" : "");
        const CountsFile data = far_level_data(set, far);
        const MlFit result = fit(data, model, model.guess + 0.5 * (1 - model.guess));
        ASSERT_EQ(result.status, MlStatus::converged) << name;
        EXPECT_LE(result.iterations, model.fit_lapse ? 16 : 4) << name;
        expect_maximum(data, model, result, name, near_center(set));
      }
    }
  }
}

// The levels scaled by powers of ten and shifted far from 0, with the far
// level among them: the same line in the new units, to rounding.
TEST(MlFitFarLevels, ScaleAndOriginOfTheLevelsDoNotMatter) {
  const MlModel models[] = {{Sigmoid::probit, 0.0, 0.0, false},
                            {Sigmoid::logit, 0.5, 0.0, false},
                            {Sigmoid::probit, 0.0, 0.0, true}};
  struct Change {
    double scale, shift;
  };
  const Change changes[] = {{1e-30, 0}, {1e-3, 0}, {1e3, 0}, {1e30, 0}, {1, 1e6}, {-1, 0}};
  const CountsFile base = far_level_data("five_levels", 1e4f);
  for (const MlModel& model : models) {
    const double criterion = model.guess + 0.5 * (1 - model.guess);
    const MlFit reference = fit(base, model, criterion);
    ASSERT_EQ(reference.status, MlStatus::converged);
    for (const Change& c : changes) {
      CountsFile data = base;
      for (double& level : data.levels)
        level = static_cast<float>(c.scale * level + c.shift);
      const std::string name = "scale " + std::to_string(c.scale) + " shift " +
                               std::to_string(c.shift) + " guess " + std::to_string(model.guess);
      const MlFit result = fit(data, model, criterion);
      ASSERT_EQ(result.status, MlStatus::converged) << name;
      // The levels themselves are rounded to float: 6e-8 relative.
      const double threshold = c.scale * reference.threshold + c.shift;
      EXPECT_NEAR(result.threshold, threshold, 1e-6 * std::fabs(c.scale)) << name;
      EXPECT_NEAR(result.slope, reference.slope / c.scale,
                  1e-6 * std::fabs(reference.slope / c.scale)) << name;
      EXPECT_NEAR(result.lapse, reference.lapse, 1e-6) << name;
      EXPECT_NEAR(result.log_likelihood, reference.log_likelihood, 1e-6) << name;
      EXPECT_LE(result.iterations, reference.iterations + 2) << name;
    }
  }
}

}  // namespace
