// The maximum-likelihood probit fit against an independent double-precision
// maximum-likelihood fit (Fisher scoring with step halving on the binomial
// log-likelihood, with the exact normal distribution from std::erfc), and
// against the published estimates for Bliss's beetle mortality data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "probit/inverse_normal.h"
#include "probit/probit_fit.h"
#include "probit/probit_regression.h"
#include "probit/probit_scale.h"
#include "program_runner.h"

using namespace tarnwick;

namespace {

double exact_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

struct Data {
  std::vector<float> levels;
  std::vector<int> trials, positives;
  int count() const { return static_cast<int>(levels.size()); }
};

struct Estimate {
  double intercept, slope;
  double pearson;  // Pearson's chi-squared at the estimate
  bool converged;
};

double log_likelihood(const Data& d, double a, double b) {
  double sum = 0;
  for (int i = 0; i < d.count(); ++i) {
    const double eta = a + b * d.levels[i];
    if (d.positives[i] > 0) sum += d.positives[i] * std::log(exact_cdf(eta));
    if (d.positives[i] < d.trials[i])
      sum += (d.trials[i] - d.positives[i]) * std::log(exact_cdf(-eta));
  }
  return sum;
}

// Maximum-likelihood probit line in double precision, from the flat line at
// probit 0: Fisher scoring, each step halved until the likelihood does not
// fall, to a relative change of 1e-14.
Estimate ml_probit(const Data& d) {
  double a = 0, b = 0, ll = log_likelihood(d, a, b);
  for (int iteration = 0; iteration < 500; ++iteration) {
    double g0 = 0, g1 = 0, i00 = 0, i01 = 0, i11 = 0;
    for (int k = 0; k < d.count(); ++k) {
      const double x = d.levels[k], eta = a + b * x;
      const double p = exact_cdf(eta), q = exact_cdf(-eta);
      const double f = std::exp(-0.5 * eta * eta) / std::sqrt(2 * M_PI);
      const double score = d.positives[k] * f / p - (d.trials[k] - d.positives[k]) * f / q;
      const double info = d.trials[k] * f * f / (p * q);
      g0 += score, g1 += score * x;
      i00 += info, i01 += info * x, i11 += info * x * x;
    }
    const double det = i00 * i11 - i01 * i01;
    const double da = (i11 * g0 - i01 * g1) / det, db = (i00 * g1 - i01 * g0) / det;
    double t = 1, na, nb, nll;
    for (;;) {
      na = a + t * da, nb = b + t * db, nll = log_likelihood(d, na, nb);
      if (nll >= ll - 1e-12 || t < 1e-10) break;
      t *= 0.5;
    }
    const bool settled = std::fabs(na - a) <= 1e-14 * (1 + std::fabs(a)) &&
                         std::fabs(nb - b) <= 1e-14 * (1 + std::fabs(b));
    a = na, b = nb, ll = nll;
    if (settled) {
      double pearson = 0;
      for (int k = 0; k < d.count(); ++k) {
        const double p = exact_cdf(a + b * d.levels[k]);
        const double e = d.positives[k] - d.trials[k] * p;
        pearson += e * e / (d.trials[k] * p * (1 - p));
      }
      return {a, b, pearson, true};
    }
  }
  return {a, b, 0, false};
}

FitOutcome fit(const Data& d, float criterion, FitStatus* status = nullptr) {
  FitOutcome outcome = empty_fit_outcome();
  const FitStatus s = probit_fit(d.levels, d.trials, d.positives, criterion, &outcome);
  if (status) *status = s;
  return outcome;
}

// The reading of a data file, header line first, for the fixtures.
Data read_fixture(const std::string& name, float* criterion) {
  std::ifstream in(fixture(name));
  std::string header;
  std::getline(in, header);
  int count = 0;
  std::istringstream(header) >> count >> *criterion;
  Data d;
  for (int i = 0; i < count; ++i) {
    float level;
    int trials, positives;
    in >> level >> trials >> positives;
    d.levels.push_back(level), d.trials.push_back(trials), d.positives.push_back(positives);
  }
  EXPECT_TRUE(in) << name;
  return d;
}

struct Realistic {
  std::string what;
  Data data;
  float criterion;
};

TEST(ProbitFit, AgreesWithAnIndependentMaximumLikelihoodFit) {
  // Where the fit converges it stops when the threshold and 1/slope change
  // by less than 1e-4; Fisher scoring contracts quickly, so the estimates
  // lie well within 1e-4 relative of the maximum (a few 1e-6 measured).
  const std::vector<Realistic> cases = {
      {"rising, yes/no detection",
       {{-2.2f, -2.0f, -1.8f, -1.6f, -1.4f, -1.2f}, {50, 50, 50, 50, 50, 50},
        {3, 8, 19, 32, 43, 48}},
       0.5f},
      {"rising, criterion 0.75",
       {{-2.2f, -2.0f, -1.8f, -1.6f, -1.4f, -1.2f}, {50, 50, 50, 50, 50, 50},
        {2, 5, 11, 22, 35, 44}},
       0.75f},
      {"falling, criterion 0.25", {{1, 2, 3, 4, 5}, {40, 40, 40, 40, 40}, {40, 33, 21, 9, 0}},
       0.25f},
      {"proportions 0 and 1 at the ends",
       {{1, 2, 3, 4, 5, 6, 7}, {40, 40, 40, 40, 40, 40, 40}, {0, 3, 10, 21, 31, 38, 40}},
       0.75f},
      {"0 and 1 at the ends, unequal spacing",
       {{0, 1, 2, 3, 4, 5, 6, 7}, {25, 25, 25, 25, 25, 25, 25, 25}, {0, 2, 5, 11, 16, 21, 24, 25}},
       0.5f},
      {"falling from 1 to 0, shallow",
       {{10, 20, 30, 40, 50}, {30, 30, 30, 30, 30}, {30, 24, 16, 7, 0}},
       0.3f},
  };
  for (const Realistic& c : cases) {
    SCOPED_TRACE(c.what);
    FitStatus status{};
    const FitOutcome o = fit(c.data, c.criterion, &status);
    ASSERT_EQ(status, FitStatus::converged);
    EXPECT_EQ(o.status, FitStatus::converged);
    const Estimate ml = ml_probit(c.data);
    ASSERT_TRUE(ml.converged);
    const double threshold = (inverse_normal(c.criterion) - ml.intercept) / ml.slope;
    EXPECT_NEAR(o.line.intercept, ml.intercept, 1e-4 * std::fabs(ml.intercept));
    EXPECT_NEAR(o.line.slope, ml.slope, 1e-4 * std::fabs(ml.slope));
    EXPECT_NEAR(o.threshold, threshold, 1e-4 * std::fabs(threshold));
    EXPECT_NEAR(o.inverse_gradient, 1 / ml.slope, 1e-4 / std::fabs(ml.slope));
    // At the maximum the residual sum of squares of the working probits is
    // Pearson's statistic; here the sums do not cancel much.
    EXPECT_NEAR(o.chi_squared, ml.pearson, 0.01 + 1e-3 * ml.pearson);
    EXPECT_EQ(o.df, c.data.count() - 2);
  }
}

TEST(ProbitFit, DataExactlyFromAProbitFunctionAreRecovered) {
  // Positives n * Phi(a + b x) rounded to whole numbers with n = 2000 and
  // 1000: only that rounding separates the data from the function.
  struct Generated {
    double intercept, slope;
    std::vector<float> levels;
    int trials;
  };
  const std::vector<Generated> cases = {
      {-1.5, 0.8, {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4}, 2000},
      {2.0, -1.25, {0, 0.5f, 1, 1.5f, 2, 2.5f, 3}, 1000},
  };
  for (const Generated& g : cases) {
    Data d;
    d.levels = g.levels;
    for (const float x : g.levels) {
      d.trials.push_back(g.trials);
      d.positives.push_back(
          static_cast<int>(std::lround(g.trials * exact_cdf(g.intercept + g.slope * x))));
    }
    FitStatus status{};
    const FitOutcome o = fit(d, 0.5f, &status);
    EXPECT_EQ(status, FitStatus::converged);
    EXPECT_NEAR(o.line.intercept, g.intercept, 0.005 * std::fabs(g.intercept));
    EXPECT_NEAR(o.line.slope, g.slope, 0.005 * std::fabs(g.slope));
    EXPECT_NEAR(o.threshold, -g.intercept / g.slope, 1e-3);
    EXPECT_NEAR(o.chi_squared, 0.0f, 0.03);
  }
}

TEST(ProbitFit, OscillatingIterationEndsUnconverged) {
  // The iteration has no step control, by design: on these data its line
  // swings between rising and falling slopes, far from the maximum
  // (intercept -1.594, slope 0.793), for all 50 passes, and the fit reports
  // that it did not converge.
  const Data d = {{0, 1, 2, 3, 4, 5}, {20, 20, 20, 20, 20, 20}, {2, 4, 9, 14, 20, 20}};
  const Estimate ml = ml_probit(d);
  ASSERT_TRUE(ml.converged);
  EXPECT_NEAR(ml.intercept, -1.594, 1e-3);
  FitStatus status{};
  const FitOutcome o = fit(d, 0.5f, &status);
  EXPECT_EQ(status, FitStatus::not_converged);
  EXPECT_EQ(o.status, FitStatus::not_converged);
  EXPECT_EQ(o.df, 4);
  // The outcome holds the last regression's line, a finite one.
  EXPECT_TRUE(std::isfinite(o.line.intercept) && std::isfinite(o.line.slope));
  EXPECT_TRUE(std::isfinite(o.threshold) && std::isfinite(o.chi_squared));
  EXPECT_FLOAT_EQ(o.inverse_gradient, 1 / o.line.slope);
}

TEST(ProbitFit, FlatFirstReweightedRegressionKeepsTheStartingLine) {
  // The fourth level is placed where the first reweighted regression finds
  // a slope whose square is at most 1.19e-7: it writes nothing, the second
  // repeats it, and the fit ends converged with the values of the
  // unit-weight regression of the observed probits, not those of the
  // maximum-likelihood line.
  const Data d = {{0, 1, 2, 3.29980469f}, {9, 16, 28, 9}, {6, 10, 13, 7}};
  std::vector<float> probits, ones(4, 1.0f);
  for (int i = 0; i < 4; ++i)
    probits.push_back(inverse_normal(
        static_cast<float>(static_cast<long double>(d.positives[i]) / d.trials[i])));
  RegressionResult r{};
  ASSERT_EQ(probit_regression(d.levels, probits, ones, 0.5f, &r), RegressionStatus::line);
  const float a = r.line.intercept, b = r.line.slope, chi = r.chi_squared;
  const float threshold = r.threshold, inverse_gradient = r.inverse_gradient;

  FitStatus status{};
  const FitOutcome o = fit(d, 0.5f, &status);
  EXPECT_EQ(status, FitStatus::converged);
  EXPECT_EQ(o.line.intercept, a);
  EXPECT_EQ(o.line.slope, b);
  EXPECT_EQ(o.chi_squared, chi);
  EXPECT_EQ(o.threshold, threshold);
  EXPECT_EQ(o.inverse_gradient, inverse_gradient);
  EXPECT_EQ(o.df, 2);
  const Estimate ml = ml_probit(d);
  EXPECT_GT(std::fabs(o.line.slope - ml.slope), 1e-3);
}

TEST(ProbitFit, StartsFromTheFlatLineWhenTheObservedProbitsShowNoTrend) {
  // The unit-weight regression sees probits 0.25, -0.51, 0, 0.51, -0.25 at
  // levels 0..4: no trend, no line.  Weighted by trials (5 and 1000) the
  // data rise clearly, and from intercept 0, slope 0 the fit reaches the
  // maximum-likelihood line.
  const Data d = {{0, 1, 2, 3, 4}, {5, 1000, 1000, 1000, 5}, {3, 306, 500, 694, 2}};
  std::vector<float> probits, ones(5, 1.0f);
  for (int i = 0; i < 5; ++i)
    probits.push_back(inverse_normal(
        static_cast<float>(static_cast<long double>(d.positives[i]) / d.trials[i])));
  RegressionResult r{};
  ASSERT_EQ(probit_regression(d.levels, probits, ones, 0.5f, &r), RegressionStatus::no_line);

  FitStatus status{};
  const FitOutcome o = fit(d, 0.5f, &status);
  EXPECT_EQ(status, FitStatus::converged);
  const Estimate ml = ml_probit(d);
  EXPECT_NEAR(o.line.intercept, ml.intercept, 1e-4 * std::fabs(ml.intercept));
  EXPECT_NEAR(o.line.slope, ml.slope, 1e-4 * std::fabs(ml.slope));
  EXPECT_NEAR(o.chi_squared, ml.pearson, 0.01 + 1e-3 * ml.pearson);
}

TEST(ProbitFit, NoRegressionWritesGivesNoEstimate) {
  struct NoEstimate {
    std::string what;
    Data data;
  };
  const std::vector<NoEstimate> cases = {
      {"symmetric proportions, equal trials",
       {{0, 1, 2, 3, 4}, {20, 20, 20, 20, 20}, {4, 10, 16, 10, 4}}},
      {"the same proportion everywhere", {{0, 1, 2, 3}, {10, 10, 10, 10}, {5, 5, 5, 5}}},
      {"no positive response", {{1, 2, 3}, {20, 20, 20}, {0, 0, 0}}},
      {"all responses positive", {{1, 2, 3}, {20, 20, 20}, {20, 20, 20}}},
      {"all levels equal", {{2, 2, 2}, {20, 20, 20}, {3, 10, 17}}},
      {"a single level", {{1}, {20}, {7}}},
  };
  for (const NoEstimate& c : cases) {
    SCOPED_TRACE(c.what);
    // A record that carries values from a previous fit.
    FitOutcome o = {{1, 2}, 3, 4, 5, 6, FitStatus::converged};
    const FitStatus status = probit_fit(c.data.levels, c.data.trials, c.data.positives, 0.5f, &o);
    EXPECT_EQ(status, FitStatus::no_estimate);
    EXPECT_EQ(o.status, FitStatus::no_estimate);
    EXPECT_TRUE(std::isnan(o.line.intercept));
    EXPECT_TRUE(std::isnan(o.line.slope));
    EXPECT_TRUE(std::isnan(o.chi_squared));
    EXPECT_TRUE(std::isnan(o.threshold));
    EXPECT_TRUE(std::isnan(o.inverse_gradient));
    EXPECT_EQ(o.df, c.data.count() - 2);
  }
}

TEST(ProbitFit, ThresholdAndInverseGradientCarryOverOnlyWhereUnwritten) {
  // A fit that writes replaces the carried values; df is count - 2 whatever
  // the number of iterations.
  const Data d = {{1, 2, 3, 4, 5}, {40, 40, 40, 40, 40}, {2, 9, 21, 31, 38}};
  FitOutcome o = {{1, 2}, 3, 99, 5, 6, FitStatus::no_estimate};
  EXPECT_EQ(probit_fit(d.levels, d.trials, d.positives, 0.5f, &o), FitStatus::converged);
  EXPECT_EQ(o.df, 3);
  EXPECT_NE(o.threshold, 5.0f);
  EXPECT_FLOAT_EQ(o.inverse_gradient, 1 / o.line.slope);
  EXPECT_NEAR(o.threshold, -o.line.intercept / o.line.slope, 1e-4);
}

// A fit of d at criterion 0.5 into a record that carries the given
// threshold and inverse gradient, with its trace.
FitOutcome traced_fit(const Data& d, float carried_threshold, float carried_inverse_gradient,
                      FitTrace* trace) {
  std::vector<float> proportions, probits;
  for (int i = 0; i < d.count(); ++i) {
    const ObservedPoint o = observed_point(d.positives[i], d.trials[i]);
    proportions.push_back(o.proportion);
    probits.push_back(o.probit);
  }
  FitOutcome record = {{1, 2}, 3, 4, carried_threshold, carried_inverse_gradient,
                       FitStatus::converged};
  probit_fit_observed(FitData{d.levels, d.trials, proportions, probits}, 0.5f, &record, trace);
  return record;
}

bool same_bits(const FitOutcome& a, const FitOutcome& b) {
  return std::memcmp(&a, &b, sizeof(FitOutcome)) == 0;
}

// The carried threshold and inverse gradient are read where a test of
// convergence comes before any regression of the fit has written.  Then
// they decide when the iteration stops: carried values that equal the
// starting "previous" values stop it at the first test, any others at the
// second (where they are compared with themselves), NaN never.  What such
// a fit reports does not depend on them, since no regression writes.  A
// fit whose weighted regressions write first never reads them, even where
// the unit-weight regression wrote nothing: its outcome is the same, bit
// for bit, whatever the record carried, its own result included.
TEST(ProbitFit, CarriedValuesAreReadOnlyWhereNoRegressionHasWritten) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float far_away = -3.37e38f;
  for (const Data& d : {Data{{1, 2, 3}, {20, 20, 20}, {0, 0, 0}},
                        Data{{0, 1, 2, 3}, {10, 10, 10, 10}, {5, 5, 5, 5}}}) {
    SCOPED_TRACE(d.positives[0]);
    struct Course {
      float threshold, inverse_gradient;
      int regressions;
    };
    FitOutcome first{};
    for (const Course& c : {Course{far_away, far_away, 2}, Course{5, 6, 3}, Course{5, nan, 51},
                            Course{nan, nan, 51}}) {
      FitTrace trace{};
      const FitOutcome o = traced_fit(d, c.threshold, c.inverse_gradient, &trace);
      EXPECT_TRUE(trace.read_carried);
      EXPECT_EQ(trace.regressions, c.regressions) << c.threshold << " " << c.inverse_gradient;
      EXPECT_EQ(o.status, FitStatus::no_estimate);
      if (c.regressions == 2) first = o;
      EXPECT_TRUE(same_bits(o, first));
    }
  }

  // The unit-weight regression finds no trend; the weighted ones write.
  const Data rising = {{0, 1, 2, 3, 4}, {5, 1000, 1000, 1000, 5}, {3, 306, 500, 694, 2}};
  FitTrace trace{};
  const FitOutcome own = traced_fit(rising, nan, nan, &trace);
  ASSERT_EQ(own.status, FitStatus::converged);
  EXPECT_FALSE(trace.read_carried);
  const int regressions = trace.regressions;
  EXPECT_GT(regressions, 3);
  for (const float carried : {far_away, own.threshold, 5.0f}) {
    const FitOutcome o = traced_fit(rising, carried, carried == own.threshold
                                                         ? own.inverse_gradient
                                                         : carried, &trace);
    EXPECT_FALSE(trace.read_carried);
    EXPECT_EQ(trace.regressions, regressions);
    EXPECT_TRUE(same_bits(o, own)) << carried;
  }
}

// What a caller that runs fits out of order relies on: a fit whose trace
// does not say it read carried values reports the same bits whatever the
// record carried.  Checked over small random data sets, of which many have
// no trend or no positive response; the fits that read carried values are
// those that end without an estimate.
TEST(ProbitFit, FitsThatReadNoCarriedValuesDoNotDependOnThem) {
  std::mt19937 random(20240613);
  int read = 0;
  for (int k = 0; k < 5000; ++k) {
    Data d;
    const int count = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) {
      d.levels.push_back(static_cast<float>(random() % 5));
      d.trials.push_back(1 + static_cast<int>(random() % 12));
      d.positives.push_back(static_cast<int>(random() % (d.trials.back() + 1)));
    }
    FitTrace a{}, b{};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const FitOutcome with_nan = traced_fit(d, nan, nan, &a);
    const FitOutcome with_values = traced_fit(d, 0.25f, -3.0f, &b);
    ASSERT_EQ(a.read_carried, b.read_carried) << "data set " << k;
    if (!a.read_carried) {
      ASSERT_TRUE(same_bits(with_nan, with_values)) << "data set " << k;
      ASSERT_EQ(a.regressions, b.regressions) << "data set " << k;
    } else {
      ++read;
      ASSERT_EQ(with_values.status, FitStatus::no_estimate) << "data set " << k;
    }
  }
  EXPECT_GT(read, 100) << read;
}

TEST(ProbitFit, WorkingProbitsAreBoundedAtFive) {
  // A wild level: none of 2 trials positive at level 7, where the fitted
  // function gives 0.9993.  Its working probit (0 - P)/d + Y is about -400
  // and is held at -5, so the converged line is the fixed point of the
  // iteration with bounded working probits, not the maximum of the
  // likelihood.  Check that fixed point in double precision with the exact
  // normal functions: weights and bounded working probits from the fitted
  // line, regressed again, give the same line (to the stopping rule) and a
  // residual sum of squares equal to the reported chi-squared.  The bound
  // shrinks the wild level's residual from Pearson's 2 P/(1 - P), some 2800,
  // to almost nothing.
  const Data d = {{1, 2, 3, 4, 5, 7}, {40, 40, 40, 40, 40, 2}, {2, 9, 21, 31, 38, 0}};
  FitStatus status{};
  const FitOutcome o = fit(d, 0.5f, &status);
  ASSERT_EQ(status, FitStatus::converged);
  const double a = o.line.intercept, b = o.line.slope;
  double sw = 0, sx = 0, sy = 0, pearson = 0;
  std::vector<double> w, z;
  for (int i = 0; i < d.count(); ++i) {
    const double y = a + b * d.levels[i], p = exact_cdf(y);
    const double density = std::exp(-0.5 * y * y) / std::sqrt(2 * M_PI);
    const double observed = static_cast<double>(d.positives[i]) / d.trials[i];
    w.push_back(density * density * d.trials[i] / (p * (1 - p)));
    z.push_back(std::fmax(-5.0, std::fmin(5.0, (observed - p) / density + y)));
    sw += w[i], sx += w[i] * d.levels[i], sy += w[i] * z[i];
    pearson += d.trials[i] * (observed - p) * (observed - p) / (p * (1 - p));
  }
  ASSERT_EQ(z.back(), -5.0);
  double sxx = 0, sxy = 0, syy = 0;
  for (int i = 0; i < d.count(); ++i) {
    const double dx = d.levels[i] - sx / sw, dy = z[i] - sy / sw;
    sxx += w[i] * dx * dx, sxy += w[i] * dx * dy, syy += w[i] * dy * dy;
  }
  const double slope = sxy / sxx, intercept = sy / sw - slope * sx / sw;
  EXPECT_NEAR(b, slope, 1e-4 * std::fabs(slope));
  EXPECT_NEAR(a, intercept, 1e-4 * std::fabs(intercept));
  EXPECT_NEAR(o.chi_squared, syy - sxy * sxy / sxx, 0.01);
  EXPECT_GT(pearson, 1000 * o.chi_squared);
}

TEST(ProbitFit, BlissBeetleMortality) {
  // Bliss (1935), beetles killed by carbon disulphide; the maximum-likelihood
  // probit line in double precision is intercept -34.935, slope 19.728,
  // 50 % point 1.77085, Pearson's chi-squared 9.513 on 6 df.
  float criterion = 0;
  const Data d = read_fixture("probit/bliss_beetles.txt", &criterion);
  ASSERT_EQ(d.count(), 8);
  ASSERT_EQ(criterion, 0.5f);
  const Estimate ml = ml_probit(d);
  ASSERT_TRUE(ml.converged);
  EXPECT_NEAR(ml.intercept, -34.935, 1e-3);
  EXPECT_NEAR(ml.slope, 19.728, 1e-3);
  EXPECT_NEAR(-ml.intercept / ml.slope, 1.77085, 1e-5);
  EXPECT_NEAR(ml.pearson, 9.513, 1e-3);

  FitStatus status{};
  const FitOutcome o = fit(d, criterion, &status);
  ASSERT_EQ(status, FitStatus::converged);
  EXPECT_EQ(o.df, 6);
  // The levels spread over 0.19 about 1.79.  At the last regressions Sxx is
  // about 581 (a float step of 6e-5) while SSxx = Sxx - Sx^2/Sw is 0.452:
  // eight rounded additions and the rounded Sx leave SSxx, and SPxy alike,
  // uncertain by some 4e-4 absolute, 1e-3 relative.  The slope and with it
  // the intercept (-34.9 = ybar - 19.7 * 1.79, the same cancellation) are
  // good to 1e-3 relative; the iteration wanders within that band (measured
  // 4.7e-4 below).  The threshold, xbar + (probit(criterion) - ybar)/b,
  // hardly depends on b here and is bounded by the stopping rule: a change
  // below 1e-4, that is 6e-5 relative.
  EXPECT_NEAR(o.line.intercept, ml.intercept, 1e-3 * std::fabs(ml.intercept));
  EXPECT_NEAR(o.line.slope, ml.slope, 1e-3 * ml.slope);
  EXPECT_NEAR(o.threshold, -ml.intercept / ml.slope, 1e-4 * 1.77085);
  // chi-squared: the weighted residual sum of squares of the working
  // probits is Pearson's statistic at the line they came from, but formed in
  // single precision as SSyy - SPxy^2/SSxx it subtracts 176 from 186, and
  // the 1e-3 relative uncertainty of SPxy^2/SSxx is 0.18 absolute (0.064
  // measured: 9.577).  The working probits stay within +-2.7 here, so their
  // bound of +-5 plays no part.
  EXPECT_NEAR(o.chi_squared, ml.pearson, 0.18);
}

TEST(ProbitFit, BlissBeetleMortalityOnCentredLevels) {
  // The same data with 1.7 subtracted from every level: the sums of squares
  // no longer cancel, and the same iteration agrees with the maximum to the
  // precision of its stopping rule.  This shows that the looser agreement
  // above comes from the single-precision sums, not from the iteration.
  float criterion = 0;
  Data d = read_fixture("probit/bliss_beetles.txt", &criterion);
  for (float& x : d.levels) x = static_cast<float>(x - 1.7);
  const Estimate ml = ml_probit(d);
  ASSERT_TRUE(ml.converged);
  EXPECT_NEAR(ml.slope, 19.728, 1e-3);
  FitStatus status{};
  const FitOutcome o = fit(d, criterion, &status);
  ASSERT_EQ(status, FitStatus::converged);
  // The fit stops after a change of 4e-5 in the threshold and 4e-5 in 1/b
  // (8e-4 relative); it is then 3e-5 relative from the maximum in the slope.
  // In chi-squared the cancellation is gone; what remains (0.012 measured) is
  // Pearson's statistic at the previous, not quite final, line.
  EXPECT_NEAR(o.line.intercept, ml.intercept, 1e-4 * std::fabs(ml.intercept));
  EXPECT_NEAR(o.line.slope, ml.slope, 1e-4 * ml.slope);
  EXPECT_NEAR(o.threshold, -ml.intercept / ml.slope, 1e-4);
  EXPECT_NEAR(o.chi_squared, ml.pearson, 0.02);
}

}  // namespace
